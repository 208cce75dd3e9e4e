#include "viewer/hardware.h"

#include "platform/machine/cpu.h"
#include "viewer/image.h"

namespace vumex {

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kEquipmentWord = 0x0010;
constexpr uint16_t kEgaInfoByte = 0x0087;
constexpr uint16_t kEgaSwitchesByte = 0x0088;
constexpr uint16_t kSavePointer = 0x00A8;
constexpr uint16_t kEquipmentVideoBits = 0x0030;  // bits 4-5: 11b = 80x25 monochrome

constexpr uint16_t kColourMemory = 0xB800;
constexpr uint16_t kMonoMemory = 0xB000;
constexpr uint16_t kColourCrtcIndex = 0x3D4;
constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint8_t kCrtcStartLow = 0x0C;
constexpr uint8_t kCrtcCursorLow = 0x0F;
constexpr uint8_t kCrtcV7Identification = 0x1F;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint8_t kSeqV7Extensions = 0x06;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint8_t kGcParadiseBank = 0x09;
constexpr uint16_t kOrchidBankPort = 0x3CD;

constexpr uint16_t kVideoRom = 0xC000;
constexpr uint16_t kVideoRomIbmWord = 0x001E;
constexpr uint16_t kIbmMark = 0x4249;         // "IB"
constexpr uint16_t kSystemRom = 0xF000;
constexpr uint16_t kModelByte = 0xFFFE;
constexpr uint8_t kModelPcjr = 0xFD;
constexpr uint8_t kModelPs2 = 0xFA;
constexpr uint16_t kToshibaMark = 0xFE00;
constexpr uint16_t kTandyRom = 0xF800;
constexpr uint32_t kTandyRomBytes = 0x8000;
constexpr char kTandyText[] = "Tandy";

constexpr uint16_t kEchoFirst = 0x1234;
constexpr uint16_t kEchoSecond = 0xEDCB;
constexpr uint8_t kCrtcEcho = 0x5A;
constexpr uint16_t kCga32kProbeOffset = 0x4000;

constexpr int kHerculesReads = 32000;
constexpr uint32_t kHerculesPauseClocks = 4;  // a few microseconds between two status reads
constexpr uint8_t kIncolorIdMask = 0x70;
constexpr uint8_t kIncolorId = 0x50;

constexpr uint16_t kFunctionalityCall = 0x1B00;
constexpr uint8_t kFunctionalityAnswer = 0x1B;
constexpr uint16_t kDisplayCombinationCall = 0x1A00;
constexpr uint8_t kDisplayCombinationAnswer = 0x1A;
constexpr uint8_t kLastDigitalDisplayCode = 6;
constexpr uint16_t kV7Inquiry = 0x6F00;
constexpr uint16_t kV7Mark = 0x5637;  // "V7"
constexpr uint16_t kV7Memory = 0x6F07;
constexpr uint16_t kParadiseInquiry = 0x007F;
constexpr uint8_t kParadiseInquiryBh = 0x02;
constexpr uint16_t kParadiseAnswer = 0x7F00;
constexpr uint8_t kParadise256kUnits = 4;  // CH: memory in 64 KB units

uint8_t crtc_read(uint16_t index_port, uint8_t index) {
  pc::out8(index_port, index);
  return pc::in8(uint16_t(index_port + 1));
}
void crtc_write(uint16_t index_port, uint8_t index, uint8_t value) {
  pc::out8(index_port, index);
  pc::out8(uint16_t(index_port + 1), value);
}
uint8_t indexed_read(uint16_t index_port, uint16_t data_port, uint8_t index) {
  pc::out8(index_port, index);
  return pc::in8(data_port);
}

void int10(pc::Regs& r) { pc::intr(0x10, r); }

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool toshiba_mark() {
  if (pc::peek8(kToshibaMark, 0) != 'T') return false;
  for (uint16_t i = 1; i <= 4; ++i)
    if (!digit(pc::peek8(kToshibaMark, i))) return false;
  return true;
}

void probe_ega_bios(HardwareFlags& hw) {
  const bool save_pointer = pc::peek16(kBiosData, kSavePointer) != 0 || pc::peek16(kBiosData, kSavePointer + 2) != 0;
  if (!save_pointer || pc::peek16(kVideoRom, kVideoRomIbmWord) != kIbmMark) return;
  const uint8_t info = pc::peek8(kBiosData, kEgaInfoByte);
  if (info & 0x02) {
    hw.ega_mono = 1;
  } else {
    hw.ega_colour = 1;
    hw.no_snow = 1;
  }
  if ((info & 0x60) == 0) hw.ega_64k = 1;
  const uint8_t switches = pc::peek8(kBiosData, kEgaSwitchesByte) & 0x0F;
  if (switches == 9 || switches == 3) hw.enhanced_display = 1;
}

// The Hercules card's vertical sync shows in bit 7 of its status port; a plain monochrome
// adapter never sets it. Each read follows a short pause of virtual time, so the reads
// span several frames whatever one port read costs.
void probe_hercules(HardwareFlags& hw) {
  const uint8_t first = pc::in8(kMonoStatusPort) & 0x80;
  for (int i = 0; i < kHerculesReads; ++i) {
    pc::machine().safe_point(kHerculesPauseClocks);
    if ((pc::in8(kMonoStatusPort) & 0x80) != first) {
      hw.hercules = 1;
      if (!hw.ega_mono && (pc::in8(kMonoStatusPort) & kIncolorIdMask) == kIncolorId) hw.incolor = 1;
      return;
    }
  }
}

void probe_super_vga(HardwareFlags& hw) {
  pc::Regs r;
  r.ax = kV7Inquiry;
  r.bx = 0;
  int10(r);
  if (r.bx == kV7Mark) {
    hw.v7_bios = 1;
    pc::Regs m;
    m.ax = kV7Memory;
    int10(m);
    if ((m.ah() & 0x7F) > 1) hw.svga_512k = 1;
    return;
  }
  probe_v7_registers();
  if (hw.v7_chip) return;
  const uint8_t bank = pc::in8(kOrchidBankPort);
  if ((bank == 0 || bank == 0x40) && indexed_read(kSeqIndex, kSeqData, kSeqV7Extensions) == 0) {
    hw.orchid_genoa = 1;
    hw.svga_512k = 1;
    return;
  }
  if (indexed_read(kGcIndex, kGcData, kGcParadiseBank) == 0) {
    pc::Regs p;
    p.ax = kParadiseInquiry;
    p.set_bh(kParadiseInquiryBh);
    int10(p);
    if (p.bx == kParadiseAnswer) {
      hw.paradise = 1;
      if (p.ch() > kParadise256kUnits) hw.svga_512k = 1;
    }
  }
}

// The PS/2 functionality table; with mode 13h listed, the display combination and, on an
// analog display, the super-VGA cards (the first card found ends those tests).
void probe_functionality(HardwareFlags& hw) {
  uint8_t* buffer = zero_data().functionality_buffer;
  pc::Regs r;
  r.ax = kFunctionalityCall;
  r.bx = 0;
  r.es = data_segment();
  r.di = near_offset(buffer);
  int10(r);
  if (r.al() != kFunctionalityAnswer) return;
  hw.ps2_bios = 1;
  const uint16_t table_offset = uint16_t(buffer[0] | buffer[1] << 8);
  const uint16_t table_segment = uint16_t(buffer[2] | buffer[3] << 8);
  const uint8_t modes_1 = pc::peek8(table_segment, uint16_t(table_offset + 1));
  const uint8_t modes_2 = pc::peek8(table_segment, uint16_t(table_offset + 2));
  if (modes_1 & 0x40) {
    hw.ega_colour = 1;
    hw.no_snow = 1;
  }
  if (modes_2 & 0x01) hw.enhanced_display = 1;
  if (!(modes_2 & 0x08)) return;
  pc::Regs d;
  d.ax = kDisplayCombinationCall;
  int10(d);
  if (d.al() == kDisplayCombinationAnswer && d.bl() <= kLastDigitalDisplayCode && d.bh() <= kLastDigitalDisplayCode)
    return;
  hw.analog_display = 1;
  probe_super_vga(hw);
}

bool tandy_in_rom() {
  static_assert(sizeof kTandyText == 6);
  for (uint32_t i = 0; i + 5 <= kTandyRomBytes; ++i) {
    if (pc::peek8(kTandyRom, uint16_t(i)) != 'T') continue;
    bool match = true;
    for (uint32_t k = 1; k < 5 && match; ++k) match = pc::peek8(kTandyRom, uint16_t(i + k)) == uint8_t(kTandyText[k]);
    if (match) return true;
  }
  return false;
}

// Step 8: the Tandy ROM text, else separate memory at B800:4000. Both words are put back,
// B800:4000 first, so that on a card where the two addresses are one cell the original
// value is what remains.
void probe_cga_32k(HardwareFlags& hw) {
  if (tandy_in_rom()) {
    hw.tandy = 1;
    hw.cga_32k = 1;
    return;
  }
  const uint16_t kept_low = pc::peek16(kColourMemory, 0);
  const uint16_t kept_high = pc::peek16(kColourMemory, kCga32kProbeOffset);
  pc::poke16(kColourMemory, kCga32kProbeOffset, kEchoFirst);
  pc::poke16(kColourMemory, 0, kEchoSecond);
  const uint16_t read_back = pc::peek16(kColourMemory, kCga32kProbeOffset);
  pc::poke16(kColourMemory, kCga32kProbeOffset, kept_high);
  pc::poke16(kColourMemory, 0, kept_low);
  if (read_back == kEchoFirst && read_back != kept_low) hw.cga_32k = 1;
}

// Step 9: what the flags register holds after a load, and how the shifter counts.
void detect_processor(HardwareFlags& hw) {
  if (pc::load_flags(0x0000) & 0x8000) {
    if (pc::shift_left(0xFFFF, 33) == 0)
      hw.cpu_8086 = 1;
    else
      hw.cpu_80186 = 1;
  } else if ((pc::load_flags(0x7000) & 0x7000) == 0) {
    hw.cpu_80286 = 1;
  } else {
    hw.cpu_80386 = 1;
  }
}

void detect_once(HardwareFlags& hw) {
  hw.cga = probe_adapter(kColourMemory, kColourCrtcIndex);
  hw.mono = probe_adapter(kMonoMemory, kMonoCrtcIndex);
  if (hw.cga && toshiba_mark()) hw.toshiba = 1;
  const uint8_t model = pc::peek8(kSystemRom, kModelByte);
  if (model == kModelPcjr) hw.pcjr = 1;
  if (model == kModelPs2) hw.ps2_bios = 1;
  probe_ega_bios(hw);
  if (hw.mono) probe_hercules(hw);
  probe_functionality(hw);
  if (hw.cga && !hw.ega_colour && !hw.ps2_bios && !hw.toshiba && !hw.pcjr) probe_cga_32k(hw);
  detect_processor(hw);
  hw.detection_pending = 0;
}

}  // namespace

HardwareFlags& hardware_flags() { return initialised_data().hardware; }

uint16_t probe_adapter(uint16_t segment, uint16_t index_port) {
  const uint16_t kept = pc::peek16(segment, 0);
  pc::poke16(segment, 0, kEchoFirst);
  bool present = pc::peek16(segment, 0) == kEchoFirst;
  if (present) {
    pc::poke16(segment, 0, kEchoSecond);
    present = pc::peek16(segment, 0) == kEchoSecond;
  }
  pc::poke16(segment, 0, kept);
  if (!present) return 0;
  pc::out8(index_port, kCrtcCursorLow);
  const uint16_t data_port = uint16_t(index_port + 1);
  const uint8_t kept_register = pc::in8(data_port);
  pc::out8(data_port, kCrtcEcho);
  // The 20-pass delay loop before the read-back costs no machine time, so there is none.
  const uint8_t echo = pc::in8(data_port);
  pc::out8(data_port, kept_register);
  return echo == kCrtcEcho ? 1 : 0;
}

void probe_v7_registers() {
  const uint8_t kept = crtc_read(kColourCrtcIndex, kCrtcStartLow);
  crtc_write(kColourCrtcIndex, kCrtcStartLow, 0);
  const uint8_t id = crtc_read(kColourCrtcIndex, kCrtcV7Identification);
  const uint8_t swapped = uint8_t(id << 4 | id >> 4);
  pc::out8(kSeqIndex, kSeqV7Extensions);
  pc::out8(kSeqData, swapped);
  if (pc::in8(kSeqData) == 0) {
    pc::out8(kSeqData, id);
    if (pc::in8(kSeqData) == 1) hardware_flags().v7_chip = 1;
  }
  crtc_write(kColourCrtcIndex, kCrtcStartLow, kept);
}

void detect_hardware() {
  HardwareFlags& hw = hardware_flags();
  if (hw.detection_pending) detect_once(hw);
  if ((pc::peek16(kBiosData, kEquipmentWord) & kEquipmentVideoBits) == kEquipmentVideoBits) {
    hw.mono_equipment = 1;
    hw.status_port = kMonoStatusPort;
    hw.retrace_bit = hw.hercules ? kHerculesRetraceBit : 0;
  } else {
    hw.mono_equipment = 0;
    hw.status_port = kColourStatusPort;
    hw.retrace_bit = kColourRetraceBit;
  }
}

uint16_t check_mode_requirements(uint16_t letter) {
  detect_hardware();
  const HardwareFlags& h = hardware_flags();
  const bool svga_card = h.orchid_genoa || h.v7_bios || h.paradise;
  const char* missing = nullptr;
  switch (letter) {
    case '0': case '1': case 'A': case 'C':
      if (!h.cga) missing = kCgaRequiredText;
      break;
    case '2':
      if (!h.mono) missing = kMonoRequiredText;
      break;
    case '3': case 'F':
      if (!h.enhanced_display) missing = kEnhancedRequiredText;
      break;
    case 'B':
      if (!h.pcjr && !h.cga_32k) missing = kPcjrRequiredText;
      break;
    case 'D': case 'J':
      if (!h.ega_colour) missing = kEgaColourRequiredText;
      break;
    case 'E':
      if (!h.ega_colour && !h.ega_mono) missing = kEgaMonoOrEnhancedRequiredText;
      break;
    case 'G':
      if (!h.enhanced_display)
        missing = kEnhancedRequiredText;
      else if (h.ega_64k)
        missing = kEga128kRequiredText;
      break;
    case 'H':
      if (!h.hercules) missing = kHerculesRequiredText;
      break;
    case 'I':
      if (!h.cga_32k || h.tandy) missing = kPlantronicsRequiredText;
      break;
    case 'K':
      if (h.mono || h.hercules || h.ega_mono || h.ps2_bios || h.tandy || (h.ega_colour && !h.toshiba))
        missing = kPlasmaRequiredText;
      break;
    case 'L':
      if (!h.analog_display) missing = kAnalogRequiredText;
      break;
    case 'M':
      if (!h.enhanced_display || h.ega_64k) missing = kMultisyncRequiredText;
      break;
    case 'N':
      if (!h.incolor) missing = kIncolorRequiredText;
      break;
    case 'O':
      if (!h.enhanced_display && !h.ps2_bios) missing = k480LineRequiredText;
      break;
    case 'P':
      if (!h.enhanced_display || !(svga_card || h.v7_chip)) missing = k800x600RequiredTextP;
      break;
    case 'Q':
      if (!h.enhanced_display || !(svga_card || h.v7_chip)) missing = k800x600RequiredTextQ;
      break;
    case 'R':
      if (!h.analog_display || !svga_card) missing = k640x400x256RequiredText;
      break;
    case 'S':
      if (!h.analog_display || !svga_card || !h.svga_512k) missing = k640x480x256RequiredText;
      break;
    case 'T':
      if (!h.analog_display || !(h.orchid_genoa || h.v7_bios) || !h.svga_512k) missing = k800x600x256RequiredText;
      break;
    case 'U':
      if (!h.orchid_genoa && !h.v7_bios) missing = k1024x768x2RequiredText;
      break;
    case 'V':
      if (!(h.orchid_genoa || h.v7_bios) || !h.svga_512k) missing = k1024x768x16RequiredText;
      break;
    case 'W':
      if (!h.analog_display || !h.enhanced_display) missing = kAnalogMonitorRequiredText;
      break;
    default:
      missing = kInvalidModeText;
      break;
  }
  return missing ? near_text(missing) : 0;
}

}  // namespace vumex
