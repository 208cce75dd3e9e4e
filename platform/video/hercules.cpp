/*
 * Answers the CPU's port and memory accesses for the monochrome cards. Port writes change the
 * shared MonoRegs and the 6845 registers in it. A memory access first goes through offset_of,
 * which turns the address into an offset in ram_, or -1, from the current configuration switch. In
 * InColor graphics the access then goes to an InColorChip built on the spot over the same
 * registers and memory, so the chip object holds no state of its own. Status reads are worked out
 * from the machine's clock and not stored.
 */
#include "platform/video/hercules.h"

#include <algorithm>

namespace pc {

namespace {
constexpr double kMonoDotClockHz = 16257000.0;
constexpr uint32_t kMonoFirst = 0xB0000;
constexpr uint32_t kMonoLast = 0xBFFFF;
}  // namespace

void MonoAdapter::attach(bool beside_colour_card) {
  // The range 3B4h-3BAh takes in the mode port 3B8h as well; ports in it without a case read FFh
  // and ignore writes.
  m_.bus().attach(kMonoCrtcIndexPort, kMonoStatusPort, this);
  if (hercules_) m_.bus().attach(kHerculesConfigPort, kHerculesConfigPort, this);
  // Beside a colour card the range ends at B0000h + 8000h - 1 = B7FFFh, which leaves B8000h
  // upwards free.
  m_.map_memory(kMonoFirst, beside_colour_card ? kMonoFirst + kHerculesPageBytes - 1 : kMonoLast, this);
}

bool MonoAdapter::graphics() const {
  // Taken afresh at each call: clearing the switch's bit ends graphics at once, though
  // mode_control keeps its own bit.
  return hercules_ && (r_.config & kHerculesAllowGraphics) && (r_.mode_control & kMonoModeGraphics);
}

uint32_t MonoAdapter::display_page_base() const {
  bool page1 = hercules_ && (r_.config & kHerculesAllowPage1) && (r_.mode_control & kMonoModePage1);
  return page1 ? kHerculesPageBytes : 0;
}

double MonoAdapter::char_clock_hz() const {
  // Text characters are 9 dots wide; Hercules graphics fetch 16 dots a character.
  return kMonoDotClockHz / (graphics() ? 16 : 9);
}

int32_t MonoAdapter::offset_of(uint32_t address) const {
  if (!hercules_) {
    if (address >= 0xB8000) return -1;
    // The mask makes the 4 KB mirror: B1010h and B0010h both give offset 010h.
    return int32_t(address & (kMdaMemoryBytes - 1));
  }
  uint32_t offset = address - kMonoFirst;
  if (offset >= kHerculesPageBytes && !(r_.config & kHerculesAllowPage1)) return -1;
  return int32_t(offset & (kHerculesMemoryBytes - 1));
}

uint8_t MonoAdapter::read8(uint32_t address) {
  int32_t o = offset_of(address);
  if (o < 0) return 0xFF;
  if (incolor_ && graphics()) return InColorChip(r_.incolor, ram_.bytes).read(uint32_t(o));
  return ram_.bytes[o];
}

void MonoAdapter::write8(uint32_t address, uint8_t value) {
  int32_t o = offset_of(address);
  if (o < 0) return;
  if (incolor_ && graphics()) return InColorChip(r_.incolor, ram_.bytes).write(uint32_t(o), value);
  ram_.bytes[o] = value;
}

void MonoAdapter::write_span(uint32_t address, const uint8_t* data, uint32_t count) {
  store_span(address, data, 0, count);
}

void MonoAdapter::fill_span(uint32_t address, uint8_t value, uint32_t count) {
  store_span(address, nullptr, value, count);
}

// A part for each of the two 32 KB halves, which the card answers or not as a whole: a copy
// into the MDA's mirrored 4 KB or the Hercules card's 64 KB.
void MonoAdapter::store_span(uint32_t address, const uint8_t* data, uint8_t value, uint32_t count) {
  if (incolor_ && graphics()) {
    if (data) return MemoryDevice::write_span(address, data, count);
    return MemoryDevice::fill_span(address, value, count);
  }
  const uint32_t mask = (hercules_ ? kHerculesMemoryBytes : kMdaMemoryBytes) - 1;
  while (count > 0) {
    // The span has to end by BFFFFh. Cutting it at B8000h lets one offset_of call decide for the
    // whole part: 10h bytes from B7FF8h become 8 in the first half and 8 in the second, and the
    // latter are dropped while the second page is off.
    uint32_t half_end = address - kMonoFirst < kHerculesPageBytes ? kMonoFirst + kHerculesPageBytes : kMonoLast + 1;
    uint32_t n = std::min(count, half_end - address);
    if (int32_t o = offset_of(address); o >= 0) store_wrapped(ram_.bytes, mask, uint32_t(o), data, value, n);
    address += n;
    if (data) data += n;
    count -= n;
  }
}

uint8_t MonoAdapter::in8(uint16_t port) {
  switch (port) {
    case kMonoCrtcIndexPort: return 0xFF;
    case kMonoCrtcDataPort: {
      uint8_t v = 0;
      // The extension registers come first; a false return means the index is not theirs, and the
      // 6845 answers.
      if (incolor_ && InColorChip(r_.incolor, ram_.bytes).crtc_read(crtc_.read_index(), v)) return v;
      return crtc_.read_data();
    }
    case kMonoStatusPort: return status_at(m_.now());
    default: return 0xFF;
  }
}

uint8_t MonoAdapter::status_at(uint64_t clocks) const {
  BeamState b = beam_6845(timing_6845(crtc_, char_clock_hz()), clocks);
  uint8_t v = 0;
  if (!b.display_enabled) v |= kMonoStatusRetrace;
  else if (r_.mode_control & kMonoModeVideoOn) v |= kMonoStatusVideo;
  if (hercules_ && b.vertical_retrace) v |= kMonoStatusVerticalSync;
  if (incolor_) v |= kInColorStatusId;
  return v;
}

uint64_t MonoAdapter::next_change_clocks(uint16_t port) const {
  if (port != kMonoStatusPort) return kNever;
  // The search evaluates status_at itself at later clocks, so a predicted change and a real read
  // of the port follow the same rules.
  return next_6845_status_change(crtc_, char_clock_hz(), m_.now(), [this](uint64_t at) { return status_at(at); });
}

void MonoAdapter::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kMonoCrtcIndexPort: crtc_.write_index(value); break;
    case kMonoCrtcDataPort:
      if (!incolor_ || !InColorChip(r_.incolor, ram_.bytes).crtc_write(crtc_.read_index(), value))
        crtc_.write_data(value);
      break;
    case kMonoModePort: r_.mode_control = value; break;
    case kHerculesConfigPort: r_.config = value & 0x03; break;
    default: break;
  }
}

}  // namespace pc
