/*
 * Draws pixels, bars, lines and text on the emulated PC by setting modes through INT 10h and
 * writing bytes into video memory. init_graph reads and checks a driver file, copies its mode
 * table into the per-machine state and makes one entry current; set_graph_mode later picks from
 * the same table. The drawing calls clip to the current mode and reach memory through span or plot
 * and then write_masked, between begin_drawing and end_drawing, which set up and restore the EGA
 * registers. They do nothing before a successful init_graph or after close_graph.
 */
#include "platform/runtime/graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/bios/fonts.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/console.h"
#include "platform/video/graphics_controller.h"
#include "platform/video/ports.h"
#include "platform/video/sequencer.h"

namespace pc::graphics {

namespace {

constexpr uint16_t kCgaSegment = 0xB800;
constexpr uint16_t kCgaOddBank = 0x2000;
constexpr uint16_t kEgaSegment = 0xA000;
constexpr uint16_t kBytesPerLine = 80;


// 12 + 16 * 8 + 2 = 142 bytes, the last two being the checksum.
constexpr uint32_t kDriverMaxFileBytes = kDriverHeaderBytes + kDriverMaxModes * kDriverModeBytes + 2;

// The library's state, kept in the machine record.
struct GraphicsState {
  // Set at the very end of a successful init_graph and cleared at the start of the next one, so a
  // start that fails leaves it false.
  bool active = false;
  int16_t result = kResultOk;
  uint8_t driver = 0;
  uint8_t text_mode = 3;           // the BIOS mode graphics started from
  // Only the first mode_count entries count; those behind them may remain from an earlier driver.
  DriverMode modes[kDriverMaxModes] = {};
  uint8_t mode_count = 0;
  DriverMode mode = {};            // the mode on the screen
  uint16_t colour = 0;
  uint16_t fill_colour = 0;
};

GraphicsState& state() { return machine().record<GraphicsState>("runtime.graphics"); }

// Each value is also a bit mask (1, 11 and 1111 in binary), so callers AND a colour with it:
// colour 6 becomes 2 in a four-colour mode.
uint16_t max_colour(const DriverMode& mode) {
  switch (Layout(mode.layout)) {
    case Layout::cga_2bit: return 3;
    case Layout::cga_1bit: return 1;
    case Layout::ega_planar: return 15;
  }
  return 0;
}

bool known_layout(uint8_t layout) {
  return layout == uint8_t(Layout::cga_2bit) || layout == uint8_t(Layout::cga_1bit) ||
         layout == uint8_t(Layout::ega_planar);
}

void set_gc(uint8_t index, uint8_t value) {
  out8(kGcIndexPort, index);
  out8(kGcDataPort, value);
}

uint16_t cga_offset(int x, int y, int pixels_per_byte) {
  return uint16_t((y >> 1) * kBytesPerLine + (y & 1) * kCgaOddBank + x / pixels_per_byte);
}

// Sets the bits of `mask` in one byte of video memory to `colour`. CGA bytes are read and
// written back; EGA bytes go through the latches with set/reset and the bit mask.
void write_masked(const GraphicsState& s, int x_byte_pixel, int y, uint8_t mask, uint16_t colour) {
  // Nothing is clipped here, so the caller must pass a pixel on the screen. Any pixel of the byte
  // will do for x_byte_pixel, because the division drops the remainder.
  switch (Layout(s.mode.layout)) {
    case Layout::cga_1bit: {
      uint16_t offset = cga_offset(x_byte_pixel, y, 8);
      uint8_t bits = (colour & 1) ? 0xFF : 0x00;
      uint8_t old = peek8(kCgaSegment, offset);
      poke8(kCgaSegment, offset, uint8_t((old & ~mask) | (bits & mask)));
      break;
    }
    case Layout::cga_2bit: {
      uint16_t offset = cga_offset(x_byte_pixel, y, 4);
      // 55h has a 1 in each of the four pixel places, so the product repeats the colour: colour 2
      // gives AAh, and a mask of C0h keeps 80h, the leftmost pixel.
      uint8_t bits = uint8_t((colour & 3) * 0x55);
      uint8_t old = peek8(kCgaSegment, offset);
      poke8(kCgaSegment, offset, uint8_t((old & ~mask) | (bits & mask)));
      break;
    }
    case Layout::ega_planar: {
      uint16_t offset = uint16_t(y * kBytesPerLine + x_byte_pixel / 8);
      // Bits outside the mask are written back from the latches, so the read must come before the
      // write. Without it the neighbouring pixels would take bits from whichever byte was read
      // last.
      set_gc(kGcBitMask, mask);
      (void)peek8(kEgaSegment, offset);  // load the latches
      // Set/reset is enabled for all four planes, so the value written is ignored and each plane
      // takes its own bit of the colour.
      poke8(kEgaSegment, offset, 0xFF);
      break;
    }
  }
}

// Prepares the EGA graphics controller for set/reset writes in `colour`, and puts it back.
void begin_drawing(const GraphicsState& s, uint16_t colour) {
  if (Layout(s.mode.layout) != Layout::ega_planar) return;
  // All four planes must be open, because the zero bits of a colour have to clear their planes as
  // well.
  out8(kSeqIndexPort, kSeqMapMask);
  out8(kSeqDataPort, 0x0F);
  // Set/reset works this way in write mode 0; a data rotate of 0 also selects plain replacement
  // instead of AND, OR or XOR with the latches.
  set_gc(kGcMode, 0);
  set_gc(kGcDataRotate, 0);
  set_gc(kGcSetReset, uint8_t(colour & 0x0F));
  set_gc(kGcEnableSetReset, 0x0F);
}

// Later plain CPU writes would otherwise still store the drawing colour through the last pixel
// mask.
void end_drawing(const GraphicsState& s) {
  if (Layout(s.mode.layout) != Layout::ega_planar) return;
  set_gc(kGcEnableSetReset, 0);
  set_gc(kGcBitMask, 0xFF);
}

int pixels_per_byte(const GraphicsState& s) { return Layout(s.mode.layout) == Layout::cga_2bit ? 4 : 8; }

// The leftmost pixel sits in the highest bits. For x 5 this gives C0h >> 2 = 30h at two bits a
// pixel and 80h >> 5 = 04h at one.
uint8_t pixel_mask(const GraphicsState& s, int x) {
  if (Layout(s.mode.layout) == Layout::cga_2bit) return uint8_t(0xC0 >> ((x & 3) * 2));
  return uint8_t(0x80 >> (x & 7));
}

bool inside(const GraphicsState& s, int x, int y) { return x >= 0 && y >= 0 && x < s.mode.width && y < s.mode.height; }

// Clips pixel by pixel, so line and out_text_xy may pass coordinates off the screen.
void plot(const GraphicsState& s, int x, int y, uint16_t colour) {
  if (inside(s, x, y)) write_masked(s, x, y, pixel_mask(s, x), colour);
}

// One horizontal run from x1 to x2 (both included, already clipped) on line y.
void span(const GraphicsState& s, int x1, int x2, int y, uint16_t colour) {
  // Gathers the pixels that share a byte into one mask, so each byte is written once. At 8 pixels
  // a byte, x 4 to 11 becomes mask 0Fh in the first byte and F0h in the second.
  int per_byte = pixels_per_byte(s);
  int x = x1;
  while (x <= x2) {
    int byte_start = x - x % per_byte;
    int byte_end = std::min(x2, byte_start + per_byte - 1);
    uint8_t mask = 0;
    for (int px = x; px <= byte_end; ++px) mask = uint8_t(mask | pixel_mask(s, px));
    write_masked(s, x, y, mask, colour);
    x = byte_end + 1;
  }
}

// Returns a pointer into s.modes, or null. If a file lists the same number twice, the first entry
// wins.
const DriverMode* find_mode(const GraphicsState& s, int16_t mode) {
  for (uint8_t i = 0; i < s.mode_count && i < kDriverMaxModes; ++i)
    if (s.modes[i].mode == mode) return &s.modes[i];
  return nullptr;
}

void bios_set_mode(uint8_t bios_mode) {
  Regs r;
  r.ax = bios_mode;
  intr(0x10, r);
}

// The palette calls follow the mode set because setting a mode loads the default colours. Both
// drawing colours restart at the highest of the new mode, whatever was chosen before.
void enter_mode(GraphicsState& s, const DriverMode& mode) {
  bios_set_mode(mode.bios_mode);
  if (mode.palette != 0xFF) {
    Regs r;
    r.ax = 0x0B00;
    r.bx = uint16_t(0x0100 | mode.palette);  // colour palette
    intr(0x10, r);
    r = Regs{};
    r.ax = 0x0B00;
    r.bx = 0x0000;  // background black
    intr(0x10, r);
  }
  s.mode = mode;
  s.colour = max_colour(mode);
  s.fill_colour = max_colour(mode);
}

uint8_t current_bios_mode() {
  Regs r;
  r.ax = 0x0F00;
  intr(0x10, r);
  // Bit 7 can report that memory was not cleared at the mode set; it is not part of the mode
  // number.
  return uint8_t(r.al() & 0x7F);
}

// Reads a driver file through DOS into `out`: at most one byte more than a driver holds,
// so that a longer file shows as damaged.
int16_t read_driver_file(const std::string& name, std::vector<uint8_t>& out) {
  console::ByteFile file;
  if (console::open_bytes(file, name.c_str()) != 0) return kResultFileNotFound;
  out.resize(kDriverMaxFileBytes + 1);
  uint32_t count = 0;
  int error = console::read_bytes(file, out.data(), uint32_t(out.size()), count);
  // Closed before the error is looked at, so a failed read does not leave the file open.
  console::close_bytes(file);
  if (error != 0) return kResultInvalidDriver;
  out.resize(std::min<size_t>(count, out.size()));
  return kResultOk;
}

}  // namespace

const char* driver_file_name(int16_t driver) {
  switch (driver) {
    case kDriverCga: return "CGA.BGI";
    case kDriverEga: return "EGAVGA.BGI";
  }
  return nullptr;
}

// The mode count is stored in one byte and not checked here: 17 modes still give bytes, but
// decode_driver_file refuses them.
std::string encode_driver_file(const DriverFile& file) {
  std::string bytes(kDriverMagic, sizeof kDriverMagic);
  bytes += char(kDriverFormatVersion);
  bytes += char(file.driver);
  bytes += char(file.modes.size());
  bytes += char(0);
  for (const DriverMode& m : file.modes) {
    bytes += char(m.mode);
    bytes += char(m.bios_mode);
    bytes += char(m.width & 0xFF);
    bytes += char(m.width >> 8);
    bytes += char(m.height & 0xFF);
    bytes += char(m.height >> 8);
    bytes += char(m.layout);
    bytes += char(m.palette);
  }
  uint16_t sum = 0;
  // The cast matters where char is signed: C8h would otherwise add -56 instead of 200.
  for (char c : bytes) sum = uint16_t(sum + uint8_t(c));
  bytes += char(sum & 0xFF);
  bytes += char(sum >> 8);
  return bytes;
}

bool decode_driver_file(const uint8_t* bytes, size_t size, DriverFile& file) {
  // At least 14 bytes, so the fixed header reads below stay inside the buffer. The count is then
  // checked before it is used to work out the exact size.
  if (size < kDriverHeaderBytes + 2) return false;
  if (std::memcmp(bytes, kDriverMagic, sizeof kDriverMagic) != 0) return false;
  if (bytes[8] != kDriverFormatVersion || bytes[11] != 0) return false;
  uint32_t count = bytes[10];
  if (count == 0 || count > kDriverMaxModes) return false;
  if (size != kDriverHeaderBytes + count * kDriverModeBytes + 2) return false;
  uint16_t sum = 0;
  for (size_t i = 0; i + 2 < size; ++i) sum = uint16_t(sum + bytes[i]);
  if (sum != uint16_t(bytes[size - 2] | bytes[size - 1] << 8)) return false;
  // From here on `file` is changed, so after a false result its contents must not be used.
  file.driver = bytes[9];
  file.modes.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + kDriverHeaderBytes + i * kDriverModeBytes;
    DriverMode m;
    m.mode = e[0];
    m.bios_mode = e[1];
    m.width = uint16_t(e[2] | e[3] << 8);
    m.height = uint16_t(e[4] | e[5] << 8);
    m.layout = e[6];
    m.palette = e[7];
    if (!known_layout(m.layout) || m.width == 0 || m.height == 0) return false;
    // The layouts hold 80-byte lines in at most 64 KB of video memory.
    int per_byte = m.layout == uint8_t(Layout::cga_2bit) ? 4 : 8;
    if (m.width > kBytesPerLine * per_byte) return false;
    // 200 CGA lines put 100 in each bank, 8000 of its 8192 bytes; 800 planar lines take 64000 of
    // the 65536 bytes in a segment.
    if (m.layout == uint8_t(Layout::ega_planar) ? m.height > 800 : m.height > 200) return false;
    file.modes.push_back(m);
  }
  return true;
}

// An unknown number gives a file without modes, which would not decode once encoded.
DriverFile standard_driver(int16_t driver) {
  DriverFile file;
  file.driver = uint8_t(driver);
  if (driver == kDriverCga) {
    file.modes.push_back({uint8_t(kCgaMode320x200Palette0), 0x04, 320, 200, uint8_t(Layout::cga_2bit), 0});
    file.modes.push_back({uint8_t(kCgaMode640x200), 0x06, 640, 200, uint8_t(Layout::cga_1bit), 0xFF});
  } else if (driver == kDriverEga) {
    file.modes.push_back({uint8_t(kEgaMode640x350), 0x10, 640, 350, uint8_t(Layout::ega_planar), 0xFF});
  }
  return file;
}

void init_graph(int16_t& driver, int16_t& mode, const std::string& path) {
  GraphicsState& s = state();
  // A second start while graphics run starts afresh, straight into the new mode; the text
  // mode to go back to stays the one of the first start.
  bool restart = s.active;
  s.active = false;
  // `driver` is overwritten with the code, so a caller must set it again before another try.
  // `mode` is left alone.
  auto fail = [&](int16_t code) {
    s.result = code;
    driver = code;
  };
  const char* file_name = driver_file_name(driver);
  if (!file_name) return fail(kResultInvalidDriver);
  std::string name = path;
  // "C:\MENU" needs a backslash before the file name. "" and "C:" must not get one, or the current
  // directory would turn into the root.
  if (!name.empty() && name.back() != '\\' && name.back() != ':') name += '\\';
  name += file_name;
  std::vector<uint8_t> bytes;
  int16_t read = read_driver_file(name, bytes);
  if (read != kResultOk) return fail(read);
  DriverFile file;
  // The number inside the file must match too: an intact EGA file stored as CGA.BGI is refused.
  if (!decode_driver_file(bytes.data(), bytes.size(), file) || file.driver != driver)
    return fail(kResultInvalidDriver);
  s.mode_count = uint8_t(file.modes.size());
  for (size_t i = 0; i < file.modes.size(); ++i) s.modes[i] = file.modes[i];
  s.driver = uint8_t(driver);
  const DriverMode* m = find_mode(s, mode);
  if (!m) {
    s.mode_count = 0;
    return fail(kResultInvalidMode);
  }
  // Must be asked before enter_mode changes the mode. On a restart the BIOS would report the
  // graphics mode instead of the text mode.
  if (!restart) s.text_mode = current_bios_mode();
  DriverMode chosen = *m;
  enter_mode(s, chosen);
  s.active = true;
  s.result = kResultOk;
}

int16_t graph_result() { return state().result; }

// An unknown mode only sets the result; screen and colours stay. A known one resets both colours,
// even if it is the current mode.
void set_graph_mode(int16_t mode) {
  GraphicsState& s = state();
  if (!s.active) {
    s.result = kResultNotInitialised;
    return;
  }
  const DriverMode* m = find_mode(s, mode);
  if (!m) {
    s.result = kResultInvalidMode;
    return;
  }
  DriverMode chosen = *m;
  enter_mode(s, chosen);
  s.result = kResultOk;
}

void close_graph() {
  GraphicsState& s = state();
  if (!s.active) return;
  s.active = false;
  bios_set_mode(s.text_mode);
}

bool graphics_active() { return state().active; }

int16_t get_max_x() {
  const GraphicsState& s = state();
  return s.active ? int16_t(s.mode.width - 1) : 0;
}

int16_t get_max_y() {
  const GraphicsState& s = state();
  return s.active ? int16_t(s.mode.height - 1) : 0;
}

// The value is masked and not limited: 4 in a four-colour mode becomes 0. A colour set while
// graphics are closed is kept whole, but the next start replaces it.
void set_color(uint16_t colour) {
  GraphicsState& s = state();
  s.colour = s.active ? uint16_t(colour & max_colour(s.mode)) : colour;
}

uint16_t get_color() { return state().colour; }

void set_fill_style_solid(uint16_t colour) {
  GraphicsState& s = state();
  s.fill_colour = s.active ? uint16_t(colour & max_colour(s.mode)) : colour;
}

void bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const GraphicsState& s = state();
  if (!s.active) return;
  // Corners may come in any order. On 640x200, (630,195)-(700,260) becomes 630 to 639 by 195 to
  // 199; a bar wholly outside ends up with left > right or top > bottom.
  int left = std::max<int>(0, std::min(x1, x2));
  int right = std::min<int>(s.mode.width - 1, std::max(x1, x2));
  int top = std::max<int>(0, std::min(y1, y2));
  int bottom = std::min<int>(s.mode.height - 1, std::max(y1, y2));
  if (left > right || top > bottom) return;
  begin_drawing(s, s.fill_colour);
  for (int y = top; y <= bottom; ++y) span(s, left, right, y, s.fill_colour);
  end_drawing(s);
}

void line(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const GraphicsState& s = state();
  if (!s.active) return;
  // Wholly outside the screen: nothing to draw.
  if (std::max(x1, x2) < 0 || std::max(y1, y2) < 0 || std::min<int>(x1, x2) >= s.mode.width ||
      std::min<int>(y1, y2) >= s.mode.height)
    return;
  begin_drawing(s, s.colour);
  int x = x1, y = y1;
  // Bresenham's method, with dy held negative so that one error term serves both axes. From (0,0)
  // to (2,1), err starts at 1 and the pixels are (0,0), (1,1) and (2,1). Points off the screen are
  // walked too and dropped by plot, so clipping does not change the slope.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(s, x, y, s.colour);
    if (x == x2 && y == y2) break;
    // Taken once, before err changes, so that both tests see the same value and a step can move
    // diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  end_drawing(s);
}

void put_pixel(int16_t x, int16_t y, uint16_t colour) {
  const GraphicsState& s = state();
  if (!s.active) return;
  uint16_t c = uint16_t(colour & max_colour(s.mode));
  begin_drawing(s, c);
  plot(s, x, y, c);
  end_drawing(s);
}

void out_text_xy(int16_t x, int16_t y, const std::string& text) {
  const GraphicsState& s = state();
  if (!s.active) return;
  begin_drawing(s, s.colour);
  for (size_t i = 0; i < text.size(); ++i) {
    // Eight bytes a character, one for each row. The cast keeps codes from 80h up from becoming
    // negative indexes.
    const uint8_t* glyph = &kFont8x8[uint8_t(text[i]) * 8];
    int cx = x + int(i) * 8;
    // cx only grows, so nothing further can show. Characters left of the screen are passed over,
    // since later ones may reach it. Clear glyph bits are not drawn, so the background stays.
    if (cx >= s.mode.width) break;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col)) plot(s, cx + col, y + row, s.colour);
  }
  end_drawing(s);
}

}  // namespace pc::graphics
