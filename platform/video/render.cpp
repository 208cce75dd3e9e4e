#include "platform/video/render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bios/fonts.h"
#include "platform/video/render_common.h"

namespace pc {

using namespace render_detail;

uint32_t irgb_rgb(uint8_t n) { return kIrgb[n & 0x0F]; }

uint32_t ega_colour_rgb(uint8_t v) {
  auto level = [v](int primary, int secondary) {
    return uint32_t((v >> primary & 1) * 0xAA + (v >> secondary & 1) * 0x55);
  };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

// ---- EGA, VGA, MCGA, super VGA ----

namespace {

struct EgaVgaGeometry {
  uint32_t width = 0;
  uint32_t height = 0;       // picture lines
  uint32_t scan_lines = 0;   // display lines after double scan
  uint32_t row_height = 1;   // scan lines per character row
  bool every_scan = false;   // row scan replaces address bits: each scan line differs
  uint32_t shift = 0;        // address count -> plane offset
};

EgaVgaGeometry geometry_of(const EgaVgaChips& c) {
  EgaVgaGeometry g;
  bool text = !c.ac.graphics();
  uint32_t chars = c.crtc.display_chars();
  g.scan_lines = c.crtc.display_lines();
  if (c.crtc.double_scan()) g.scan_lines /= 2;
  g.row_height = c.crtc.char_height();
  g.shift = (c.crtc.byte_mode() || c.crtc.doubleword()) ? 0 : 1;
  if (text) {
    g.width = chars * (c.seq.eight_dot_chars() ? 8 : 9);
    g.height = g.scan_lines;
    return g;
  }
  g.width = chars * ((c.vga && c.ac.pixel_double()) ? 4 : 8);
  g.every_scan = c.crtc.cga_rows() || c.crtc.hercules_rows();
  g.height = g.every_scan ? g.scan_lines : (g.scan_lines + g.row_height - 1) / g.row_height;
  return g;
}

// The MCGA's CGA graphics modes take their colours from its CGA mode control and colour
// select registers, as colour numbers that index DAC entries 0-15.
bool mcga_cga_colours(const EgaVgaChips& c, uint32_t lut[16]) {
  uint8_t mode = c.state.cga_mode;
  if (c.card != DisplayCard::mcga || !(mode & kCgaModeGraphics)) return false;
  uint8_t colours[4];
  cga_four_colours(mode, c.state.cga_colour, colours);
  if (mode & kCgaMode640) {
    colours[0] = 0;
    colours[1] = c.state.cga_colour & kCgaColourBackground;
  }
  for (uint8_t v = 0; v < 16; ++v) {
    uint8_t n = (mode & kCgaMode640) ? colours[v & 1] : colours[v & 3];
    lut[v] = c.dac.rgb(uint8_t(n & c.dac.mask()));
  }
  return true;
}

// Colour of each 4-bit attribute value, after the colour plane enable.
void attribute_colours(const EgaVgaChips& c, uint32_t lut[16]) {
  if (mcga_cga_colours(c, lut)) return;
  for (uint8_t v = 0; v < 16; ++v) {
    uint8_t a = uint8_t(v & c.ac.plane_enable());
    if (c.vga) {
      lut[v] = c.dac.rgb(uint8_t(c.ac.dac_index(a) & c.dac.mask()));
      continue;
    }
    uint8_t e = c.ac.palette(a);
    if (c.card == DisplayCard::ega_mono) {
      // Monochrome display: bit 3 video, bit 4 intensity.
      static constexpr uint32_t kLevels[4] = {0x000000, 0xAAAAAA, 0x555555, 0xFFFFFF};
      lut[v] = kLevels[(e >> 3 & 1) | (e >> 3 & 2)];
    } else if (c.misc.negative_vsync()) {
      lut[v] = ega_colour_rgb(e);  // enhanced display, 350-line timing: six colour bits
    } else {
      lut[v] = kIrgb[(e & 7) | (e >> 1 & 8)];  // 200-line timing: IRGB with bit 4 as intensity
    }
  }
}

uint32_t overscan_colour(const EgaVgaChips& c) {
  if (c.vga) return c.dac.rgb(uint8_t(c.ac.overscan() & c.dac.mask()));
  return c.card == DisplayCard::ega_mono ? 0 : ega_colour_rgb(c.ac.overscan());
}

// Display memory address of an address count on a scan line (before the plane wrap).
inline uint32_t display_address(const EgaVgaChips& c, const EgaVgaGeometry& g, uint32_t count, uint32_t scan) {
  uint32_t a = count << g.shift;
  if (g.shift) a |= (count >> (c.crtc.address_wrap_15() ? 15 : 13)) & 1;
  if (c.crtc.cga_rows()) a = (a & ~0x2000u) | (scan & 1) << 13;
  if (c.crtc.hercules_rows()) a = (a & ~0x4000u) | (scan >> 1 & 1) << 14;
  return a;
}

// Plane offset of an address count on a scan line.
inline uint32_t plane_address(const EgaVgaChips& c, const EgaVgaGeometry& g, uint32_t count, uint32_t scan) {
  return display_address(c, g, count, scan) & (c.plane_bytes - 1);
}

constexpr uint8_t kLineCompareBit8 = 0x10;  // CRT controller 07h
constexpr uint8_t kLineCompareBit9 = 0x40;  // CRT controller 09h (VGA)

// Where the picture comes from, line by line. The display line after the line compare value
// starts again at address count 0 with the row scan at 0 (a split screen); the pel panning
// moves each line left by a few pixels, and on the VGA the panning compatibility bit stops
// it below the split. Display lines are counted before double scan, as the CRT controller
// counts them.
struct EgaVgaLayout {
  uint32_t start = 0;            // address count of the top left character
  uint32_t pitch = 0;            // address counts from one character row to the next
  uint32_t line_compare = 0;     // last display line shown from the start address
  uint32_t double_scan = 1;      // display lines per scan line
  uint32_t lines_per_frame_line = 1;
  uint32_t split_y = 0;          // first frame line shown from address 0
  uint32_t pan_above = 0;        // pixels, above the split
  uint32_t pan_below = 0;        // pixels, from the split down
};

// Pixels the picture moves left for a pel panning value: 0-7 with 8-pixel characters;
// 8, 0, 1, ... 7 give 0-8 with 9-dot text cells; 256-colour modes shift in half steps.
uint32_t pan_pixels(const EgaVgaChips& c, uint32_t cell_width) {
  uint32_t p = c.ac.panning();
  if (c.vga && c.ac.pixel_double()) return p >> 1 & 3;
  if (cell_width == 9) return p < 8 ? p + 1 : 0;
  return p & 7;
}

EgaVgaLayout layout_of(const EgaVgaChips& c, const EgaVgaGeometry& g, uint32_t cell_width) {
  EgaVgaLayout l;
  l.start = c.crtc.start_address();
  l.pitch = c.crtc.pitch_counts();
  l.line_compare = c.crtc.reg(kCrtcLineCompare) | uint32_t(c.crtc.reg(kCrtcOverflow) & kLineCompareBit8) << 4;
  if (c.vga) l.line_compare |= uint32_t(c.crtc.reg(kCrtcMaxScanLine) & kLineCompareBit9) << 3;
  l.double_scan = c.crtc.double_scan() ? 2 : 1;
  bool one_row_a_line = c.ac.graphics() && !g.every_scan;
  l.lines_per_frame_line = l.double_scan * (one_row_a_line ? g.row_height : 1);
  l.split_y = std::min(g.height, l.line_compare / l.lines_per_frame_line + 1);
  l.pan_above = pan_pixels(c, cell_width);
  l.pan_below = (c.vga && c.ac.pan_compatible()) ? 0 : l.pan_above;
  return l;
}

// The first character of frame line y and the scan line within its character row.
struct LineSource {
  uint32_t count = 0;
  uint32_t scan = 0;
};

inline LineSource line_source(const EgaVgaLayout& l, const EgaVgaGeometry& g, uint32_t y) {
  uint32_t display_line = y * l.lines_per_frame_line;
  uint32_t base = l.start;
  if (y >= l.split_y) {
    base = 0;
    display_line -= l.line_compare + 1;
  }
  uint32_t scan = display_line / l.double_scan;
  return {base + scan / g.row_height * l.pitch, scan % g.row_height};
}

// Where the lines of a band (lines that share their panning) are drawn, `counts` address
// counts wide: straight into the frame, or with panning one address count wider into a
// band buffer that `commit` moves into place.
class Canvas {
 public:
  Canvas(const EgaVgaLayout& l, const EgaVgaGeometry& g, uint32_t chars, uint32_t pixels_per_count,
         uint32_t band_lines, Frame& out)
      : layout_(l), frame_(out.pixels.data()), width_(g.width), stride_(g.width), counts_(chars) {
    if (l.pan_above == 0 && l.pan_below == 0) return;
    stride_ = g.width + pixels_per_count;
    counts_ = chars + 1;
    band_.assign(size_t(stride_) * band_lines, 0);
  }
  uint32_t counts() const { return counts_; }
  uint32_t stride() const { return stride_; }
  // The first pixel of frame line y, the first line of a band.
  uint32_t* band(uint32_t y) { return band_.empty() ? &frame_[size_t(y) * width_] : band_.data(); }
  // Frame lines first..end-1, drawn at band(first), into the frame.
  void commit(uint32_t first, uint32_t end) {
    if (band_.empty()) return;
    uint32_t pan = first < layout_.split_y ? layout_.pan_above : layout_.pan_below;
    for (uint32_t y = first; y < end; ++y)
      std::memcpy(&frame_[size_t(y) * width_], &band_[size_t(y - first) * stride_ + pan], width_ * sizeof(uint32_t));
  }

 private:
  const EgaVgaLayout& layout_;
  uint32_t* frame_;
  uint32_t width_;
  uint32_t stride_;
  uint32_t counts_;
  std::vector<uint32_t> band_;
};

void render_ega_vga_text(const EgaVgaChips& c, const EgaVgaGeometry& g, const VideoRam& ram,
                         uint64_t frame, Frame& out) {
  const uint8_t* mem = ram.bytes;
  uint32_t lut[16];
  attribute_colours(c, lut);
  uint32_t cell_w = c.seq.eight_dot_chars() ? 8 : 9;
  uint32_t ch_h = g.row_height;
  EgaVgaLayout lay = layout_of(c, g, cell_w);
  Canvas canvas(lay, g, c.crtc.display_chars(), cell_w, ch_h, out);
  uint32_t cursor = c.crtc.cursor_address();
  bool show_cursor = !c.crtc.cursor_off() && cursor_on(frame);
  uint32_t font_a = c.seq.font_offset_a(), font_b = c.seq.font_offset_b();
  uint32_t pmask = c.plane_bytes - 1;
  // The MCGA blinks by its CGA mode control register, the others by the attribute controller.
  bool blinking = c.card == DisplayCard::mcga ? (c.state.cga_mode & kCgaModeBlink) != 0 : c.ac.blink();
  bool line_graphics = c.ac.line_graphics();
  uint32_t underline_line = c.crtc.underline_line();
  uint32_t cursor_first = c.crtc.cursor_start(), cursor_last = c.crtc.cursor_end();
  const uint8_t* glyph = &mem[2];
  // A band: the frame lines of one character row on one side of the split.
  for (uint32_t y = 0; y < g.height;) {
    LineSource src = line_source(lay, g, y);
    uint32_t end = std::min(y + ch_h - src.scan, y < lay.split_y ? lay.split_y : g.height);
    uint32_t* band = canvas.band(y);
    for (uint32_t col = 0; col < canvas.counts(); ++col) {
      uint32_t count = src.count + col;
      uint32_t a = plane_address(c, g, count, 0);
      uint8_t ch = mem[a * 4];
      uint8_t attr = mem[a * 4 + 1];
      uint8_t fgi = attr & 0x0F, bgi = uint8_t(attr >> 4);
      if (blinking) {
        bgi &= 7;
        if ((attr & 0x80) && !blink_on(frame)) fgi = bgi;
      }
      uint32_t fg = lut[fgi], bg = lut[bgi];
      uint32_t font = (font_a != font_b && (attr & 0x08)) ? font_a : font_b;
      bool underline = (attr & 0x77) == 0x01;
      bool is_cursor = show_cursor && (count & 0xFFFF) == cursor;
      bool repeat_ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF;
      uint32_t glyph_at = font + ch * 32u;
      uint32_t* px = band + col * cell_w;
      for (uint32_t l = src.scan, line = y; line < end; ++l, ++line, px += canvas.stride()) {
        uint8_t bits = glyph[((glyph_at + l) & pmask) * 4];
        bool ninth = repeat_ninth && (bits & 1);
        if ((underline && l == underline_line) || (is_cursor && l >= cursor_first && l <= cursor_last)) {
          bits = 0xFF;
          ninth = true;
        }
        draw_cell_line(px, bits, ninth, cell_w, fg, bg);
      }
    }
    canvas.commit(y, end);
    y = end;
  }
}

void render_ega_vga_graphics(const EgaVgaChips& c, const EgaVgaGeometry& g, const VideoRam& ram, Frame& out) {
  const uint8_t* mem = ram.bytes;
  bool mode256 = c.vga && c.ac.pixel_double();
  bool interleave = c.gc.shift_interleave();
  // EGA graphics over chained plane pairs (the 64 KB card's 640x350 modes): each address
  // shows the byte the CPU wrote there, from plane 0 or 1 by address bit 0 as colour bit 0
  // and from plane 2 or 3 as colour bit 2.
  bool chained_pairs = !c.vga && c.gc.chain_odd_even() && !interleave;
  uint32_t lut16[16];
  uint32_t lut256[256];
  if (mode256) {
    for (int i = 0; i < 256; ++i) lut256[i] = c.dac.rgb(uint8_t(i & c.dac.mask()));
  } else {
    attribute_colours(c, lut16);
  }
  // Two pixels at a time: a byte of two 4-bit values, the left pixel in the low nibble.
  uint32_t pairs[256][2];
  for (int i = 0; i < 256; ++i) {
    pairs[i][0] = lut16[i & 0x0F];
    pairs[i][1] = lut16[i >> 4];
  }
  EgaVgaLayout lay = layout_of(c, g, 8);
  Canvas canvas(lay, g, c.crtc.display_chars(), mode256 ? 4 : 8, 1, out);
  uint32_t cols = canvas.counts();
  uint32_t pmask = c.plane_bytes - 1;
  // One frame line from the address count of its first character.
  auto draw_line = [&](uint32_t* px, uint32_t count, uint32_t scan) {
    uint32_t first = plane_address(c, g, count, scan);
    if (chained_pairs) {
      for (uint32_t col = 0; col < cols; ++col, ++count) {
        uint32_t a = display_address(c, g, count, scan);
        const uint8_t* p = &mem[odd_even_plane_offset(a, c.plane_bytes) * 4 + (a & 1)];
        uint32_t v = kPlaneSpread.value[p[0]] | kPlaneSpread.value[p[2]] << 2;
        for (int i = 0; i < 8; ++i) *px++ = lut16[v >> (4 * i) & 0x0F];
      }
      return;
    }
    if (g.shift == 0 && !g.every_scan && first + cols <= pmask + 1) {
      // Consecutive plane offsets without a wrap: read the row straight.
      const uint8_t* p = &mem[first * 4];
      if (mode256) {
        for (uint32_t i = 0; i < cols * 4; ++i) px[i] = lut256[p[i]];
      } else if (!interleave) {
        for (uint32_t col = 0; col < cols; ++col, p += 4, px += 8) {
          uint32_t v = planar_pixels(p);
          for (int i = 0; i < 4; ++i) std::memcpy(px + 2 * i, pairs[v >> (8 * i) & 0xFF], sizeof pairs[0]);
        }
      }
      if (mode256 || !interleave) return;
    }
    for (uint32_t col = 0; col < cols; ++col, ++count) {
      const uint8_t* p = &mem[plane_address(c, g, count, scan) * 4];
      if (mode256) {
        for (int i = 0; i < 4; ++i) *px++ = lut256[p[i]];
      } else if (interleave) {
        for (int half = 0; half < 2; ++half) {
          uint8_t lo = p[half], hi = p[half + 2];
          for (int i = 0; i < 4; ++i) {
            int s = 6 - 2 * i;
            *px++ = lut16[(lo >> s & 3) | (hi >> s & 3) << 2];
          }
        }
      } else {
        uint32_t v = planar_pixels(p);
        for (int i = 0; i < 8; ++i) *px++ = lut16[v >> (4 * i) & 0x0F];
      }
    }
  };
  for (uint32_t y = 0; y < g.height; ++y) {
    LineSource src = line_source(lay, g, y);
    draw_line(canvas.band(y), src.count, src.scan);
    canvas.commit(y, y + 1);
  }
}

}  // namespace

namespace {

// The scan lines a frame of the display has, by the sync polarities the card drives it with
// (miscellaneous output bits 6-7): a VGA display 400, 350 or 480; an enhanced EGA display
// 350 in its 350-line timing, else 200; a monochrome display 350. 0 when they name none.
uint32_t raster_lines(const EgaVgaChips& c) {
  static constexpr uint32_t kVgaRaster[4] = {0, 400, 350, 480};
  if (c.vga) return kVgaRaster[c.misc.read() >> 6];
  if (c.card == DisplayCard::ega_mono) return 350;
  return c.misc.negative_vsync() ? 350 : 200;
}

// Frame lines of the whole raster: a picture of fewer display lines than the raster (the
// 43 rows of 8 lines of an EGA in 350-line timing) is followed by the border, as the display
// shows it.
uint32_t padded_height(const EgaVgaChips& c, const EgaVgaGeometry& g) {
  uint32_t per_frame_line = c.crtc.double_scan() ? 2 : 1;
  if (c.ac.graphics() && !g.every_scan) per_frame_line *= g.row_height;
  uint32_t raster = raster_lines(c);
  if (raster % per_frame_line != 0 || raster / per_frame_line <= g.height || raster / per_frame_line > kMaxHeight)
    return g.height;
  return raster / per_frame_line;
}

}  // namespace

bool render_ega_vga(const EgaVgaChips& c, const VideoRam& ram, uint64_t frame, Frame& out) {
  EgaVgaGeometry g = geometry_of(c);
  if (!sane(g.width, g.height)) return false;
  uint32_t height = padded_height(c, g);
  if (out.width != g.width || out.height != height) size_frame(out, g.width, height);
  if (!c.ac.palette_source() || c.seq.screen_off()) {
    std::fill(out.pixels.begin(), out.pixels.end(), c.seq.screen_off() ? 0 : overscan_colour(c));
    return true;
  }
  if (!display_keeps_sync(c, vga_timing(c))) {
    std::fill(out.pixels.begin(), out.pixels.end(), 0);  // out of the display's range: dark
    return true;
  }
  if (c.ac.graphics()) render_ega_vga_graphics(c, g, ram, out);
  else render_ega_vga_text(c, g, ram, frame, out);
  std::fill(out.pixels.begin() + ptrdiff_t(size_t(g.width) * g.height), out.pixels.end(), overscan_colour(c));
  return true;
}

bool text_ega_vga(const EgaVgaChips& c, const VideoRam& ram, TextScreen& out) {
  if (c.ac.graphics()) return false;
  EgaVgaGeometry g = geometry_of(c);
  uint32_t cols = c.crtc.display_chars();
  uint32_t rows = g.height / g.row_height;
  if (!sane(g.width, g.height) || rows == 0) return false;
  uint32_t pitch = c.crtc.pitch_counts();
  uint32_t start = c.crtc.start_address();
  out.columns = uint16_t(cols);
  out.rows = uint16_t(rows);
  out.cells.resize(cols * rows);
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      uint32_t a = plane_address(c, g, start + row * pitch + col, 0);
      out.cells[row * cols + col] = uint16_t(ram.bytes[a * 4] | ram.bytes[a * 4 + 1] << 8);
    }
  uint32_t cursor = c.crtc.cursor_address();
  uint32_t rel = (cursor - start) & 0xFFFF;
  out.cursor_visible = false;
  if (pitch && rel / pitch < rows && rel % pitch < cols) {
    out.cursor_row = uint16_t(rel / pitch);
    out.cursor_column = uint16_t(rel % pitch);
    out.cursor_visible = !c.crtc.cursor_off() && c.crtc.cursor_start() <= c.crtc.cursor_end();
  }
  return true;
}

}  // namespace pc
