// Cursor, scrolling, character and pixel services of the video BIOS, in text and graphics
// modes, written straight into video memory as the BIOS does.
#include <algorithm>

#include "platform/bios/system_port.h"
#include "platform/machine/pit.h"
#include "platform/video/bios_int10.h"
#include "platform/video/graphics_controller.h"
#include "platform/video/rom.h"
#include "platform/video/sequencer.h"
#include "platform/video/vga_crtc.h"

namespace pc::vbios {

namespace {

// Bit 5 of the cursor start line hides the cursor; set_cursor_shape leaves a shape carrying it
// unscaled.
constexpr uint8_t kCursorOff = 0x20;
// Function-select bits of the data rotate register: written data is XORed with the latches.
constexpr uint8_t kGcXor = 0x18;
// Bit 7 of a colour asks for XOR drawing. The 256-colour modes need that bit for the colour
// itself, so the callers test info.colours as well.
constexpr uint8_t kXorColour = 0x80;
constexpr uint32_t kCgaOddBank = 0x2000;
constexpr uint16_t kSystemFont8x8Segment = 0xF000;
constexpr uint16_t kSystemFont8x8Offset = 0xFA6E;
constexpr uint16_t kBeepCount = 1331;  // about 896 Hz
constexpr uint32_t kBeepMs = 250;

// Adapters before the EGA keep no row count in the data area, so 25 is fixed for them.
uint8_t text_rows(Machine& m) { return is_ega_plus(m) ? uint8_t(m.read8(bda::kRowsMinus1) + 1) : 25; }
uint8_t text_columns(Machine& m) { return uint8_t(m.read16(bda::kColumns)); }
// A stored height of 0 or above 32 falls back to 8. This keeps the divisions by the height valid
// and the height within the 32-line buffer of read_char_attr.
uint8_t cell_height(Machine& m) {
  uint16_t h = is_ega_plus(m) ? m.read16(bda::kCharHeight) : 8;
  return uint8_t(h == 0 || h > 32 ? 8 : h);
}
// The mask keeps the page within the eight cursor slots of the data area.
uint8_t active_page(Machine& m) { return m.read8(bda::kPage) & 7; }

// Linear address of a character/attribute word. With segment B800h, 4096-byte pages and 80
// columns, page 1, row 2, column 3 gives B8000h + 4096 + (2 * 80 + 3) * 2 = B9146h.
uint32_t text_cell(Machine& m, const ModeInfo& info, uint8_t page, uint8_t row, uint8_t column) {
  return (uint32_t(info.segment) << 4) + uint32_t(page) * m.read16(bda::kPageBytes) +
         (uint32_t(row) * text_columns(m) + column) * 2;
}

// ---- graphics memory ----
// Frame offsets count from the mode's segment (in each plane of a planar mode); in a frame
// larger than the 64 KB window the bank is selected before each access.

bool is_cga_layout(const ModeInfo& info) {
  return info.layout == Layout::cga4 || info.layout == Layout::cga2 || info.layout == Layout::cga16;
}

// Line y of the CGA-style layouts: its bank (y mod banks, 8 KB apart) and its place in it.
uint32_t interleaved_line(const ModeInfo& info, uint16_t y) {
  uint32_t banks = std::max<uint8_t>(info.banks, 1);
  return (y % banks) * kCgaOddBank + (y / banks) * line_bytes(info);
}

// A page beyond the mode's count wraps round instead of addressing memory past the last page; a
// count of 0 is taken as 1.
uint32_t planar_page(const ModeInfo& info, uint8_t page) {
  return uint32_t(page % std::max<uint8_t>(info.pages, 1)) * info.page_bytes;
}

bool is_banked(const ModeInfo& info) { return info.layout == Layout::banked256 || info.banked; }

// Turns a frame offset into a linear address and, in a banked frame, moves the window as a side
// effect. Offset 12345h selects bank 1 and gives 2345h within the window. The address holds just
// until another bank is selected, so use it before resolving one that may lie elsewhere.
uint32_t frame_address(Machine& m, const ModeInfo& info, uint32_t offset) {
  if (is_banked(info)) {
    select_svga_bank(m, uint8_t(offset >> 16));
    offset &= 0xFFFF;
  }
  return (uint32_t(info.segment) << 4) + offset;
}

uint8_t frame_read(Machine& m, const ModeInfo& info, uint32_t offset) { return m.read8(frame_address(m, info, offset)); }

void frame_write(Machine& m, const ModeInfo& info, uint32_t offset, uint8_t value) {
  m.write8(frame_address(m, info, offset), value);
}

// Pixel x of line y in the CGA-style layouts: its byte and the shift of its bits.
uint32_t packed_byte(const ModeInfo& info, uint16_t x, uint16_t y, int& shift) {
  uint32_t bits = info.bits_per_pixel;
  uint32_t bit = x * bits;
  // The leftmost pixel sits in the top bits. At 2 bits a pixel, x = 5 starts at bit 10: byte 1 of
  // the line, shift 8 - 2 - 2 = 4.
  shift = int(8 - bits - bit % 8);
  return interleaved_line(info, y) + bit / 8;
}

// The 64 KB EGA's 640x350 modes chain the planes in pairs (even addresses planes 0 and 2,
// odd addresses 1 and 3); colour bits 0 and 2 go to whichever pair the address selects.
bool odd_even_planes(const ModeInfo& info) { return info.vga.gc[kGcMode] & 0x10; }

uint8_t planar_colour(const ModeInfo& info, uint8_t colour) {
  if (!odd_even_planes(info)) return colour & 0x0F;
  // Copies bits 0 and 2 into their neighbours 1 and 3, so both planes of a pair hold the same
  // colour bit whichever one the address reaches: 4 becomes 0Ch, 1 becomes 3, and 2 becomes 0.
  return uint8_t((colour & 0x05) | (colour & 0x05) << 1);
}

// The planar modes' reset: write mode 0, no set/reset, all bits and planes.
void planar_restore(Machine& m, const ModeInfo& info) {
  gc_write(m, kGcEnableSetReset, 0);
  gc_write(m, kGcDataRotate, 0);
  gc_write(m, kGcBitMask, 0xFF);
  // The mode's own value, not a constant, because it also carries the odd/even bit of the
  // chained-plane modes.
  gc_write(m, kGcMode, info.vga.gc[kGcMode]);
  gc_write(m, kGcReadMap, 0);
  seq_write(m, kSeqMapMask, 0x0F);
}

// Writes `bits` (a byte of one pixel column group) of a planar line in colour `colour`,
// the other bits in `background` unless only the glyph bits are to change (xor).
void planar_put_byte(Machine& m, uint32_t address, uint8_t bits, uint8_t colour, bool xor_mode) {
  gc_write(m, kGcEnableSetReset, 0x0F);
  gc_write(m, kGcDataRotate, xor_mode ? kGcXor : 0);
  gc_write(m, kGcSetReset, colour);
  gc_write(m, kGcBitMask, bits);
  m.read8(address);  // load the latches
  m.write8(address, 0xFF);
  // The second pass paints the clear bits in colour 0. XOR drawing skips it so that the picture
  // around the glyph's dots survives.
  if (!xor_mode) {
    gc_write(m, kGcSetReset, 0);
    gc_write(m, kGcBitMask, uint8_t(~bits));
    // The latches must be reloaded: they still hold the byte from before the first pass, and
    // writing with them would undo the dots just drawn.
    m.read8(address);
    m.write8(address, 0xFF);
  }
}

// ---- glyphs ----

FarPtr glyph_address(Machine& m, uint8_t ch, uint8_t height) {
  if (family(m) == Family::cga || family(m) == Family::mono) {
    // CGA and mono glyphs are 8 bytes whatever `height` says: code 65 lies 520 bytes in, at
    // F000:FC76.
    if (ch < 128) return {uint16_t(kSystemFont8x8Offset + ch * 8), kSystemFont8x8Segment};
    // The table behind vector 1Fh begins with code 128, so the index is rebased.
    FarPtr upper = m.vector(0x1F);
    if (upper.is_null()) return {};
    return upper + uint16_t((ch - 128) * 8);
  }
  // Vector 43h points to a table of all 256 codes at `height` bytes a glyph, so the height must
  // match the installed font or the glyphs are cut at the wrong places.
  FarPtr font = m.vector(0x43);
  if (font.is_null()) return {};
  return font + uint16_t(ch * height);
}

uint8_t glyph_row(Machine& m, FarPtr glyph, uint8_t row) {
  if (glyph.is_null()) return 0;
  // The offset is cut to 16 bits, so a glyph that runs past the end of its segment wraps to the
  // start, as real-mode addressing does.
  return m.read8(linear(glyph.segment, uint16_t(glyph.offset + row)));
}

// Draws one character cell line by line in the mode's memory layout. Clear dots become colour 0
// unless XOR is on. The column is not checked here; write_char keeps it inside the line.
void draw_glyph(Machine& m, const ModeInfo& info, uint8_t ch, uint8_t row, uint8_t column, uint8_t colour,
                uint8_t page) {
  uint8_t h = cell_height(m);
  FarPtr glyph = glyph_address(m, ch, h);
  bool xor_mode = (colour & kXorColour) && info.colours < 256;
  for (uint8_t line = 0; line < h; ++line) {
    uint8_t bits = glyph_row(m, glyph, line);
    uint16_t y = uint16_t(row * h + line);
    // Lines below the picture are dropped; the break leaves the line loop, so the planar reset at
    // the end still runs.
    if (y >= info.height) break;
    switch (info.layout) {
      case Layout::cga2:
      case Layout::cga4:
      case Layout::cga16: {
        // The glyph's dots in the mode's bits a pixel, leftmost in the top bits.
        uint32_t per = info.bits_per_pixel, bytes = per;
        // Eight dots at `per` bits each fill exactly `per` bytes, which is therefore also the
        // width of a cell column.
        uint32_t at = frame_address(m, info, interleaved_line(info, y) + column * bytes);
        uint32_t v = 0, mask = (1u << per) - 1;
        // Each set dot places the colour in its own field. At 2 bits a pixel, bits C0h in colour 3
        // give v = F000h, stored as F0h and 00h.
        for (int bit = 0; bit < 8; ++bit)
          if (bits & (0x80 >> bit)) v |= (colour & mask) << ((7 - bit) * per);
        for (uint32_t b = 0; b < bytes; ++b) {
          // The high byte goes to the lowest address, since the leftmost dots lie there.
          uint8_t byte = uint8_t(v >> (8 * (bytes - 1 - b)));
          // Clear dots are 0 in `v`, so XOR leaves the pixels under them alone.
          if (xor_mode) byte ^= m.read8(at + b);
          m.write8(at + b, byte);
        }
        break;
      }
      case Layout::planar: {
        uint32_t at = frame_address(m, info, planar_page(info, page) + y * line_bytes(info) + column);
        planar_put_byte(m, at, bits, planar_colour(info, colour), xor_mode);
        break;
      }
      case Layout::linear256:
      case Layout::banked256: {
        uint32_t at = uint32_t(y) * info.width + column * 8u;
        // The bank is resolved for each pixel, since a 64 KB boundary may fall inside the glyph.
        for (int bit = 0; bit < 8; ++bit) frame_write(m, info, at + bit, (bits & (0x80 >> bit)) ? colour : 0);
        break;
      }
      case Layout::text:
        break;
    }
  }
  if (info.layout == Layout::planar) planar_restore(m, info);
}

// ---- graphics scrolling: character rows moved as pixel lines ----

uint32_t cell_bytes(const ModeInfo& info) {
  switch (info.layout) {
    case Layout::cga4: return 2;
    case Layout::cga16: return 4;
    case Layout::linear256:
    case Layout::banked256: return 8;
    default: return 1;
  }
}

// Just the planar layout uses the page; the other layouts have a single frame here.
uint32_t line_address(const ModeInfo& info, uint16_t y, uint8_t page) {
  if (is_cga_layout(info)) return interleaved_line(info, y);
  if (info.layout == Layout::planar) return planar_page(info, page) + y * line_bytes(info);
  return uint32_t(y) * info.width;
}

// Copies a byte of all four planes through the latches (write mode 1): read at `from`,
// write at `to`; when the two lie in different banks of a banked frame, one plane at a time.
void planar_copy_byte(Machine& m, const ModeInfo& info, uint32_t from, uint32_t to) {
  // Expects write mode 1, which graphics_scroll sets beforehand. The read fills the latches with
  // all four planes and the write stores them, ignoring the 0.
  if (!info.banked || from >> 16 == to >> 16) {
    m.read8(frame_address(m, info, from));
    m.write8(frame_address(m, info, to), 0);
    return;
  }
  // Write mode 0 lets the processor's byte through to the plane picked by the map mask. That works
  // with set/reset off and a full bit mask, the state planar_restore leaves.
  gc_write(m, kGcMode, uint8_t(info.vga.gc[kGcMode] & ~3));
  for (uint8_t plane = 0; plane < 4; ++plane) {
    gc_write(m, kGcReadMap, plane);
    uint8_t v = m.read8(frame_address(m, info, from));
    seq_write(m, kSeqMapMask, uint8_t(1 << plane));
    m.write8(frame_address(m, info, to), v);
  }
  seq_write(m, kSeqMapMask, 0x0F);
  gc_write(m, kGcReadMap, 0);
  // Back to write mode 1, which the next byte of the caller's loop counts on.
  gc_write(m, kGcMode, uint8_t((info.vga.gc[kGcMode] & ~3) | 1));
}

// Moves whole character rows inside an already clipped window of the active page, then fills the
// vacated rows with `colour`. The window must satisfy top <= bottom and left <= right, which
// scroll ensures.
void graphics_scroll(Machine& m, const ModeInfo& info, bool up, uint8_t lines, uint8_t colour, uint8_t top,
                     uint8_t left, uint8_t bottom, uint8_t right) {
  uint8_t h = cell_height(m);
  uint32_t bytes = cell_bytes(info);
  // Columns become byte ranges: at 2 bytes a cell, columns 10 to 19 start at byte 20 and take 20
  // bytes.
  uint32_t first = left * bytes, count = (right - left + 1u) * bytes;
  uint8_t window_rows = uint8_t(bottom - top + 1);
  // A count of 0 or one larger than the window clears it all: nothing is moved and every row is
  // filled.
  if (lines == 0 || lines > window_rows) lines = window_rows;
  uint8_t fill = 0;
  // The colour is repeated across the byte's pixels: colour 2 at 2 bits a pixel gives AAh. Planar
  // modes leave `fill` unused and take the colour through set/reset.
  if (info.layout == Layout::cga4) fill = uint8_t((colour & 3) * 0x55);
  if (info.layout == Layout::cga2) fill = (colour & 1) ? 0xFF : 0x00;
  if (info.layout == Layout::cga16) fill = uint8_t((colour & 0x0F) * 0x11);
  if (info.layout == Layout::linear256 || info.layout == Layout::banked256) fill = colour;
  uint8_t page = active_page(m);
  if (info.layout == Layout::planar) {
    seq_write(m, kSeqMapMask, 0x0F);
    gc_write(m, kGcMode, uint8_t((info.vga.gc[kGcMode] & ~3) | 1));  // write mode 1: latches
  }
  auto copy_line = [&](uint16_t to, uint16_t from) {
    uint32_t dst = line_address(info, to, page) + first, src = line_address(info, from, page) + first;
    for (uint32_t i = 0; i < count; ++i) {
      if (info.layout == Layout::planar) {
        planar_copy_byte(m, info, src + i, dst + i);
      } else {
        // The read is complete before frame_write selects the target's bank, so source and target
        // may lie in different banks.
        frame_write(m, info, dst + i, frame_read(m, info, src + i));
      }
    }
  };
  auto fill_line = [&](uint16_t y) {
    uint32_t dst = line_address(info, y, page) + first;
    if (info.layout == Layout::planar) {
      for (uint32_t i = 0; i < count; ++i)
        planar_put_byte(m, frame_address(m, info, dst + i), 0xFF, planar_colour(info, colour), false);
    } else {
      for (uint32_t i = 0; i < count; ++i) frame_write(m, info, dst + i, fill);
    }
  };
  uint8_t moved = uint8_t(window_rows - lines);
  // Rows are taken in the order that reads a source before it is overwritten. Scrolling rows 5 to
  // 10 up by 2 copies 7 to 5 through 10 to 8, then fills 10 and 9; downwards it starts from the
  // bottom.
  for (uint8_t k = 0; k < moved; ++k) {
    uint8_t to = up ? uint8_t(top + k) : uint8_t(bottom - k);
    uint8_t from = up ? uint8_t(to + lines) : uint8_t(to - lines);
    for (uint8_t line = 0; line < h; ++line) copy_line(uint16_t(to * h + line), uint16_t(from * h + line));
  }
  // The fill needs write mode 0: in mode 1 the latches would be stored instead of the colour.
  if (info.layout == Layout::planar) gc_write(m, kGcMode, info.vga.gc[kGcMode]);
  for (uint8_t k = 0; k < lines; ++k) {
    uint8_t row = up ? uint8_t(bottom - k) : uint8_t(top + k);
    for (uint8_t line = 0; line < h; ++line) fill_line(uint16_t(row * h + line));
  }
  if (info.layout == Layout::planar) planar_restore(m, info);
}

void beep(Machine& m) {
  // Selects timer channel 2, low byte then high byte, square wave; the two count writes must
  // follow in that order.
  m.out8(kPitControlPort, 0xB6);
  m.out8(kPitChannel2Port, uint8_t(kBeepCount));
  m.out8(kPitChannel2Port, uint8_t(kBeepCount >> 8));
  uint8_t port = m.in8(kSystemPort);
  m.out8(kSystemPort, uint8_t(port | kTimer2Gate | kSpeakerData));
  // The BIOS serves interrupts while it waits (its INT 10h runs with interrupts enabled).
  bool saved = m.interrupts_enabled();
  m.set_interrupts_enabled(true);
  m.delay_ms(kBeepMs);
  m.set_interrupts_enabled(saved);
  m.out8(kSystemPort, uint8_t(port & ~(kTimer2Gate | kSpeakerData)));
}

}  // namespace

void set_cursor_shape(Machine& m, uint16_t cx) {
  // The data area keeps the shape as the caller gave it, unscaled, and does so in graphics modes
  // too, where the registers are left alone.
  m.write16(bda::kCursorShape, cx);
  uint8_t start = uint8_t(cx >> 8), end = uint8_t(cx);
  ModeInfo info;
  if (!current_mode(m, info) || info.layout != Layout::text) return;
  uint8_t h = cell_height(m);
  // Cursor emulation: a shape given for the CGA's 8-line (or the MDA's 14-line) cells is
  // moved to the same place in a taller cell.
  uint8_t base = info.mono ? 14 : 8;
  bool emulate = is_ega_plus(m) && h > base && !(m.read8(bda::kEgaInfo) & kEgaInfoNoCursorEmulation) &&
                 !(start & kCursorOff) && (start & 0x1F) < base && (end & 0x1F) < base;
  if (emulate) {
    // Lines in the lower half of the small cell keep their distance from the bottom, the others
    // their distance from the top. For 16-line cells, 6-7 becomes 14-15, and a full block 0-7
    // becomes 0-15.
    auto scale = [h, base](uint8_t line) { return uint8_t(line >= base / 2 ? line + h - base : line); };
    start = scale(start & 0x1F);
    end = scale(end & 0x1F);
  }
  crtc_write(m, kCrtcCursorStart, start);
  crtc_write(m, kCrtcCursorEnd, end);
}

void set_cursor_position(Machine& m, uint8_t page, uint8_t row, uint8_t column) {
  page &= 7;
  // One word a page, row in the high byte and column in the low byte. Inactive pages just have
  // their position remembered.
  m.write16(bda::kCursor + page * 2u, uint16_t(row << 8 | column));
  if (page != active_page(m)) return;
  ModeInfo info;
  if (!current_mode(m, info) || info.layout != Layout::text) return;
  // The CRT controller counts character cells, not bytes. With a page start of 4096 and 80
  // columns, row 1, column 5 gives 2048 + 85 = 0855h.
  uint16_t location = uint16_t(m.read16(bda::kPageStart) / 2 + row * text_columns(m) + column);
  crtc_write(m, kCrtcCursorHigh, uint8_t(location >> 8));
  crtc_write(m, kCrtcCursorLow, uint8_t(location));
}

void set_active_page(Machine& m, uint8_t page) {
  ModeInfo info;
  if (!current_mode(m, info) || page >= info.pages) return;
  if (info.layout != Layout::text && info.layout != Layout::planar) return;
  uint16_t start = uint16_t(page * m.read16(bda::kPageBytes));
  // The page and its start must be stored before set_cursor_position runs below: it compares
  // against the active page and computes the cursor address from the page start.
  m.write8(bda::kPage, page);
  m.write16(bda::kPageStart, start);
  // Text modes count the start address in words, planar modes in bytes.
  uint16_t crtc_start = info.layout == Layout::text ? uint16_t(start / 2) : start;
  crtc_write(m, kCrtcStartHigh, uint8_t(crtc_start >> 8));
  crtc_write(m, kCrtcStartLow, uint8_t(crtc_start));
  uint16_t pos = m.read16(bda::kCursor + page * 2u);
  set_cursor_position(m, page, uint8_t(pos >> 8), uint8_t(pos));
}

void scroll(Machine& m, bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
  ModeInfo info;
  if (!current_mode(m, info)) return;
  uint8_t rows = text_rows(m), columns = text_columns(m);
  if (info.layout != Layout::text) {
    // Graphics modes take their cell grid from the picture size, 8 pixels to a column, rather than
    // from the data area.
    columns = uint8_t(info.width / 8);
    rows = uint8_t(info.height / cell_height(m));
  }
  // Oversized corners are clipped to the screen, so a caller may pass FFh for the last row or
  // column. A window left empty or reversed is ignored.
  bottom = std::min<uint8_t>(bottom, uint8_t(rows - 1));
  right = std::min<uint8_t>(right, uint8_t(columns - 1));
  if (top > bottom || left > right) return;
  if (info.layout != Layout::text) {
    graphics_scroll(m, info, up, lines, attr, top, left, bottom, right);
    return;
  }
  uint8_t window_rows = uint8_t(bottom - top + 1);
  if (lines == 0 || lines > window_rows) lines = window_rows;
  uint8_t page = active_page(m);
  uint8_t moved = uint8_t(window_rows - lines);
  // Same overlap rule as graphics_scroll: the copy runs away from the edge the text moves towards,
  // so no source row is overwritten before it is read.
  for (uint8_t k = 0; k < moved; ++k) {
    uint8_t to = up ? uint8_t(top + k) : uint8_t(bottom - k);
    uint8_t from = up ? uint8_t(to + lines) : uint8_t(to - lines);
    for (uint8_t c = left; c <= right; ++c)
      m.write16(text_cell(m, info, page, to, c), m.read16(text_cell(m, info, page, from, c)));
  }
  for (uint8_t k = 0; k < lines; ++k) {
    uint8_t row = up ? uint8_t(bottom - k) : uint8_t(top + k);
    for (uint8_t c = left; c <= right; ++c) m.write16(text_cell(m, info, page, row, c), uint16_t(attr << 8 | ' '));
  }
}

uint16_t read_char_attr(Machine& m, uint8_t page) {
  ModeInfo info;
  if (!current_mode(m, info)) return 0;
  page &= 7;
  uint16_t pos = m.read16(bda::kCursor + page * 2u);
  uint8_t row = uint8_t(pos >> 8), column = uint8_t(pos);
  if (info.layout == Layout::text) return m.read16(text_cell(m, info, page, row, column));
  // Graphics: the cell's dots against the font; AH is 0 and AL the matching code, or 0.
  uint8_t h = cell_height(m);
  uint8_t cell[32] = {};
  // Any nonzero pixel counts as a dot, so the character is recognised whatever its colour; pixels
  // beyond the picture read as 0.
  for (uint8_t line = 0; line < h; ++line)
    for (uint8_t bit = 0; bit < 8; ++bit)
      if (read_pixel(m, uint16_t(column * 8 + bit), uint16_t(row * h + line), page))
        cell[line] = uint8_t(cell[line] | (0x80 >> bit));
  // The lowest matching code wins, so an empty cell gives 0 rather than 32 if glyph 0 is blank. A
  // result of 0 can therefore also mean that nothing matched.
  for (int ch = 0; ch < 256; ++ch) {
    FarPtr glyph = glyph_address(m, uint8_t(ch), h);
    if (glyph.is_null()) continue;
    bool same = true;
    for (uint8_t line = 0; line < h && same; ++line) same = glyph_row(m, glyph, line) == cell[line];
    if (same) return uint16_t(ch);
  }
  return 0;
}

// Writes at the page's stored cursor position without moving it. In graphics modes `attr` is the
// drawing colour and `with_attr` has no effect.
void write_char(Machine& m, uint8_t ch, uint8_t page, uint8_t attr, uint16_t count, bool with_attr) {
  ModeInfo info;
  if (!current_mode(m, info)) return;
  page &= 7;
  uint16_t pos = m.read16(bda::kCursor + page * 2u);
  uint8_t row = uint8_t(pos >> 8), column = uint8_t(pos);
  if (info.layout == Layout::text) {
    uint32_t cells = uint32_t(text_rows(m)) * text_columns(m);
    uint32_t at = uint32_t(row) * text_columns(m) + column;
    // Repeats run on into the following rows but stop at the end of the page: on 80x25, a count of
    // 5 from row 24, column 78 writes 2 cells.
    for (uint32_t i = 0; i < count && at + i < cells; ++i) {
      uint32_t address = text_cell(m, info, page, 0, 0) + (at + i) * 2;
      if (with_attr) {
        m.write16(address, uint16_t(attr << 8 | ch));
      } else {
        // The character is the low byte of the cell, so a byte write keeps the attribute.
        m.write8(address, ch);
      }
    }
    return;
  }
  uint8_t columns = uint8_t(info.width / 8);
  // Unlike text modes, repeats stop at the right edge instead of continuing on the next row.
  for (uint32_t i = 0; i < count && column + i < columns; ++i)
    draw_glyph(m, info, ch, row, uint8_t(column + i), attr, page);
}

void advance_cursor(Machine& m) {
  uint8_t page = active_page(m);
  uint16_t pos = m.read16(bda::kCursor + page * 2u);
  uint8_t row = uint8_t(pos >> 8), column = uint8_t(pos + 1);
  if (column >= text_columns(m)) {
    column = 0;
    // Column 0 is stored first because the line feed keeps the column. Passing it to teletype
    // reuses the scrolling at the bottom row; that branch does not call back here, so the
    // recursion ends.
    set_cursor_position(m, page, row, column);
    teletype(m, '\n', 0);
    return;
  }
  set_cursor_position(m, page, row, column);
}

void teletype(Machine& m, uint8_t ch, uint8_t colour) {
  ModeInfo info;
  if (!current_mode(m, info)) return;
  uint8_t page = active_page(m);
  uint16_t pos = m.read16(bda::kCursor + page * 2u);
  uint8_t row = uint8_t(pos >> 8), column = uint8_t(pos);
  uint8_t rows = info.layout == Layout::text ? text_rows(m) : uint8_t(info.height / cell_height(m));
  switch (ch) {
    case 0x07:
      beep(m);
      return;
    case 0x08:
      // Backspace moves without erasing and stops at column 0.
      if (column > 0) set_cursor_position(m, page, row, uint8_t(column - 1));
      return;
    case 0x0D:
      set_cursor_position(m, page, row, 0);
      return;
    case 0x0A:
      // A line feed keeps the column. On the last row the cursor stays put and the screen moves
      // instead.
      if (row + 1 < rows) {
        set_cursor_position(m, page, uint8_t(row + 1), column);
      } else {
        // New line at the bottom: the screen moves up one row, the new row takes the
        // attribute of the cell under the cursor (background 0 in graphics modes).
        uint8_t attr = info.layout == Layout::text ? uint8_t(read_char_attr(m, page) >> 8) : 0;
        scroll(m, true, 1, attr, 0, 0, uint8_t(rows - 1), uint8_t(text_columns(m) - 1));
      }
      return;
    default:
      // In text modes the cell's existing attribute stays; `colour` takes effect in graphics
      // modes.
      write_char(m, ch, page, colour, 1, false);
      advance_cursor(m);
      return;
  }
}

// Pixels outside the picture and calls in text modes are ignored. `page` matters in planar modes
// alone.
void write_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t colour, uint8_t page) {
  ModeInfo info;
  if (!current_mode(m, info) || info.layout == Layout::text || x >= info.width || y >= info.height) return;
  bool xor_mode = (colour & kXorColour) && info.colours < 256;
  switch (info.layout) {
    case Layout::cga4:
    case Layout::cga2:
    case Layout::cga16: {
      int shift = 0;
      uint32_t at = frame_address(m, info, packed_byte(info, x, y, shift));
      // The mask confines the change to one pixel of the byte: at 2 bits a pixel, x = 5 has shift
      // 4 and mask 30h, and colour 2 becomes 20h.
      uint8_t mask = uint8_t(((1u << info.bits_per_pixel) - 1) << shift);
      uint8_t bits = uint8_t(colour << shift) & mask;
      uint8_t v = m.read8(at);
      m.write8(at, xor_mode ? uint8_t(v ^ bits) : uint8_t((v & ~mask) | bits));
      break;
    }
    case Layout::planar: {
      uint32_t at = frame_address(m, info, planar_page(info, page) + y * line_bytes(info) + x / 8u);
      gc_write(m, kGcEnableSetReset, 0x0F);
      gc_write(m, kGcDataRotate, xor_mode ? kGcXor : 0);
      gc_write(m, kGcSetReset, planar_colour(info, colour));
      // One bit is one pixel: x = 10 is in byte 1 with mask 20h. The other seven come back from
      // the latches filled by the read below.
      gc_write(m, kGcBitMask, uint8_t(0x80 >> (x & 7)));
      m.read8(at);
      m.write8(at, 0xFF);
      planar_restore(m, info);
      break;
    }
    case Layout::linear256:
    case Layout::banked256:
      frame_write(m, info, uint32_t(y) * info.width + x, colour);
      break;
    case Layout::text:
      break;
  }
}

// Returns 0 for text modes and positions outside the picture, which cannot be told from a pixel of
// colour 0.
uint8_t read_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t page) {
  ModeInfo info;
  if (!current_mode(m, info) || info.layout == Layout::text || x >= info.width || y >= info.height) return 0;
  switch (info.layout) {
    case Layout::cga4:
    case Layout::cga2:
    case Layout::cga16: {
      int shift = 0;
      uint32_t at = frame_address(m, info, packed_byte(info, x, y, shift));
      return uint8_t(m.read8(at) >> shift & ((1u << info.bits_per_pixel) - 1));
    }
    case Layout::planar: {
      uint32_t at = frame_address(m, info, planar_page(info, page) + y * line_bytes(info) + x / 8u);
      uint8_t value = 0;
      // Chained plane pairs: the address picks the plane of a pair, which gives bit 0 or 2.
      uint8_t step = odd_even_planes(info) ? 2 : 1;
      // Each plane supplies one bit of the colour: a pixel set in planes 0 and 2 reads as 5.
      for (uint8_t plane = 0; plane < 4; plane = uint8_t(plane + step)) {
        gc_write(m, kGcReadMap, plane);
        if (m.read8(at) & (0x80 >> (x & 7))) value = uint8_t(value | 1 << plane);
      }
      gc_write(m, kGcReadMap, 0);
      return value;
    }
    case Layout::linear256:
    case Layout::banked256:
      return frame_read(m, info, uint32_t(y) * info.width + x);
    case Layout::text:
      break;
  }
  return 0;
}

}  // namespace pc::vbios
