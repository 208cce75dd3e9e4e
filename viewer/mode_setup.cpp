/*
 * Switches the adapter to the mode that a letter names, and moves the bank window once the mode is
 * on. set_video_mode_by_letter finds the letter's routine in mode_setup_table; as a rule the
 * routine picks colour or monochrome equipment, sets a mode through int 10h or by hand, then loads
 * colours. Equipment goes first because the BIOS consults it while setting a mode, and colours go
 * last because a mode set reloads the palette. Where registers are programmed by hand, the BIOS
 * data area is patched to agree. The recorded bank is shared state: set_bank updates it, and a
 * mode change makes it unknown.
 */
#include "viewer/mode_setup.h"

#include "platform/machine/cpu.h"
#include "viewer/console.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/interrupts.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/picture.h"

namespace vumex {

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kEquipmentByte = 0x0010;
constexpr uint16_t kBiosMode = 0x0049;
constexpr uint16_t kBiosCrtcPort = 0x0063;
constexpr uint16_t kBiosModeControl = 0x0065;
constexpr uint16_t kBiosRowsMinus1 = 0x0084;
constexpr uint16_t kBiosEgaInfo = 0x0087;
constexpr uint8_t kEgaInfoCursorEmulationOff = 0x01;
constexpr uint8_t kEquipmentVideoMask = 0x30;
constexpr uint8_t kEquipmentColour80 = 0x20;
constexpr uint8_t kEquipmentMono = 0x30;

constexpr uint16_t kColourCrtcIndex = 0x3D4;
constexpr uint16_t kColourCrtcData = 0x3D5;
constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint16_t kMonoCrtcData = 0x3B5;
constexpr uint16_t kMonoModePort = 0x3B8;
constexpr uint16_t kHerculesConfigPort = 0x3BF;
constexpr uint16_t kCgaModePort = 0x3D8;
constexpr uint16_t kPlantronicsPort = 0x3DD;
constexpr uint16_t kMiscWritePort = 0x3C2;
constexpr uint16_t kMiscReadPort = 0x3CC;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint16_t kOrchidBankPort = 0x3CD;

constexpr uint8_t kCgaBlinkBit = 0x20;
constexpr uint8_t kCga32kModeControl = 0x2B;
constexpr uint8_t kBiosMode32kCga = 0x09;
constexpr uint8_t kBiosModeHercules = 0x06;
constexpr uint8_t kBiosMode640x480x2 = 0x11;
constexpr uint8_t kBiosMode640x480x16 = 0x12;
constexpr uint8_t kEga480Misc = 0xAB;
// 33 stands for 34 text rows: the 14-line characters of mode 10h fit 34 times into 480 lines (34 *
// 14 = 476).
constexpr uint8_t k480RowsMinus1 = 0x21;
constexpr uint8_t kUnchainedMisc = 0xE7;
constexpr uint8_t kCrtcProtectBit = 0x80;
constexpr uint8_t kCrtcUnderline = 0x14;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kHerculesGraphicsAllowed = 0x01;
constexpr uint8_t kHerculesGraphicsOff = 0x02;  // graphics, page 0, display off
constexpr uint8_t kHerculesGraphicsOn = 0x0A;
constexpr uint8_t kCrtcHerculesExtra = 0x18;
constexpr uint8_t kHerculesExtraValue = 0x0F;
constexpr uint16_t kHerculesMemory = 0xB000;
constexpr uint32_t kHerculesClearBytes = 0x8000;
// Interrupt vector 1Dh is a pointer to the BIOS's CRT controller parameters, not to a routine:
// offset at 0000:0074, segment at 0000:0076.
constexpr uint16_t kParameterTableVector = 0x1D * 4;
constexpr uint16_t kParameterGroupBytes = 16;
constexpr uint8_t kParameterGraphicsGroup = 2;  // the third group: 320/640x200 graphics

// Video 7 bank bits.
constexpr uint8_t kV7ExtensionsIndex = 0x06;
constexpr uint8_t kV7ExtensionsOn = 0xEA;
constexpr uint8_t kV7BankBit0Index = 0xF9;
constexpr uint8_t kV7BankBitsIndex = 0xF6;
constexpr uint8_t kV7PageBit = 0x20;  // miscellaneous output bit 5
// ORCHID/GENOA and Paradise.
constexpr uint8_t kOrchidBankBase = 0x40;
constexpr uint8_t kParadiseLockIndex = 0x0F;
constexpr uint8_t kParadiseUnlock = 0x05;
constexpr uint8_t kParadiseBankIndex = 0x09;

void bios_set_mode(uint16_t ax) {
  pc::Regs r;
  r.ax = ax;
  pc::intr(0x10, r);
}

void bios_call(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) { int10_call(ax, bx, cx, dx); }

// Video 7 extension BIOS: set a mode by its number.
void v7_set_mode(uint8_t mode) { bios_call(0x6F05, mode); }

// Relies on the data port following the index port, so it serves 3B4h, 3D4h and the port number
// the BIOS keeps at 0040:0063.
void crtc_out(uint16_t index_port, uint8_t index, uint8_t value) {
  pc::out8(index_port, index);
  pc::out8(uint16_t(index_port + 1), value);
}

void indexed_out(uint16_t index_port, uint16_t data_port, uint8_t index, uint8_t value) {
  pc::out8(index_port, index);
  pc::out8(data_port, value);
}

uint8_t indexed_in(uint16_t index_port, uint16_t data_port, uint8_t index) {
  pc::out8(index_port, index);
  return pc::in8(data_port);
}

// Undoes what setup_text_small leaves behind; with the bit still set, the BIOS would take cursor
// shapes as literal scan lines in the larger text modes too.
void clear_ega_info_bit0() {
  pc::poke8(kBiosData, kBiosEgaInfo, pc::peek8(kBiosData, kBiosEgaInfo) & ~kEgaInfoCursorEmulationOff);
}

// ---- the set-up of each letter ----

void setup_text_40() {
  set_color_equipment();
  clear_ega_info_bit0();
  bios_set_mode(0x0001);
  set_blink();
}

void setup_text_80() {
  set_color_equipment();
  clear_ega_info_bit0();
  bios_set_mode(0x0003);
  set_blink();
}

void setup_text_mono() {
  set_mono_equipment();
  bios_set_mode(0x0007);
  load_default_ega_palette();
}

// 80x43 on an EGA, 80x50 on a VGA: the 8x8 character set, the cursor on its lines 6-7 and
// the underline at line 7, with the BIOS's cursor emulation off.
void setup_text_small() {
  set_color_equipment();
  bios_set_mode(0x0003);
  // Without an enhanced display the ordinary 80x25 mode stays as the BIOS set it.
  if (hardware_flags().enhanced_display) {
    bios_call(0x1112, 0x0000);
    pc::poke8(kBiosData, kBiosEgaInfo, pc::peek8(kBiosData, kBiosEgaInfo) | kEgaInfoCursorEmulationOff);
    bios_call(0x0100, 0, 0x0607);
    crtc_out(pc::peek16(kBiosData, kBiosCrtcPort), kCrtcUnderline, 0x07);
    // Selects the BIOS's alternate print-screen routine, which copes with more than 25 rows.
    bios_call(0x1200, 0x0020);
  }
  set_blink();
}

void setup_a() {
  set_color_equipment();
  bios_set_mode(0x0004);
  palette_state().ega_palette_shadow[kOverscanIndex] = 0;
  set_cga_palette(2);
  set_background(0);
}

// Letter B without a Tandy or PCjr: the 32 KB CGA 16-colour mode, with the CRT controller
// values of the 320x200 graphics mode doubled for the four 8 KB banks.
void setup_cga_32k() {
  bios_set_mode(0x0004);
  // The BIOS was asked for mode 4, so the mode number and the mode control copy are corrected by
  // hand. Port 3D8h cannot be read back, which makes the copy at 0040:0065 the record that
  // set_blink starts from.
  pc::poke8(kBiosData, kBiosMode, kBiosMode32kCga);
  pc::out8(kCgaModePort, kCga32kModeControl);
  pc::poke8(kBiosData, kBiosModeControl, kCga32kModeControl);
  const uint16_t table_offset = pc::peek16(0, kParameterTableVector);
  const uint16_t table_segment = pc::peek16(0, kParameterTableVector + 2);
  // Skips two 16-byte groups, so register 0 of the graphics group is at table offset + 32.
  const uint16_t group = uint16_t(table_offset + kParameterGraphicsGroup * kParameterGroupBytes);
  for (uint8_t reg = 0; reg < 16; ++reg) {
    uint8_t v = pc::peek8(table_segment, uint16_t(group + reg));
    switch (reg) {
      // Totals are stored less one, hence the + 1 when doubling: 56 means 57 characters, and 56 *
      // 2 + 1 = 113 means 114.
      case 0: v = uint8_t(v * 2 + 1); break;
      case 1: v = uint8_t(v * 2); break;
      case 2: v = uint8_t(v * 2 - 1); break;
      case 3: v = uint8_t(v + 2); break;
      case 4: v = uint8_t(v / 2 + 1); break;
      case 6: v = uint8_t(v / 2); break;
      case 7: v = uint8_t(v / 2); break;
      // Two lines per character row become four, one for each bank, while the row counts above are
      // halved. With 100 rows shown and a last line of 1, the result is 50 rows with a last line
      // of 3, still 200 lines.
      case 9: v = uint8_t(v + 2); break;
      default: break;
    }
    crtc_out(kColourCrtcIndex, reg, v);
  }
}

void setup_b() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.tandy || h.pcjr)
    bios_set_mode(0x0009);
  else
    setup_cga_32k();
  load_default_ega_palette();
}

void setup_c() {
  set_color_equipment();
  bios_set_mode(0x0006);
  set_background(7);
}

void setup_d() {
  set_color_equipment();
  bios_set_mode(0x000E);
  load_default_ega_palette();
}

// Letters E, F and G share mode 10h on a colour adapter; the palette calls after the mode set are
// what tells them apart. A monochrome EGA gets mode 0Fh and keeps the BIOS's palette.
void setup_e() {
  if (hardware_flags().ega_mono) {
    set_mono_equipment();
    bios_set_mode(0x000F);
    return;
  }
  set_color_equipment();
  bios_set_mode(0x0010);
  load_default_ega_palette();
  set_ega_register(1, 7);
}

void setup_f() {
  set_color_equipment();
  bios_set_mode(0x0010);
  set_cga_palette(5);
  set_background(0);
}

void setup_g() {
  set_color_equipment();
  bios_set_mode(0x0010);
  load_default_ega_palette();
}

// Hercules graphics (and InColor): page 0, the 6845 programmed by hand, 32 KB cleared.
void setup_hercules() {
  set_mono_equipment();
  // Graphics must be allowed here first, or the card ignores the graphics bit in the mode port.
  // The display then stays off until the controller is programmed and page 0 is cleared, so no
  // unstable picture or old memory contents show.
  pc::out8(kHerculesConfigPort, kHerculesGraphicsAllowed);
  pc::out8(kMonoModePort, kHerculesGraphicsOff);
  for (uint8_t reg = 0; reg < sizeof kHerculesCrtc; ++reg) crtc_out(kMonoCrtcIndex, reg, kHerculesCrtc[reg]);
  crtc_out(kMonoCrtcIndex, kCrtcHerculesExtra, kHerculesExtraValue);
  for (uint32_t i = 0; i < kHerculesClearBytes; i += 2) pc::poke16(kHerculesMemory, uint16_t(i), 0);
  pc::out8(kMonoModePort, kHerculesGraphicsOn);
  // No BIOS call set this mode, so the BIOS would otherwise still report the previous one.
  pc::poke8(kBiosData, kBiosMode, kBiosModeHercules);
  load_default_ega_palette();
}

void setup_i() {
  set_color_equipment();
  bios_set_mode(0x0004);
  // Written after the mode call; the BIOS data area goes on saying mode 4.
  pc::out8(kPlantronicsPort, 0x10);
}

void setup_j() {
  set_color_equipment();
  bios_set_mode(0x000D);
  load_default_ega_palette();
}

void setup_k() {
  set_color_equipment();
  bios_set_mode(hardware_flags().toshiba ? 0x0074 : 0x0040);
}

void setup_l() {
  set_color_equipment();
  bios_set_mode(0x0013);
}

void setup_m() {
  set_color_equipment();
  // A PS/2-style BIOS knows mode 12h itself. Otherwise the 480 lines are built on mode 10h, and
  // the mode byte is then changed from 10h to 12h; setup_o does the same with 11h.
  if (hardware_flags().ps2_bios) {
    bios_set_mode(0x0012);
    load_default_ega_palette();
    load_builtin_palette();
    return;
  }
  set_480_line_mode();
  pc::poke8(kBiosData, kBiosMode, kBiosMode640x480x16);
  load_default_ega_palette();
}

void setup_o() {
  if (hardware_flags().ps2_bios) {
    bios_set_mode(0x0011);
    return;
  }
  set_480_line_mode();
  pc::poke8(kBiosData, kBiosMode, kBiosMode640x480x2);
  load_default_ega_palette();
  set_ega_register(1, 7);
}

void setup_q() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  // The order of the tests matters: v7_chip wins when v7_bios is set as well. The last branch
  // takes whatever matched none of the flags, since the card's fitness is not checked here.
  if (h.v7_chip)
    bios_set_mode(0x0064);
  else if (h.v7_bios)
    v7_set_mode(0x62);
  else if (h.paradise)
    bios_set_mode(0x0058);
  else
    bios_set_mode(0x0029);
  load_default_ega_palette();
  if (h.ps2_bios) load_builtin_palette();
}

void setup_p() {
  // Same mode as letter Q; entry 1 is changed afterwards because setup_q loads whole palettes.
  setup_q();
  set_ega_register(1, 7);
}

void setup_r() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.v7_bios)
    v7_set_mode(0x66);
  else if (h.paradise)
    bios_set_mode(0x005E);
  else
    bios_set_mode(0x002D);
}

void setup_s() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.v7_bios)
    v7_set_mode(0x67);
  else if (h.paradise)
    bios_set_mode(0x005F);
  else
    bios_set_mode(0x002E);
}

// The Paradise BIOS sets its large modes by size: width in BX, height in CX, colours in DX.
void setup_t() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.v7_bios)
    v7_set_mode(0x69);
  else if (h.paradise)
    bios_call(0x007E, 0x0320, 0x0258, 0x0100);
  else
    bios_set_mode(0x0030);
}

void setup_u() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.v7_bios)
    v7_set_mode(0x63);
  else if (h.paradise)
    bios_call(0x007E, 0x0400, 0x0300, 0x0002);
  else
    bios_set_mode(0x0037);
  set_ega_register(1, 7);
}

void setup_v() {
  set_color_equipment();
  const HardwareFlags& h = hardware_flags();
  if (h.v7_bios)
    v7_set_mode(0x65);
  else if (h.paradise)
    bios_call(0x007E, 0x0400, 0x0300, 0x0010);
  else
    bios_set_mode(0x0037);
  load_default_ega_palette();
  load_builtin_palette();
}

void setup_w() {
  set_color_equipment();
  set_360x480_mode();
}


}  // namespace

// Indexed by set_video_mode_by_letter, so the order is fixed: the digits 0-3, then A to W without
// gaps. H is 4 + 7 = 11 and N is 4 + 13 = 17, both the Hercules routine. A new letter needs its
// entry at the matching place and a larger table.
const ModeSetupRoutine mode_setup_table[27] = {
    setup_text_40, setup_text_80, setup_text_mono, setup_text_small,  // 0-3
    setup_a, setup_b, setup_c, setup_d, setup_e, setup_f, setup_g, setup_hercules, setup_i, setup_j,
    setup_k, setup_l, setup_m, setup_hercules, setup_o, setup_p, setup_q, setup_r, setup_s, setup_t,
    setup_u, setup_v, setup_w,
};

// Returns a reference, so callers can compare it with the bank they need and skip a needless
// set_bank.
uint16_t& current_bank() { return zero_data().current_bank; }

void set_video_mode_by_letter(uint16_t letter) {
  // An unacceptable letter leaves the screen, the bank and the planes untouched.
  if (!validate_mode_letter(letter)) return;
  // Waits on the status port of the mode being left, so it must run before the routine can switch
  // equipment.
  wait_retrace();
  const int index = is_text_letter(letter) ? letter - '0' : kTextLetters + (letter - 'A');
  mode_setup_table[index]();
  // A mode set may move the card's bank, so the record is made unknown and the next comparison
  // leads to a real set_bank. This also replaces the 0 that set_blink stores.
  current_bank() = kUnknownBank;
  select_first_plane();
}

// Waits for the bit to clear and then to set, so the caller resumes at the start of a pulse and
// not somewhere inside one. Both loops share one deadline; if the bit is stuck, the function
// returns normally and the caller is not told. With disable_interrupts, interrupts are off on
// return even after a timeout, and the caller must enable them.
void wait_for_status_edge(uint16_t port, uint8_t bit, bool disable_interrupts) {
  pc::Machine& m = pc::machine();
  const uint64_t give_up = m.now() + pc::clocks_from_ms(kRetraceWaitLimitMs);
  while ((pc::in8(port) & bit) != 0 && m.now() < give_up) {
  }
  while (m.now() < give_up) {
    const bool set = (pc::in8(port) & bit) != 0;
    if (set) break;
  }
  if (disable_interrupts) pc::cli();
}

void wait_retrace() {
  const HardwareFlags& h = hardware_flags();
  // Zero means there is no retrace bit to watch, as set_mono_equipment records when no Hercules
  // card is present.
  if (h.retrace_bit == 0) return;
  wait_for_status_edge(h.status_port, h.retrace_bit);
}

// Changes the flag, status port, retrace bit and BIOS equipment bits together; the early return
// depends on them staying in step. Bits 4-5 alone are replaced, so an equipment byte of 7Dh
// becomes 6Dh.
void set_color_equipment() {
  HardwareFlags& h = hardware_flags();
  if (!h.mono_equipment) return;
  h.mono_equipment = 0;
  h.status_port = kColourStatusPort;
  h.retrace_bit = kColourRetraceBit;
  pc::poke8(kBiosData, kEquipmentByte,
            uint8_t((pc::peek8(kBiosData, kEquipmentByte) & ~kEquipmentVideoMask) | kEquipmentColour80));
}

void set_mono_equipment() {
  HardwareFlags& h = hardware_flags();
  if (h.mono_equipment) return;
  h.mono_equipment = 1;
  h.status_port = kMonoStatusPort;
  h.retrace_bit = h.hercules ? kHerculesRetraceBit : 0;
  pc::poke8(kBiosData, kEquipmentByte,
            uint8_t((pc::peek8(kBiosData, kEquipmentByte) & ~kEquipmentVideoMask) | kEquipmentMono));
}

// Turns blinking off, so attribute bit 7 gives bright backgrounds instead. It must follow the mode
// set, which turns blinking on again. Without a colour EGA or VGA it clears bit 5 of the saved
// mode control, for example 29h to 09h.
void set_blink() {
  if (hardware_flags().ega_colour) {
    bios_call(0x1003, 0x0000);
    current_bank() = 0;
    return;
  }
  const uint8_t control = pc::peek8(kBiosData, kBiosModeControl) & ~kCgaBlinkBit;
  pc::out8(kCgaModePort, control);
  pc::poke8(kBiosData, kBiosModeControl, control);
}

void set_480_line_mode() {
  bios_set_mode(0x0010);
  {
    // An interrupt handler that moved the controller's index between an index write and its data
    // write would send the value to the wrong register.
    InterruptsOff off;
    pc::out8(kMiscWritePort, kEga480Misc);
    for (uint8_t i = 0; i < sizeof kEga480LowCrtc; ++i) crtc_out(kColourCrtcIndex, i, kEga480LowCrtc[i]);
    for (uint8_t i = 0; i < sizeof kEga480HighCrtc; ++i) crtc_out(kColourCrtcIndex, uint8_t(0x10 + i), kEga480HighCrtc[i]);
  }
  pc::poke8(kBiosData, kBiosRowsMinus1, k480RowsMinus1);
}

// 360x480 in 256 colours: mode 13h unchained (chain-4 and odd/even off) on the 25 MHz
// clock with the 480-line timing.
void set_360x480_mode() {
  // Mode 13h clears just the memory its chained 64 KB window reaches. Setting mode 12h first
  // clears all four planes, which the unchained picture shows: 360 * 480 / 4 = 43,200 bytes in
  // each.
  bios_set_mode(0x0012);
  bios_set_mode(0x0013);
  // In these word writes the low byte is the index and the high byte the value: register 4 gets
  // 06h.
  pc::out16(kSeqIndex, 0x0604);
  // Holds the sequencer in reset while the clock changes; the write of 0300h releases it.
  pc::out16(kSeqIndex, 0x0100);
  pc::out8(kMiscWritePort, kUnchainedMisc);
  pc::out16(kSeqIndex, 0x0300);
  const uint8_t retrace_end = indexed_in(kColourCrtcIndex, kColourCrtcData, kCrtcVerticalRetraceEnd);
  // Bit 7 write-protects controller registers 0-7, so it must be cleared before the table is sent
  // or those timings would be ignored.
  indexed_out(kColourCrtcIndex, kColourCrtcData, kCrtcVerticalRetraceEnd, retrace_end & ~kCrtcProtectBit);
  for (uint16_t pair : k360x480Crtc) pc::out16(kColourCrtcIndex, pair);
}

void set_bank(uint16_t bank) {
  // Covers the record and the register pairs, so no interrupt handler runs with the two in
  // disagreement or moves an index in between. On a card with none of the three flags, just the
  // record changes.
  InterruptsOff off;
  current_bank() = bank;
  const HardwareFlags& h = hardware_flags();
  if (h.orchid_genoa) {
    const uint8_t b = bank & 7;
    // The bank goes into both the read and the write field: bank 3 gives 40h + 3 + 18h = 5Bh.
    pc::out8(kOrchidBankPort, uint8_t(kOrchidBankBase | b | b << 3));
  } else if (h.v7_bios) {
    // The extension registers must be opened before the bank bits, which are spread over three
    // places. Bank 6 (0110b) puts 0 in register F9h, 0101b in the low half of F6h, and sets bit 5
    // of the miscellaneous output.
    indexed_out(kSeqIndex, kSeqData, kV7ExtensionsIndex, kV7ExtensionsOn);
    indexed_out(kSeqIndex, kSeqData, kV7BankBit0Index, uint8_t(bank & 1));
    const uint8_t high = uint8_t(bank & 0x0C);
    const uint8_t f6 = indexed_in(kSeqIndex, kSeqData, kV7BankBitsIndex);
    // Depends on indexed_in having left the index at F6h, so no other sequencer access may come
    // between. Bank bits 2-3 are stored twice, in bits 2-3 and 0-1, and the upper half is
    // preserved.
    pc::out8(kSeqData, uint8_t((f6 & 0xF0) | high | high >> 2));
    const uint8_t misc = pc::in8(kMiscReadPort);
    pc::out8(kMiscWritePort, uint8_t((bank & 2) ? misc | kV7PageBit : misc & ~kV7PageBit));
  } else if (h.paradise) {
    // The bank register accepts writes only after this unlock. The number is passed on unscaled,
    // so it must already be in the card's own units.
    indexed_out(kGcIndex, kGcData, kParadiseLockIndex, kParadiseUnlock);
    indexed_out(kGcIndex, kGcData, kParadiseBankIndex, uint8_t(bank));
  }
}

// Records the position in the console state; no port or BIOS call moves the hardware cursor here.
void set_text_cursor(uint8_t row, uint8_t column) {
  ConsoleState& c = console_state();
  c.cursor_row = row;
  c.cursor_column = column;
}

}  // namespace vumex
