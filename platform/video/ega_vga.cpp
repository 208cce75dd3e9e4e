/*
 * Emulates the register ports, beam status and memory window of the EGA and VGA class cards. Port
 * accesses go first to the super-VGA extension, then to the chip that owns the port, and they
 * change the state that memory accesses and timing read. A memory access is turned into a window
 * offset, then into a place in RAM that interleaves the four planes, so plane p of offset n is
 * byte n * 4 + p. Beam timing is derived from the registers and cached until they change. Span
 * writes must leave the same memory as the equivalent byte writes, so the addressing rules in both
 * paths have to change together.
 */
#include "platform/video/ega_vga.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/machine/pit.h"
#include "platform/video/hardware.h"

namespace pc {

namespace {

// Dot clocks in Hz, indexed by the clock select of the miscellaneous output register, which must
// therefore stay within 0 to 3.
constexpr double kVgaClocksHz[4] = {25175000.0, 28322000.0, 25175000.0, 25175000.0};
constexpr double kEgaClocksHz[4] = {14318180.0, 16257000.0, 25175000.0, 25175000.0};

uint32_t plane_bytes_of(DisplayCard card, uint32_t memory_bytes) {
  // The MCGA's 64 KB are one linear block; kept here as full-size planes so that its
  // 640x480 two-colour frame (38400 bytes) fits plane 0.
  if (card == DisplayCard::mcga) return 0x10000;
  // 256 KB gives 65536 bytes per plane and 64 KB gives 16384. The offset masks below (plane_bytes
  // - 1) work only while this is a power of two.
  return memory_bytes / 4;
}

}  // namespace

// Members are initialised in declaration order, so `vga` has its value before gc, ac and crtc take
// it. The state is held by reference and must outlive the chips.
EgaVgaChips::EgaVgaChips(EgaVgaState& s, DisplayCard c)
    : state(s),
      card(c),
      vga(!is_ega_card(c)),
      memory_bytes(0),
      plane_bytes(0),
      misc(s.misc),
      seq(s.seq),
      gc(s.gc, vga),
      ac(s.ac, vga),
      dac(s.dac),
      crtc(s.crtc, vga),
      svga(s.svga, c, s.misc, s.crtc.reg) {
  switch (c) {
    case DisplayCard::ega64:
    case DisplayCard::mcga: memory_bytes = 64 * 1024; break;
    default: memory_bytes = is_super_vga(c) ? super_vga_memory_bytes(c) : 256 * 1024; break;
  }
  plane_bytes = plane_bytes_of(c, memory_bytes);
}

VgaTiming vga_timing(const EgaVgaChips& c) {
  VgaTiming t;
  uint32_t htotal = c.crtc.horizontal_total_chars();
  uint32_t lines = c.crtc.vertical_total();
  double dot_hz = (c.vga ? kVgaClocksHz : kEgaClocksHz)[c.misc.clock_select()];
  if (c.seq.half_dot_clock()) dot_hz /= 2;
  uint32_t char_dots = c.seq.eight_dot_chars() ? 8 : 9;
  // Catching tiny totals here also keeps the line and frame lengths above zero, which the status
  // code needs because it divides by them.
  if (htotal < 20 || lines < 100) {
    // Not programmed: the 70 Hz timing of the 400-line modes.
    htotal = 100;
    char_dots = 8;
    dot_hz = kVgaClocksHz[0];
    lines = 449;
    t.display_lines = 400;
    t.display_fraction = 0.8;
    t.retrace_start = 412;
    t.retrace_lines = 2;
  } else {
    t.programmed = true;
    t.display_lines = c.crtc.display_lines();
    // Capped at 1 so that a displayed width above the horizontal total means a line without
    // horizontal blanking.
    t.display_fraction = std::fmin(1.0, double(c.crtc.display_chars()) / htotal);
    t.retrace_start = c.crtc.retrace_start();
    t.retrace_lines = c.crtc.retrace_lines();
  }
  t.lines = lines;
  // Dots per line over dots per second gives seconds, and kPitHz turns them into PIT clocks. The
  // default timing has 100 * 8 = 800 dots at 25.175 MHz, about 31.8 microseconds a line, and 449
  // such lines make about 70 frames a second.
  t.line_clocks = htotal * char_dots / dot_hz * kPitHz;
  t.frame_clocks = t.line_clocks * lines;
  return t;
}

bool display_keeps_sync(const EgaVgaChips& c, const VgaTiming& t) {
  // The default timing runs at about 31.5 kHz, outside both EGA bands below, so registers not yet
  // programmed must be accepted before the rate is tested.
  if (!t.programmed || t.line_clocks <= 0) return true;
  double line_khz = kPitHz / t.line_clocks / 1000.0;
  switch (c.card) {
    case DisplayCard::ega:
    case DisplayCard::ega64:
      return (line_khz >= 15.2 && line_khz <= 16.2) || (line_khz >= 21.3 && line_khz <= 22.4);
    case DisplayCard::ega_multisync: return line_khz >= 15.0 && line_khz <= 36.0;
    default: return true;
  }
}

void EgaVgaAdapter::attach() {
  Bus& bus = m_.bus();
  // The monochrome and the colour addresses are both claimed for good. Which set answers can
  // change with a register write, so crtc_port() decides it at each access.
  bus.attach(kMonoCrtcIndexPort, kMonoCrtcDataPort, this);
  bus.attach(kMonoStatusPort, kMonoStatusPort, this);
  bus.attach(kAttributePort, kGcDataPort, this);
  bus.attach(kColourCrtcIndexPort, kColourCrtcDataPort, this);
  bus.attach(kColourStatusPort, kColourStatusPort, this);
  if (c_.card == DisplayCard::ati) bus.attach(kAtiExtendedPort, kAtiExtendedPort + 1, this);
  if (c_.card == DisplayCard::tseng) {
    bus.attach(kTsengKeyPort1, kTsengKeyPort1, this);
    bus.attach(kTsengKeyPort2, kTsengKeyPort2, this);
  }
  if (c_.card == DisplayCard::mcga) bus.attach(kCgaModePort, kCgaColourPort, this);
  m_.map_memory(kVideoWindowFirst, kVideoWindowLast, this);
}

bool EgaVgaAdapter::crtc_port(uint16_t port, uint16_t colour, uint16_t mono) const {
  // The set that is not selected reads as 0xFF and ignores writes.
  return port == (c_.misc.colour_ports() ? colour : mono);
}

uint8_t EgaVgaAdapter::input_status_0() const {
  if (!c_.vga) {
    // The EGA reads its configuration switch selected by the clock select bits.
    return (s_.switches >> c_.misc.clock_select() & 1) ? kInputStatusSwitch : 0;
  }
  return kInputStatusSwitch;  // an analog colour display answers the sense test
}

uint8_t EgaVgaAdapter::input_status_1() {
  // Reading this port has a side effect: the next write to the attribute port is taken as an index
  // again, not as data.
  c_.ac.reset_flip_flop();
  return status_at(m_.now());
}

uint8_t EgaVgaAdapter::status_at(uint64_t clocks) const { return status_at(timing(), clocks); }

// A poll reads the status and then asks when it next changes, both at the same clock: the
// status at that clock is kept for the second question.
uint8_t EgaVgaAdapter::status_at(const TimingCache& t, uint64_t clocks) {
  // The clock alone is enough as a key because timing() drops the kept status whenever it works
  // out a new timing.
  if (!t.status_known || t.status_clocks != clocks) {
    t.status = status_at(t.timing, clocks);
    t.status_clocks = clocks;
    t.status_known = true;
  }
  return t.status;
}

// The timing follows from the clock select, the sequencer's clocking mode and the CRT
// controller alone; it is worked out again when one of them has changed.
const EgaVgaAdapter::TimingCache& EgaVgaAdapter::timing() const {
  TimingCache& t = timing_cache_;
  if (!t.valid || t.misc != s_.misc.value || t.clocking != s_.seq.reg[kSeqClocking] ||
      std::memcmp(t.crtc, s_.crtc.reg, sizeof t.crtc) != 0) {
    t.timing = vga_timing(c_);
    t.valid = true;
    // The same clock can fall on another part of the frame under the new timing, so the kept
    // status no longer holds.
    t.status_known = false;
    t.misc = s_.misc.value;
    t.clocking = s_.seq.reg[kSeqClocking];
    std::memcpy(t.crtc, s_.crtc.reg, sizeof t.crtc);
  }
  return t;
}

uint8_t EgaVgaAdapter::status_at(const VgaTiming& t, uint64_t clocks) {
  // Frames start at multiples of the frame length from clock 0, the same origin
  // next_retrace_start() uses. The quotient gives the line and the remainder the place within it.
  double in_frame = std::fmod(double(clocks), t.frame_clocks);
  auto line = uint32_t(in_frame / t.line_clocks);
  double in_line = in_frame - line * t.line_clocks;
  uint8_t v = 0;
  bool hblank = in_line >= t.display_fraction * t.line_clocks;
  if (hblank || line >= t.display_lines) v |= kStatusDisplayInactive;
  if (line >= t.retrace_start && line < t.retrace_start + t.retrace_lines) v |= kStatusVerticalRetrace;
  return v;
}

uint64_t EgaVgaAdapter::next_change_clocks(uint16_t port) const {
  // Only the status port of the selected set changes by itself with time. Other ports report
  // kNever.
  if ((port != kColourStatusPort && port != kMonoStatusPort) || !crtc_port(port, kColourStatusPort, kMonoStatusPort))
    return kNever;
  const TimingCache& t = timing();
  return next_status_change(t.timing.line_clocks, t.timing.display_fraction, t.timing.lines, m_.now(),
                            [&t](uint64_t at) { return status_at(t, at); });
}

uint8_t EgaVgaAdapter::in8(uint16_t port) {
  // The extension is asked first, so a port it claims never reaches the standard registers below.
  if (c_.svga.claims_port(port)) return c_.svga.in8(port);
  switch (port) {
    case kMonoCrtcIndexPort:
    case kColourCrtcIndexPort:
      if (!crtc_port(port, kColourCrtcIndexPort, kMonoCrtcIndexPort)) return 0xFF;
      return c_.vga ? c_.crtc.read_index() : 0xFF;
    case kMonoCrtcDataPort:
    case kColourCrtcDataPort: {
      if (!crtc_port(port, kColourCrtcDataPort, kMonoCrtcDataPort)) return 0xFF;
      uint8_t v = 0;
      // The extension sees the selected index before the CRT controller does. `v` counts only when
      // it returns true; the sequencer and graphics controller reads below follow the same
      // pattern.
      if (c_.svga.crtc_read(c_.crtc.read_index(), v)) return v;
      return c_.crtc.read_data();
    }
    case kMonoStatusPort:
    case kColourStatusPort:
      if (!crtc_port(port, kColourStatusPort, kMonoStatusPort)) return 0xFF;
      return input_status_1();
    // Reading and writing this address reach different registers: a read gives input status 0, a
    // write sets the miscellaneous output.
    case kMiscWritePort: return input_status_0();
    default: break;
  }
  if (!c_.vga) return 0xFF;  // the EGA's other registers are write-only
  switch (port) {
    case kAttributePort: return c_.ac.read_index();
    case kAttributeReadPort: return c_.ac.read_data();
    case kSeqIndexPort: return c_.seq.read_index();
    case kSeqDataPort: {
      uint8_t v = 0;
      if (c_.svga.seq_read(c_.seq.read_index(), v)) return v;
      return c_.seq.read_data();
    }
    case kDacMaskPort: return c_.dac.mask();
    case kDacReadIndexPort: return c_.dac.state();
    case kDacWriteIndexPort: return c_.dac.write_index();
    case kDacDataPort: return c_.dac.read_data();
    case kFeatureReadPort: return s_.misc.feature;
    case kCgaModePort: return 0xFF;  // the MCGA's CGA registers are write-only
    case kCgaColourPort: return 0xFF;
    case kMiscReadPort: return c_.misc.read();
    case kGcIndexPort: return c_.gc.read_index();
    case kGcDataPort: {
      uint8_t v = 0;
      if (c_.svga.gc_read(c_.gc.read_index(), v)) return v;
      return c_.gc.read_data();
    }
    default: return 0xFF;
  }
}

void EgaVgaAdapter::out8(uint16_t port, uint8_t value) {
  if (c_.svga.claims_port(port)) return c_.svga.out8(port, value);
  switch (port) {
    case kMonoCrtcIndexPort:
    case kColourCrtcIndexPort:
      if (crtc_port(port, kColourCrtcIndexPort, kMonoCrtcIndexPort)) c_.crtc.write_index(value);
      return;
    case kMonoCrtcDataPort:
    case kColourCrtcDataPort:
      if (crtc_port(port, kColourCrtcDataPort, kMonoCrtcDataPort)) c_.crtc.write_data(value);
      return;
    case kMonoStatusPort:
    case kColourStatusPort:
      if (crtc_port(port, kColourStatusPort, kMonoStatusPort)) s_.misc.feature = value;
      return;
    case kAttributePort: c_.ac.write(value); return;
    case kMiscWritePort: c_.misc.write(value); return;
    case kSeqIndexPort: c_.seq.write_index(value); return;
    case kSeqDataPort:
      // A true result means the extension took the write, and the standard register is then left
      // alone.
      if (!c_.svga.seq_write(c_.seq.read_index(), value)) c_.seq.write_data(value);
      return;
    case kGcIndexPort: c_.gc.write_index(value); return;
    case kGcDataPort:
      if (!c_.svga.gc_write(c_.gc.read_index(), value)) c_.gc.write_data(value);
      return;
    default: break;
  }
  // The ports below belong to the DAC and the MCGA, so on an EGA writes to them are dropped.
  if (!c_.vga) return;
  switch (port) {
    case kDacMaskPort: c_.dac.set_mask(value); break;
    case kDacReadIndexPort: c_.dac.set_read_index(value); break;
    case kDacWriteIndexPort: c_.dac.set_write_index(value); break;
    case kDacDataPort: c_.dac.write_data(value); break;
    case kCgaModePort: s_.cga_mode = value & 0x3F; break;
    case kCgaColourPort: s_.cga_colour = value & 0x3F; break;
    default: break;
  }
}

int32_t EgaVgaAdapter::window_offset(uint32_t address) const {
  // A result of -1 means the card does not answer: reads give 0xFF and writes are lost.
  if (!c_.misc.ram_enabled()) return -1;
  uint32_t base = 0xA0000, size = 0x20000;
  // Map 0 keeps the full 128 KB from A0000h. With map 3, address B8010h gives offset 10h, while
  // A0000h lies outside the window.
  switch (c_.gc.memory_map()) {
    case 1: size = 0x10000; break;
    case 2: base = 0xB0000; size = 0x8000; break;
    case 3: base = 0xB8000; size = 0x8000; break;
    default: break;
  }
  if (address < base || address >= base + size) return -1;
  return int32_t(address - base);
}

uint8_t EgaVgaAdapter::read8(uint32_t address) {
  int32_t w = window_offset(address);
  if (w < 0) return 0xFF;
  auto a = uint32_t(w);
  const uint8_t* ram = ram_.bytes;
  if (c_.vga && c_.seq.chain4()) {
    uint32_t linear = (c_.svga.read_base() + a) & (c_.plane_bytes * 4 - 1);
    // The latches take all four bytes of the group, though the CPU gets one. Offset 1235h with a
    // zero base loads 1234h to 1237h and returns the byte at 1235h. Later writes may combine with
    // these latches, so a read must load them in every mode.
    c_.gc.load_latches(ram + (linear & ~3u));
    return ram[linear];
  }
  if (c_.gc.odd_even()) {
    uint32_t offset = odd_even_plane_offset(a, c_.plane_bytes);
    c_.gc.load_latches(ram + offset * 4);
    // Bit 1 of the read map picks the pair and address bit 0 the plane within it: read map 2 at an
    // odd address reads plane 3.
    return c_.gc.read_result(uint8_t((c_.gc.read_map() & 2) | (a & 1)));
  }
  uint32_t offset = (c_.svga.read_base() + a) & (c_.plane_bytes - 1);
  c_.gc.load_latches(ram + offset * 4);
  return c_.gc.read_result(c_.gc.read_map());
}

// One CPU write, plane by plane: the reference that the span path is tested against.
void EgaVgaAdapter::write8(uint32_t address, uint8_t value) {
  int32_t w = window_offset(address);
  if (w < 0) return;
  auto a = uint32_t(w);
  uint8_t* ram = ram_.bytes;
  uint8_t planes[4];
  c_.gc.write_planes(value, planes);
  uint8_t enabled = c_.seq.map_mask();
  uint32_t offset = 0;
  if (c_.vga && c_.seq.chain4()) {
    uint32_t linear = (c_.svga.write_base() + a) & (c_.plane_bytes * 4 - 1);
    // The low two address bits name the single plane written, and the map mask can still block it.
    if (enabled >> (linear & 3) & 1) ram[linear] = planes[linear & 3];
    return;
  }
  // Writes follow the sequencer's odd/even bit, whereas read8() follows the graphics controller's.
  if (c_.seq.odd_even()) {
    offset = odd_even_plane_offset(a, c_.plane_bytes);
    // Odd addresses reach planes 1 and 3, even ones planes 0 and 2. A map mask of 3 at an odd
    // address leaves only plane 1.
    enabled &= (a & 1) ? 0x0A : 0x05;
  } else {
    offset = (c_.svga.write_base() + a) & (c_.plane_bytes - 1);
  }
  for (int p = 0; p < 4; ++p)
    if (enabled >> p & 1) ram[offset * 4 + p] = planes[p];
}

int32_t EgaVgaAdapter::span_offset(uint32_t address, uint32_t count) const {
  // An empty span has no last byte to test, so it goes to the base class like a span outside the
  // window.
  if (count == 0) return -1;
  int32_t first = window_offset(address);
  int32_t last = window_offset(address + count - 1);
  if (first < 0 || last < 0 || uint32_t(last - first) != count - 1) return -1;
  return first;
}

// CPU writes at consecutive window offsets from `first`: the graphics controller makes the
// plane bytes of each (the latches stay as they are), the sequencer's map mask and memory
// mode say which planes take them and where. Chain-4 addresses one byte of linear memory,
// odd/even a plane of the pair at the even offset, planar the planes of the map mask at one
// offset; each wraps where the memory or the plane does. The bytes are `data`, or `value`
// repeated when there is no data. The plain write to every plane is a copy or a fill.
void EgaVgaAdapter::store_writes(uint32_t first, const uint8_t* data, uint8_t value, uint32_t count) {
  // Taken once for the whole span, since CPU memory writes alter neither the registers nor the
  // latches it depends on.
  const PlaneWriter write = c_.gc.plane_writer();
  const uint8_t map_mask = c_.seq.map_mask();
  const bool plain = write.plain();
  const bool every_plane = plain && map_mask == 0x0F;
  const uint32_t plane_bytes = c_.plane_bytes;
  uint8_t* const ram = ram_.bytes;
  // With all planes enabled and bytes passed unchanged, consecutive chain-4 addresses are
  // consecutive bytes of RAM.
  if (c_.vga && c_.seq.chain4() && every_plane)
    return store_wrapped(ram, plane_bytes * 4 - 1, c_.svga.write_base() + first, data, value, count);
  // Merges one group of four plane bytes, keeping the lanes not in `planes`. A word 44332211h with
  // planes 0000FF00h and bytes AAAAAAAAh becomes 4433AA11h. Going through memcpy avoids any
  // alignment requirement on the RAM pointer.
  auto put = [ram](uint32_t offset, uint32_t planes, uint32_t bytes) {
    uint32_t word = 0;
    std::memcpy(&word, ram + offset * 4, sizeof word);
    word = (word & ~planes) | (bytes & planes);
    std::memcpy(ram + offset * 4, &word, sizeof word);
  };
  // The loops, once for the bytes of `data` and once for `value` repeated.
  auto store = [&](auto byte) {
    auto planes_of = [&](uint32_t i) { return plain ? uint32_t(byte(i)) * kEveryPlane : write(byte(i)); };
    if (c_.vga && c_.seq.chain4()) {
      const uint32_t mask = plane_bytes * 4 - 1;
      const uint32_t start = c_.svga.write_base() + first;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t linear = (start + i) & mask;
        const uint32_t plane = linear & 3;
        // The lane of plane p is bits p * 8 to p * 8 + 7, so plane 2 takes bits 16 to 23.
        if (map_mask >> plane & 1) ram[linear] = uint8_t(write(byte(i)) >> plane * 8);
      }
      return;
    }
    if (c_.seq.odd_even()) {
      // Indexed by address bit 0: the even pair first, then the odd pair, each already cut down by
      // the map mask.
      const uint32_t pair_planes[2] = {plane_lanes(map_mask & 0x05), plane_lanes(map_mask & 0x0A)};
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = first + i;
        // Offset 5 goes to planes 1 and 3 at plane offset 4. With 16 KB planes, offset 4002h has
        // bit 14 set and lands at plane offset 3.
        put(odd_even_plane_offset(a, plane_bytes), pair_planes[a & 1], planes_of(i));
      }
      return;
    }
    const uint32_t mask = plane_bytes - 1;
    uint32_t offset = (c_.svga.write_base() + first) & mask;
    // All four lanes are replaced, so the old word need not be read first.
    if (every_plane) {
      for (uint32_t i = 0; i < count; ++i, offset = (offset + 1) & mask) {
        const uint32_t four = uint32_t(byte(i)) * kEveryPlane;
        std::memcpy(&ram[offset * 4], &four, sizeof four);
      }
    } else if (plain && std::popcount(map_mask) == 1) {
      // The bytes of one plane lie four apart: a map mask of 4 selects plane 2 and writes RAM
      // bytes 2, 6, 10 and so on from offset 0. The popcount test above ensures there is exactly
      // one bit to find.
      uint8_t* const plane = ram + std::countr_zero(map_mask);  // the one plane of the map mask
      for (uint32_t i = 0; i < count; ++i, offset = (offset + 1) & mask) plane[offset * 4] = byte(i);
    } else {
      const uint32_t planes = plane_lanes(map_mask);
      for (uint32_t i = 0; i < count; ++i, offset = (offset + 1) & mask) put(offset, planes, planes_of(i));
    }
  };
  // A null `data` selects the fill. Choosing here, outside the loops, spares a test for every
  // byte.
  if (data) store([data](uint32_t i) { return data[i]; });
  else store([value](uint32_t) { return value; });
}

void EgaVgaAdapter::write_span(uint32_t address, const uint8_t* data, uint32_t count) {
  int32_t first = span_offset(address, count);
  // Bytes of a span that crosses the window's edge must be judged one at a time, as some are
  // stored and others dropped.
  if (first < 0) return MemoryDevice::write_span(address, data, count);
  store_writes(uint32_t(first), data, 0, count);
}

void EgaVgaAdapter::fill_span(uint32_t address, uint8_t value, uint32_t count) {
  int32_t first = span_offset(address, count);
  if (first < 0) return MemoryDevice::fill_span(address, value, count);
  // The null pointer makes store_writes() repeat `value`; write_span() passes 0 there because its
  // bytes come from `data`.
  store_writes(uint32_t(first), nullptr, value, count);
}

}  // namespace pc
