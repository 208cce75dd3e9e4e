/*
 * Serves the video ports and the B800h window of both the PCjr and the Tandy, with tandy_ choosing
 * between them. On the PCjr the window looks into system RAM at the page set by the page register;
 * on the Tandy it is the card's own memory. Bytes and spans both get their base and mask from
 * window() at each access, so a new page takes effect with the next one.
 */
#include "platform/video/pcjr.h"

#include "platform/video/cga.h"

namespace pc {

PcjrPages pcjr_pages(uint8_t page_register) {
  PcjrPages p;
  p.address_mode = uint8_t(page_register >> kPcjrAddressModeShift);
  uint32_t crt = page_register & kPcjrCrtPageMask;
  uint32_t cpu = page_register >> kPcjrCpuPageShift & kPcjrCrtPageMask;
  p.bytes = kPcjrPageBytes;
  // In this mode CPU page 7 becomes 6, so the window starts at 6 * 16 KB = 18000h and covers 32
  // KB.
  if (p.address_mode == kPcjrFourBanks) {
    // 32 KB pages: the low page bit is ignored.
    crt &= ~1u;
    cpu &= ~1u;
    p.bytes = 2 * kPcjrPageBytes;
  }
  p.crt_base = crt * kPcjrPageBytes;
  p.cpu_base = cpu * kPcjrPageBytes;
  return p;
}

void PcjrAdapter::attach() {
  m_.bus().attach(kColourCrtcIndexPort, kColourCrtcDataPort, this);
  m_.bus().attach(kColourStatusPort, kColourStatusPort, this);
  if (tandy_) {
    m_.bus().attach(kCgaModePort, kCgaColourPort, this);
    m_.bus().attach(kTandyArrayDataPort, kTandyArrayDataPort, this);
  } else {
    m_.bus().attach(kPcjrPagePort, kPcjrPagePort, this);
  }
  m_.map_memory(kCgaMemoryFirst, kCgaMemoryLast, this);
}

double PcjrAdapter::char_clock_hz() const {
  // The bandwidth bit comes from the CGA mode register on the Tandy but from the array's mode
  // control 1 on the PCjr.
  uint8_t bandwidth = tandy_ ? r_.mode_control : r_.array[kArrayModeControl1];
  return cga_char_clock_hz(bandwidth);
}

PcjrAdapter::Window PcjrAdapter::window() const {
  if (tandy_) return {ram_.bytes, kTandyMemoryBytes - 1};
  // The PCjr's B800h window shows the CPU page of system RAM.
  PcjrPages p = pcjr_pages(r_.page);
  // The size less one serves as a mask, so a 16 KB page appears twice in the window: BC000h shows
  // the same byte as B8000h.
  return {m_.memory() + p.cpu_base, p.bytes - 1};
}

uint8_t* PcjrAdapter::byte_at(uint32_t address) const {
  Window w = window();
  return w.base + ((address - kCgaMemoryFirst) & w.mask);
}

void PcjrAdapter::write_span(uint32_t address, const uint8_t* data, uint32_t count) {
  Window w = window();
  store_wrapped(w.base, w.mask, address - kCgaMemoryFirst, data, 0, count);
}

void PcjrAdapter::fill_span(uint32_t address, uint8_t value, uint32_t count) {
  Window w = window();
  store_wrapped(w.base, w.mask, address - kCgaMemoryFirst, nullptr, value, count);
}

uint8_t PcjrAdapter::in8(uint16_t port) {
  switch (port) {
    case kColourCrtcDataPort: return crtc_.read_data();
    case kColourStatusPort:
      // Reading the status makes the next PCjr write to this port an array address, whatever came
      // before. Software reads it first to start from a known state.
      r_.array_data_next = false;
      return colour_6845_status(crtc_, char_clock_hz(), m_.now());
    default: return 0xFF;  // the index, mode, page and array registers are write-only
  }
}

uint64_t PcjrAdapter::next_change_clocks(uint16_t port) const {
  return port == kColourStatusPort ? colour_6845_next_change(crtc_, char_clock_hz(), m_.now()) : kNever;
}

void PcjrAdapter::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kColourCrtcIndexPort: crtc_.write_index(value); return;
    case kColourCrtcDataPort: crtc_.write_data(value); return;
    case kCgaModePort: r_.mode_control = value & 0x3F; return;
    case kCgaColourPort: r_.colour_select = value & 0x3F; return;
    case kPcjrPagePort: r_.page = value; return;
    case kTandyArrayDataPort: r_.array[r_.array_index] = value; return;
    case kColourStatusPort:
      // The PCjr takes address and data in turn through this one port. The Tandy takes only the
      // address here, as its data has a port of its own, so its flag stays false.
      if (tandy_ || !r_.array_data_next) {
        r_.array_index = value & (kArrayRegisters - 1);
        r_.array_data_next = !tandy_;
      } else {
        r_.array[r_.array_index] = value;
        r_.array_data_next = false;
      }
      return;
    default: return;
  }
}

}  // namespace pc
