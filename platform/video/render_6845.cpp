// The renderers of the 6845 cards: CGA and the CGA-compatible cards, PCjr and Tandy, MDA,
// Hercules and InColor.
#include <algorithm>

#include "platform/bios/fonts.h"
#include "platform/video/pcjr.h"
#include "platform/video/render.h"
#include "platform/video/render_common.h"

namespace pc {

using namespace render_detail;

namespace {

// What a colour 6845 card shows, gathered from its registers by the card's reader below.
// Colours: a graphics pixel value of 1 or 2 bits becomes a colour number through
// `pixel_colour` (the CGA colour logic); that number, a 4-bit pixel or a text attribute's
// nibble then goes through the palette (the PCjr's and the Tandy's registers; the identity
// elsewhere) to an IRGB colour.
struct ColourView {
  Crtc6845 crtc;
  const uint8_t* mem = nullptr;   // the display memory
  // Every display memory address is ANDed with this, so the size has to be a power of two;
  // pictures that run past the end wrap to the beginning.
  uint32_t mask = 0;              // its size - 1
  bool video_on = false;
  bool graphics = false;
  uint32_t bits = 2;              // graphics: bits a pixel (1, 2 or 4)
  bool two_planes = false;        // Plantronics: two 2-bit planes, at 0 and at 4000h
  bool blink = false;             // text: attribute bit 7 blinks
  // Used for 1 and 2-bit pixels only. A reader that leaves the identity here, as the PCjr's does,
  // sends the pixel value straight to the palette.
  uint8_t pixel_colour[4] = {0, 1, 2, 3};
  uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint8_t palette_mask = 0x0F;

  // The cast is there because Crtc6845 takes a mutable reference while the renderers hold const
  // registers. Use the wrapper for reading only.
  explicit ColourView(const Crtc6845Regs& regs) : crtc(const_cast<Crtc6845Regs&>(regs)) {}
  // The mask applies to the palette index, before the lookup: with a mask of 07h, colour 0Ch shows
  // palette entry 4. The result is cut to four bits because the palette holds raw register bytes.
  uint32_t rgb(uint8_t n) const { return kIrgb[palette[n & palette_mask] & 0x0F]; }
};

// Both the size of one plane and the offset of the second.
constexpr uint32_t kPlantronicsPlaneBytes = 0x4000;

// Graphics memory address of a byte of a line: the row scan picks the 8 KB bank (bit 0 as
// address bit 13, bit 1 as bit 14 where the memory has it).
inline uint32_t bank_address(uint32_t line_start, uint32_t scan) { return line_start + ((scan & 3) << 13); }

bool render_colour(const ColourView& v, uint64_t frame, Frame& out) {
  uint32_t cols = v.crtc.reg(k6845HorizontalDisplayed);
  // The register holds the number of the last scan line, so 7 means 8 lines. The + 1 also keeps
  // `scans` from being 0 in the divisions below.
  uint32_t scans = (v.crtc.reg(k6845MaxScanLine) & 0x1F) + 1u;
  uint32_t rows = v.crtc.reg(k6845VerticalDisplayed) & 0x7F;
  // A CRTC count in graphics covers two bytes, 16 bits: 40 counts make 320 pixels at 2 bits or 640
  // at 1 bit, and 80 counts make 320 at 4 bits.
  uint32_t width = v.graphics ? cols * 2 * 8 / v.bits : cols * 8;
  uint32_t height = rows * scans;
  if (!sane(width, height)) return false;
  size_frame(out, width, height);
  // Tested after sizing, so a card with its video off still yields a frame of the mode's
  // dimensions, and true rather than false.
  if (!v.video_on) return true;
  const uint8_t* mem = v.mem;
  uint32_t start = v.crtc.start_address();
  if (v.graphics) {
    uint32_t lut[16];
    // Colours are resolved once per frame. Four-bit values, packed or from two planes, skip the
    // CGA colour logic; for the others n & 3 stays inside the four entries of pixel_colour.
    for (uint8_t n = 0; n < 16; ++n) lut[n] = v.rgb(v.bits == 4 || v.two_planes ? n : v.pixel_colour[n & 3]);
    for (uint32_t y = 0; y < height; ++y) {
      uint32_t row = y / scans, scan = y % scans;
      // Start address and row offset count words, hence the doubling. With 40 counts and 2 scan
      // lines a row, y = 9 is row 4, scan 1: 320 + 2000h = 2140h.
      uint32_t base = bank_address((start + row * cols) * 2, scan);
      uint32_t* px = &out.pixels[size_t(y) * width];
      for (uint32_t b = 0; b < cols * 2; ++b) {
        // The wrap is taken for each byte, since a line can cross the end of memory. In a 16 KB
        // memory the mask also drops address bit 14, so scans 2 and 3 read the same banks as 0 and
        // 1.
        uint8_t byte = mem[(base + b) & v.mask];
        if (v.two_planes) {
          // Wraps within one plane instead of by v.mask, so the low plane can't run into the high
          // one. Low bits 2 and high bits 1 give colour 2 | 1 << 2 = 6.
          uint32_t a = (base + b) & (kPlantronicsPlaneBytes - 1);
          uint8_t low = mem[a], high = mem[kPlantronicsPlaneBytes + a];
          for (int i = 6; i >= 0; i -= 2) *px++ = lut[(low >> i & 3) | (high >> i & 3) << 2];
        } else if (v.bits == 4) {
          *px++ = lut[byte >> 4];
          *px++ = lut[byte & 0x0F];
        } else if (v.bits == 2) {
          // The leftmost pixel is in the top bits: 1Bh gives 0, 1, 2, 3.
          for (int i = 6; i >= 0; i -= 2) *px++ = lut[byte >> i & 3];
        } else {
          for (int i = 7; i >= 0; --i) *px++ = lut[byte >> i & 1];
        }
      }
    }
    return true;
  }
  uint32_t cursor = v.crtc.cursor_address();
  bool show_cursor = v.crtc.cursor_enabled() && cursor_on(frame);
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t col = 0; col < cols; ++col) {
      uint32_t at = start + row * cols + col;
      uint8_t ch = mem[(at * 2) & v.mask];
      uint8_t attr = mem[(at * 2 + 1) & v.mask];
      uint32_t fg = v.rgb(attr & 0x0F);
      // Attribute bit 7 is either blink or background intensity: 9Fh has background 1 when
      // blinking is enabled, 9 when it isn't.
      uint32_t bg = v.rgb((attr >> 4) & (v.blink ? 7 : 15));
      if (v.blink && (attr & 0x80) && !blink_on(frame)) fg = bg;
      // `at` can pass 3FFFh when the start address is high, so it is cut to 14 bits before the
      // comparison.
      bool is_cursor = show_cursor && (at & 0x3FFF) == cursor;
      for (uint32_t l = 0; l < scans; ++l) {
        // The font has 8 lines a character; taller rows are blank below them instead of running
        // into the next glyph.
        uint8_t bits = l < 8 ? kFont8x8[ch * 8 + l] : 0;
        if (is_cursor && v.crtc.cursor_covers(l)) bits = 0xFF;
        draw_cell_line(&out.pixels[size_t(row * scans + l) * width + col * 8], bits, false, 8, fg, bg);
      }
    }
  }
  return true;
}

// The character cells of a 6845 text screen in `mem` (size mask + 1, a power of two).
bool text_6845(const Crtc6845& crtc, const uint8_t* mem, uint32_t mask, TextScreen& out) {
  uint32_t cols = crtc.reg(k6845HorizontalDisplayed);
  uint32_t rows = crtc.reg(k6845VerticalDisplayed) & 0x7F;
  // Also protects the division and modulo by `cols` at the end.
  if (cols == 0 || rows == 0) return false;
  out.columns = uint16_t(cols);
  out.rows = uint16_t(rows);
  out.cells.resize(cols * rows);
  uint32_t start = crtc.start_address();
  for (uint32_t i = 0; i < cols * rows; ++i) {
    uint32_t a = ((start + i) * 2) & mask;
    // Character in the low byte, attribute in the high byte: 41h with attribute 07h is stored as
    // 0741h.
    out.cells[i] = uint16_t(mem[a] | mem[(a + 1) & mask] << 8);
  }
  // Position relative to the top left cell, modulo 14 bits: start 3FF0h and cursor 0005h give cell
  // 21. A cursor before the start becomes a large number and fails the range test below.
  uint32_t cursor = (crtc.cursor_address() - start) & 0x3FFF;
  out.cursor_visible = crtc.cursor_enabled() && cursor < cols * rows;
  out.cursor_column = uint16_t(cursor % cols);
  out.cursor_row = uint16_t(std::min<uint32_t>(cursor / cols, 0xFFFF));
  return true;
}

// The CGA and its 32 KB compatibles.
ColourView cga_view(const CgaRegs& r, const VideoRam& ram, DisplayCard card) {
  ColourView v(r.crtc);
  v.mem = ram.bytes;
  v.mask = cga_memory_bytes(card) - 1;
  uint8_t mc = r.mode_control;
  v.video_on = mc & kCgaModeVideoOn;
  v.graphics = mc & kCgaModeGraphics;
  v.blink = mc & kCgaModeBlink;
  if (mc & kCgaMode640) {
    v.bits = 1;
    // In 640-pixel mode a clear pixel stays colour 0, and the colour select's background field
    // colours the set pixels.
    v.pixel_colour[1] = r.colour_select & kCgaColourBackground;
  } else {
    cga_four_colours(mc, r.colour_select, v.pixel_colour);
  }
  if (card == DisplayCard::plantronics && v.graphics && !(mc & kCgaMode640)) {
    v.two_planes = r.plantronics & kPlantronics16Colours;
    // The two-plane mode takes precedence and keeps `bits` at 2, which the width calculation
    // relies on; packed 4-bit pixels apply only without it.
    if (!v.two_planes && (mc & kCgaMode80Columns)) v.bits = 4;
  }
  return v;
}

// The PCjr's gate array or the Tandy's video array over their memory.
ColourView pcjr_view(const PcjrRegs& r, const uint8_t* memory, bool tandy) {
  ColourView v(r.crtc);
  for (int i = 0; i < 16; ++i) v.palette[i] = r.array[kArrayPalette + i];
  v.palette_mask = r.array[kArrayPaletteMask] & 0x0F;
  if (tandy) {
    uint8_t mc = r.mode_control;
    // `memory` is the Tandy's own 32 KB here, but the base of the address space for the PCjr
    // below; the caller must pass the one that matches `tandy`.
    v.mem = memory;
    v.mask = kTandyMemoryBytes - 1;
    v.video_on = mc & kCgaModeVideoOn;
    v.graphics = mc & kCgaModeGraphics;
    v.blink = mc & kCgaModeBlink;
    // Tested first, so the 16-colour bit overrides the 640-pixel bit. Whether the screen is
    // graphics at all still comes from the CGA mode control.
    if (r.array[kArrayModeControl2] & kTandy16Colours) {
      v.bits = 4;
    } else if (mc & kCgaMode640) {
      v.bits = 1;
      v.pixel_colour[1] = r.colour_select & kCgaColourBackground;
    } else {
      cga_four_colours(mc, r.colour_select, v.pixel_colour);
    }
    return v;
  }
  uint8_t mode1 = r.array[kArrayModeControl1], mode2 = r.array[kArrayModeControl2];
  PcjrPages pages = pcjr_pages(r.page);
  v.mem = memory + pages.crt_base;
  // The mask is relative to the CRT page, so the display wraps inside its 16 or 32 KB and never
  // reads the system RAM beyond it.
  v.mask = pages.bytes - 1;
  v.video_on = mode1 & kPcjrVideoOn;
  v.graphics = mode1 & kPcjrGraphics;
  v.blink = mode2 & kPcjrBlink;
  // The 16-colour bit wins over the two-colour bit; with neither set, pixels have 2 bits.
  v.bits = (mode1 & kPcjr16Colours) ? 4 : (mode2 & kPcjrTwoColours) ? 1 : 2;
  return v;
}

}  // namespace

// ---- CGA, PCjr, Tandy ----

bool render_cga(const CgaRegs& r, const VideoRam& ram, DisplayCard card, uint64_t frame, Frame& out) {
  return render_colour(cga_view(r, ram, card), frame, out);
}

bool text_cga(const CgaRegs& r, const VideoRam& ram, DisplayCard card, TextScreen& out) {
  if (r.mode_control & kCgaModeGraphics) return false;
  return text_6845(Crtc6845(const_cast<Crtc6845Regs&>(r.crtc)), ram.bytes, cga_memory_bytes(card) - 1, out);
}

bool render_pcjr(const PcjrRegs& r, const uint8_t* memory, bool tandy, uint64_t frame, Frame& out) {
  return render_colour(pcjr_view(r, memory, tandy), frame, out);
}

bool text_pcjr(const PcjrRegs& r, const uint8_t* memory, bool tandy, TextScreen& out) {
  ColourView v = pcjr_view(r, memory, tandy);
  // Tested on the finished view because the graphics bit sits in a different register on each
  // machine.
  if (v.graphics) return false;
  return text_6845(v.crtc, v.mem, v.mask, out);
}

// ---- MDA, Hercules and InColor ----

namespace {

bool mono_graphics(const MonoRegs& r, DisplayCard card) {
  // The mode bit alone is not enough: the configuration register must allow graphics too, and an
  // MDA stays in text whatever its registers hold.
  return card != DisplayCard::mda && (r.config & kHerculesAllowGraphics) && (r.mode_control & kMonoModeGraphics);
}

// The InColor's colours of the 16 pixel values: the palette when it is enabled, else IRGB.
void incolor_colours(const MonoRegs& r, uint32_t lut[16]) {
  // No display memory is passed, so use this chip for its colour registers only.
  InColorChip chip(const_cast<InColorRegs&>(r.incolor), nullptr);
  for (uint8_t v = 0; v < 16; ++v) {
    // Bits of hidden planes are cleared before the colour is looked up: with planes 0-2 shown,
    // value 0Bh takes the colour of 3.
    uint8_t shown = uint8_t(v & chip.planes_shown());
    lut[v] = chip.palette_enabled() ? ega_colour_rgb(chip.palette(shown)) : kIrgb[shown];
  }
}

}  // namespace

bool render_mono(const MonoRegs& r, const VideoRam& ram, DisplayCard card, uint64_t frame, Frame& out) {
  Crtc6845 crtc(const_cast<Crtc6845Regs&>(r.crtc));
  bool hercules = card != DisplayCard::mda;
  uint32_t cols = crtc.reg(k6845HorizontalDisplayed);
  uint32_t scans = (crtc.reg(k6845MaxScanLine) & 0x1F) + 1u;
  uint32_t rows = crtc.reg(k6845VerticalDisplayed) & 0x7F;
  bool graphics = mono_graphics(r, card);
  // Graphics counts cover two bytes of 1-bit pixels, text cells 9 dots: 45 graphics counts and 80
  // text columns both give 720 pixels.
  uint32_t width = cols * (graphics ? 16 : 9);
  uint32_t height = rows * scans;
  if (!sane(width, height)) return false;
  size_frame(out, width, height);
  if (!(r.mode_control & kMonoModeVideoOn)) return true;
  const uint8_t* mem = ram.bytes;
  uint32_t mask = (hercules ? kHerculesMemoryBytes : kMdaMemoryBytes) - 1;
  // Page 1 is shown only when the configuration allows it and the mode control selects it;
  // otherwise page 0.
  uint32_t page = hercules && (r.config & kHerculesAllowPage1) && (r.mode_control & kMonoModePage1) ? kHerculesPageBytes : 0;
  uint32_t start = crtc.start_address();
  if (graphics) {
    bool incolor = card == DisplayCard::incolor;
    uint32_t lut[16] = {0};
    if (incolor) incolor_colours(r, lut);
    for (uint32_t y = 0; y < height; ++y) {
      uint32_t row = y / scans, scan = y % scans;
      // Four 8 KB banks by row scan. With 45 counts and 4 scans a row, y = 6 on page 0 is row 1,
      // scan 2: 4000h + 90 = 405Ah.
      uint32_t base = page + (scan & 3) * 0x2000 + (start + row * cols) * 2;
      uint32_t* px = &out.pixels[size_t(y) * width];
      for (uint32_t b = 0; b < cols * 2; ++b) {
        uint32_t a = (base + b) & mask;
        if (incolor) {
          // Plane p of the byte is bit p of each of its eight pixel values.
          uint32_t values = planar_pixels(mem + a, kInColorPlaneBytes);
          for (int i = 0; i < 8; ++i) *px++ = lut[values >> (4 * i) & 0x0F];
        } else {
          uint8_t v = mem[a];
          for (int i = 0; i < 8; ++i) *px++ = (v << i & 0x80) ? kBrightWhite : 0;
        }
      }
    }
    return true;
  }
  bool blinking = r.mode_control & kMonoModeBlink;
  uint32_t cursor = crtc.cursor_address();
  bool show_cursor = crtc.cursor_enabled() && cursor_on(frame);
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t col = 0; col < cols; ++col) {
      uint32_t at = start + row * cols + col;
      uint8_t ch = mem[(page + at * 2) & mask];
      uint8_t attr = mem[(page + at * 2 + 1) & mask];
      uint32_t fg = (attr & 0x08) ? kBrightWhite : kNormalGrey;
      uint32_t bg = 0;
      // 77h leaves out the intensity and blink bits, so 70h, 78h, F0h and F8h are all reverse
      // video, and 00h, 08h, 80h and 88h all hide the character.
      if ((attr & 0x77) == 0x70) {  // reverse video
        fg = 0;
        bg = (!blinking && (attr & 0x80)) ? kBrightWhite : kNormalGrey;
      } else if ((attr & 0x77) == 0) {
        fg = 0;  // non-display
      }
      if (blinking && (attr & 0x80) && !blink_on(frame)) fg = bg;
      bool underline = (attr & 0x07) == 0x01;
      bool is_cursor = show_cursor && (at & 0x3FFF) == cursor;
      for (uint32_t l = 0; l < scans; ++l) {
        uint8_t bits = l < 14 ? kFont8x14[ch * 14 + l] : 0;
        // Characters C0h-DFh repeat their eighth dot in the ninth column, so horizontal lines join
        // between cells; elsewhere that column is background.
        bool ninth = ch >= 0xC0 && ch <= 0xDF && (bits & 1);
        if ((underline && l == scans - 1) || (is_cursor && crtc.cursor_covers(l))) {
          // The ninth dot is set as well, so underlines and cursor fill the whole cell width.
          bits = 0xFF;
          ninth = true;
        }
        draw_cell_line(&out.pixels[size_t(row * scans + l) * width + col * 9], bits, ninth, 9, fg, bg);
      }
    }
  }
  return true;
}

bool text_mono(const MonoRegs& r, const VideoRam& ram, DisplayCard card, TextScreen& out) {
  // Uses the same test as render_mono, so a screen drawn as graphics is never reported as text.
  if (mono_graphics(r, card)) return false;
  uint32_t mask = (card != DisplayCard::mda ? kHerculesMemoryBytes : kMdaMemoryBytes) - 1;
  return text_6845(Crtc6845(const_cast<Crtc6845Regs&>(r.crtc)), ram.bytes, mask, out);
}

}  // namespace pc
