/*
 * Turns a mode letter into what drawing needs: size, pixel format, video segment and the address
 * of each screen line. select_mode checks the letter, which also detects the hardware and picks
 * the memory layout, copies the letter's row into the shared current mode, plane, draw and console
 * state, derives the pixel masks and ends by building the line table. It programs no video mode
 * itself, and since heights of 0 are filled from the BIOS data area, the hardware mode has to be
 * set first. Two further functions go the other way, choosing a letter for a picture's format and
 * reading it back from the BIOS mode byte.
 */
#include "viewer/mode_table.h"

#include "platform/machine/cpu.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/near_heap.h"
#include "viewer/picture.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kBiosMode = 0x0049;
constexpr uint16_t kBiosRowsMinus1 = 0x0084;
constexpr uint16_t kBiosCharHeight = 0x0085;
constexpr uint16_t kBiosPcjrPages = 0x008A;  // PCjr: CRT and CPU page register copy
constexpr uint16_t kDefaultTextRows = 25;
constexpr uint32_t kBankBytes = 0x10000;
constexpr uint32_t kParadiseStepBytes = 0x1000;
constexpr uint16_t kInterleaveBankBytes = 0x2000;


// Graphics letters take rows 0-22 and digits follow, so '2' is row 25. The letter must already
// have passed is_mode_letter; anything else gives an index outside the tables.
int row_index(uint16_t letter) {
  return letter >= 'A' && letter <= 'W' ? letter - 'A' : kGraphicsLetters + (letter - '0');
}

// Rounds down, and answers 0 for both 0 and 1; 8 gives 3.
uint8_t log2_of(uint16_t v) {
  uint8_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// Rows must stay in the order row_index computes. The last column is the number of interleaved 8
// KB banks less one, so 1 means two banks and 3 means four, except for the special value of W.
const VideoModeRow mode_table[kGraphicsLetters + kTextLetters] = {
    {320, 200, 2, 0, 0xB800, 1},      // A
    {320, 200, 4, 0, 0xB800, 3},      // B
    {640, 200, 1, 0, 0xB800, 1},      // C
    {640, 200, 1, 3, 0xA000, 0},      // D
    {640, 350, 1, 0, 0xA000, 0},      // E
    {640, 350, 1, 1, 0xA000, 0},      // F
    {640, 350, 1, 3, 0xA000, 0},      // G
    {720, 348, 1, 0, 0xB000, 3},      // H
    {320, 200, 2, 1, 0xB800, 1},      // I
    {320, 200, 1, 3, 0xA000, 0},      // J
    {640, 400, 1, 0, 0xB800, 3},      // K
    {320, 200, 8, 0, 0xA000, 0},      // L
    {640, 480, 1, 3, 0xA000, 0},      // M
    {720, 348, 1, 3, 0xB000, 3},      // N
    {640, 480, 1, 0, 0xA000, 0},      // O
    {800, 600, 1, 0, 0xA000, 0},      // P
    {800, 600, 1, 3, 0xA000, 0},      // Q
    {640, 0, 8, 0, 0xA000, 0},        // R: height from the BIOS
    {640, 480, 8, 0, 0xA000, 0},      // S
    {800, 600, 8, 0, 0xA000, 0},      // T
    {1024, 768, 1, 0, 0xA000, 0},     // U
    {1024, 768, 1, 3, 0xA000, 0},     // V
    {360, 480, 8, 0, 0xA000, kUnchainedInterleave},  // W
    {80, 25, 8, 0, 0xB800, 0},        // 0
    {160, 25, 8, 0, 0xB800, 0},       // 1
    {160, 25, 8, 0, 0xB000, 0},       // 2
    {160, 0, 8, 0, 0xB800, 0},        // 3: rows from the BIOS
};

// One entry per letter A-W, in the order of mode_table, passed on to select_memory_layout. Text
// letters use layout 0 without looking here.
const uint8_t organisation_table[kGraphicsLetters] = {
    0, 0, 0, 2, 3, 3, 2, 0, 1, 2, 0, 0, 2, 4, 2, 2, 2, 0, 0, 0, 2, 2, 2,
};

uint16_t mode_description(uint16_t letter) {
  return is_mode_letter(letter) ? near_text(kModeDescriptions[row_index(letter)]) : 0;
}

CurrentMode& current_mode() { return initialised_data().mode; }

// The pointer is made afresh from the near offset at each call. build_line_table releases the old
// block, so a pointer must not be kept across a mode change.
LineAddress* line_address_table() {
  const CurrentMode& m = current_mode();
  if (m.line_table == 0) return nullptr;
  return reinterpret_cast<LineAddress*>(near_bytes(m.line_table, uint32_t(m.line_count) * sizeof(LineAddress)));
}

// A line outside the table gives {0, 0}, which is also the true address of the top line, so a
// caller can't tell the two apart by the result.
LineAddress line_address(uint16_t y) {
  const LineAddress* table = line_address_table();
  if (!table || y >= current_mode().line_count) return {0, 0};
  return table[y];
}

bool is_mode_letter(uint16_t letter) { return (letter >= 'A' && letter <= 'W') || (letter >= '0' && letter <= '3'); }
bool is_text_letter(uint16_t letter) { return letter >= '0' && letter <= '3'; }
const VideoModeRow& mode_row(uint16_t letter) { return mode_table[row_index(letter)]; }

// More than a test: a valid letter also switches the memory layout. An invalid one still runs the
// detection but leaves the layout alone.
bool validate_mode_letter(uint16_t letter) {
  detect_hardware();
  if (is_text_letter(letter)) {
    select_memory_layout(0);
    return true;
  }
  if (letter >= 'A' && letter <= 'W') {
    select_memory_layout(organisation_table[letter - 'A']);
    return true;
  }
  return false;
}

// Needs mode_bits (1, 2, 4 or 8), mode_planes_minus_1 and current_mode_letter to be set. Letter A
// with 2 bits gives pixel_mask 3, 4 pixels per byte, ppb_shift 2, ppb_mask 3 and ppb_round_mask
// FFFCh. Letter G with 1 bit in 4 planes gives pixel_mask 1 but colour_mask 15. Text rows carry 8
// bits, which would make the colour mask FFh, hence their own case.
void derive_pixel_values() {
  CurrentMode& m = current_mode();
  m.pixel_mask = uint8_t((1u << m.mode_bits) - 1);
  m.bits_shift = log2_of(m.mode_bits);
  m.pixels_per_byte = uint8_t(8 >> m.bits_shift);
  m.ppb_shift = log2_of(m.pixels_per_byte);
  m.colour_mask = is_text_letter(m.current_mode_letter)
                      ? 0x0F
                      : uint8_t((1u << (m.mode_bits * (m.mode_planes_minus_1 + 1u))) - 1);
  m.ppb_mask = uint16_t(m.pixels_per_byte - 1);
  m.ppb_round_mask = uint16_t(~m.ppb_mask);
}

void select_mode(uint16_t letter) {
  if (!validate_mode_letter(letter)) return;
  CurrentMode& m = current_mode();
  m.current_mode_letter = uint8_t(letter);
  const VideoModeRow& row = mode_row(letter);
  const uint16_t width = row.width;
  uint16_t height = row.height;
  if (height == 0) {
    const uint8_t rows_minus_1 = pc::peek8(kBiosData, kBiosRowsMinus1);
    if (rows_minus_1 == 0) {
      height = kDefaultTextRows;
    } else {
      const uint16_t rows = uint16_t(rows_minus_1 + 1);
      // Text heights count rows, graphics heights count lines: 29 in the BIOS byte with 16-line
      // characters makes 30 rows, or 480 lines for R.
      height = is_text_letter(letter) ? rows : uint16_t(rows * pc::peek8(kBiosData, kBiosCharHeight));
    }
  }
  m.mode_bits = uint8_t(row.bits_per_pixel);
  m.mode_planes_minus_1 = uint8_t(row.planes_minus_1);
  PlaneState& planes = plane_state();
  planes.current_plane = 0;
  planes.last_plane = m.mode_planes_minus_1;
  uint16_t segment = row.segment;
  // On a PCjr, bits 3-5 of the page register copy give the CPU's 16 KB page. One page is 400h
  // paragraphs, so multiplying the masked value by 80h yields the segment: page 6 is 30h, giving
  // 1800h.
  if (letter == 'B' && hardware_flags().pcjr) segment = uint16_t((pc::peek8(kBiosData, kBiosPcjrPages) & 0x38) * 0x80);
  planes.video_segment = segment;
  planes.base_video_segment = segment;
  // Has to come after the bits and planes are stored, and before colour_mask is used below and the
  // ppb values in build_line_table.
  derive_pixel_values();
  m.interleave = row.interleave;
  DrawState& draw = draw_state();
  draw.raster_op = 0;
  draw.draw_colour = 1;
  ConsoleState& console = console_state();
  console.back_colour = 0;
  console.fore_colour = m.colour_mask;
  console.origin_x = 0;
  console.origin_y = 0;
  set_output_routine(OutputRoutine::console_write);
  build_line_table(width, height);
}

// Line y = height - 1 is the top of the screen and gets address 0; y = 0 is the bottom. A width or
// height of 0 keeps the present screen's size. The cursor and the window are reset in either case.
void build_line_table(uint16_t width, uint16_t height) {
  DrawState& draw = draw_state();
  if (width == 0) width = uint16_t(draw.scr_right + 1);
  if (height == 0) height = uint16_t(draw.scr_top + 1);
  CurrentMode& m = current_mode();
  near_release(m.line_table);
  // With a count of 0, line_address answers {0, 0} instead of reading the released block, until
  // the new table is in place.
  m.line_count = 0;
  // Heights above 16383 make a table that no 16-bit size holds: that request takes the
  // allocation failure path with its true size.
  m.line_table = near_alloc_or_die(uint32_t(height) * sizeof(LineAddress));
  m.line_count = height;
  LineAddress* table = line_address_table();

  // Rounds up to whole bytes: 321 pixels at 4 per byte take 81.
  uint32_t line_bytes = (uint32_t(width) + m.ppb_mask) >> m.ppb_shift;
  uint32_t interleave = m.interleave;
  if (interleave == kUnchainedInterleave) {
    line_bytes /= 4;  // one plane of the four
    interleave = 0;
  }
  uint32_t a = 0;
  // Letter S needs 480 x 640 = 307200 bytes and comes this way. Its eighth line from the top
  // starts at 4480, stored as bank 1, offset 384; banks here count 4 KB steps, not 64 KB ones.
  if (hardware_flags().paradise && uint32_t(height) * line_bytes >= kBankBytes) {
    // Every line starts less than 4 KB into a window the card places in 4 KB steps, so no
    // line crosses the end of the 64 KB window.
    for (int32_t y = int32_t(height) - 1; y >= 0; --y) {
      table[y] = {uint16_t(a % kParadiseStepBytes), uint16_t(a / kParadiseStepBytes)};
      a += line_bytes;
    }
    m.screen_bytes = 0;
  } else {
    uint32_t largest = 0;
    int32_t y = int32_t(height) - 1;
    while (y >= 0) {
      // One round gives a line to each interleaved bank before the address moves on. For letter A,
      // y = 199 is at 0, 198 at 2000h and 197 at 80. The inner test of y ends a last round that
      // has fewer lines than banks.
      for (uint32_t k = 0; k <= interleave && y >= 0; ++k, --y) {
        // A line may start in one bank and end in the next: at 800 bytes a line, the one starting
        // at 64800 runs past 65535.
        const uint32_t offset = (a % kBankBytes + k * kInterleaveBankBytes) & 0xFFFF;
        table[y] = {uint16_t(offset), uint16_t(a / kBankBytes)};
        if (offset > largest) largest = offset;
      }
      a += line_bytes;
    }
    // The highest line start plus one line, gaps between the banks included: 2000h + 99 x 80 + 80
    // = 16192 for letter A. A screen above 64 KB gets 0.
    m.screen_bytes = a > kBankBytes ? 0 : uint16_t(largest + line_bytes);
  }

  ConsoleState& console = console_state();
  console.cursor_column = 0;
  console.cursor_row = 0;
  draw.scr_left = draw.win_left = 0;
  draw.scr_bottom = draw.win_bottom = 0;
  draw.scr_right = draw.win_right = uint16_t(width - 1);
  draw.scr_top = draw.win_top = uint16_t(height - 1);
  select_font();
}

// The first test that holds wins, so the order is the preference; 0 means that no mode suits the
// picture on this hardware.
uint16_t choose_mode_for_picture(uint8_t bits, uint8_t planes_minus_1) {
  detect_hardware();
  const HardwareFlags& h = hardware_flags();
  switch (bits) {
    case 1:
      if (planes_minus_1 == 0) {
        if (h.ps2_bios) return 'O';
        if (h.enhanced_display) return 'E';
        if (h.hercules) return 'H';
        if (h.cga) return 'C';
        return 0;
      }
      if (planes_minus_1 == 1) return h.enhanced_display ? 'F' : 0;
      if (planes_minus_1 == 3) {
        if (h.ps2_bios) return 'M';
        // Four planes of 80 x 350 bytes take 112000 bytes, more than a 64 KB card holds.
        if (h.enhanced_display && !h.ega_64k) return 'G';
        if (h.ega_colour) return 'D';
        if (h.incolor) return 'N';
      }
      return 0;
    case 2:
      if (planes_minus_1 == 0) return h.cga ? 'A' : 0;
      if (planes_minus_1 == 1) return h.cga_32k && !h.ega_colour ? 'I' : 0;
      return 0;
    case 4:
      return (h.cga_32k || h.pcjr) && !h.ega_colour ? 'B' : 0;
    case 8:
      return (h.analog_display || !h.ega_colour) && h.cga ? 'L' : 0;
    default:
      return 0;
  }
}

// Bit 7 only asks a mode set to keep the screen memory, so 93h is still mode 13h.
uint8_t current_bios_mode() { return pc::peek8(kBiosData, kBiosMode) & 0x7F; }

// The card's own list is searched first because the same number differs between cards: 67h is S in
// kV7Bios but Q in kV7Chip. Only one list is tried, and a number missing from it falls through to
// the standard modes. N and W are never answered.
uint16_t mode_letter_from_bios() {
  detect_hardware();
  const HardwareFlags& h = hardware_flags();
  const uint8_t mode = current_bios_mode();
  struct CardMode {
    uint8_t mode;
    uint8_t letter;
  };
  static constexpr CardMode kOrchid[] = {{0x29, 'Q'}, {0x2D, 'R'}, {0x2E, 'S'}, {0x30, 'T'}};
  static constexpr CardMode kParadise[] = {{0x58, 'Q'}, {0x59, 'P'}, {0x5E, 'R'}, {0x5F, 'S'}};
  static constexpr CardMode kV7Bios[] = {{0x62, 'Q'}, {0x63, 'U'}, {0x65, 'V'}, {0x66, 'R'}, {0x67, 'S'}, {0x69, 'T'}};
  static constexpr CardMode kV7Chip[] = {{0x66, 'P'}, {0x67, 'Q'}};
  auto find = [mode](const auto& list) -> uint16_t {
    for (const CardMode& c : list)
      if (c.mode == mode) return c.letter;
    return 0;
  };
  uint16_t letter = 0;
  if (h.orchid_genoa)
    letter = find(kOrchid);
  else if (h.paradise)
    letter = find(kParadise);
  else if (h.v7_bios)
    letter = find(kV7Bios);
  else if (h.v7_chip)
    letter = find(kV7Chip);
  if (letter) return letter;
  switch (mode) {
    case 0x00: case 0x01: return '0';
    case 0x02: case 0x03:
      return pc::peek8(kBiosData, kBiosRowsMinus1) > 24 && h.enhanced_display ? '3' : '1';
    case 0x04: case 0x05: return 'A';
    case 0x06: return h.mono_equipment ? 'H' : 'C';
    case 0x07: return '2';
    case 0x09: return 'B';
    case 0x0D: return 'J';
    case 0x0E: return 'D';
    case 0x0F: return 'E';
    case 0x10: return h.ega_64k ? 'F' : 'G';
    case 0x11: return 'O';
    case 0x12: return 'M';
    case 0x13: return 'L';
    case 0x40: case 0x74: return 'K';
    default: return kNoModeLetter;
  }
}

// The registers are a local copy, so values the BIOS returns in them are lost to the caller.
void int10_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::intr(0x10, r);
}

}  // namespace vumex
