// The graphics library of the magazine menus: graphics start from a driver file, mode switch,
// close, screen size, drawing colour, solid fill, bars, lines and 8x8 text, all clipped to
// the screen. It runs on the virtual PC: modes are set through INT 10h, pixels are written
// into video memory (CGA interleaved banks at B800h, EGA planes at A000h through the
// graphics controller), and the driver file is read through DOS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::graphics {

// Driver numbers and the modes the drivers offer.
inline constexpr int16_t kDriverCga = 1;
inline constexpr int16_t kDriverEga = 3;
inline constexpr int16_t kCgaMode320x200Palette0 = 0;
inline constexpr int16_t kCgaMode640x200 = 4;
inline constexpr int16_t kEgaMode640x350 = 1;

// Result codes of graphics operations.
inline constexpr int16_t kResultOk = 0;
inline constexpr int16_t kResultNotInitialised = -1;
inline constexpr int16_t kResultFileNotFound = -3;
inline constexpr int16_t kResultInvalidDriver = -4;
inline constexpr int16_t kResultNoMemory = -5;
inline constexpr int16_t kResultInvalidMode = -10;

// The driver file names, looked for in the driver path.
const char* driver_file_name(int16_t driver);

// ---- driver file format ----
// A driver file describes the modes of one driver:
//   0   8 bytes  "VPCGRDRV"
//   8   1 byte   format version (1)
//   9   1 byte   driver number
//   10  1 byte   mode count n (1-16)
//   11  1 byte   0
//   12  n x 8    mode entries (DriverMode, below)
//   ..  2 bytes  sum of all bytes before it, modulo 65536, little-endian
// Anything else (a shorter or longer file, another magic, version or checksum, a mode entry
// with an unknown layout) is a damaged driver.
inline constexpr char kDriverMagic[8] = {'V', 'P', 'C', 'G', 'R', 'D', 'R', 'V'};
inline constexpr uint8_t kDriverFormatVersion = 1;
inline constexpr uint32_t kDriverHeaderBytes = 12;
inline constexpr uint32_t kDriverModeBytes = 8;
inline constexpr uint32_t kDriverMaxModes = 16;

// How a mode's pixels sit in video memory.
enum class Layout : uint8_t {
  cga_2bit = 1,   // B800h, even lines from 0, odd from 2000h, 80 bytes a line, 4 pixels a byte
  cga_1bit = 2,   // the same banks, 8 pixels a byte
  ega_planar = 3  // A000h, four planes, 80 bytes a line, 8 pixels a byte
};

struct DriverMode {
  uint8_t mode = 0;        // the library's mode number
  uint8_t bios_mode = 0;   // INT 10h AH=00h mode
  uint16_t width = 0;      // pixels
  uint16_t height = 0;     // lines
  uint8_t layout = 0;      // Layout
  uint8_t palette = 0xFF;  // CGA colour palette (INT 10h AH=0Bh BH=01h), FFh = leave as set
};

struct DriverFile {
  uint8_t driver = 0;
  std::vector<DriverMode> modes;
};

// The bytes of a driver file, and the check that reads one back (false when damaged).
std::string encode_driver_file(const DriverFile& file);
bool decode_driver_file(const uint8_t* bytes, size_t size, DriverFile& file);
// The driver files this library ships: CGA.BGI and EGAVGA.BGI.
DriverFile standard_driver(int16_t driver);

// ---- operations ----
// Starts graphics: loads the driver's file from `path` ("" = current directory) and sets
// `mode`. A second start while graphics run closes them first. On failure `driver` is set to
// the (negative) result, graphics stay closed and the screen is left as it was.
void init_graph(int16_t& driver, int16_t& mode, const std::string& path);
int16_t graph_result();  // the result of the last operation
void set_graph_mode(int16_t mode);
void close_graph();      // back to the text mode graphics started from; again does nothing
bool graphics_active();
int16_t get_max_x();
int16_t get_max_y();
void set_color(uint16_t colour);
uint16_t get_color();
void set_fill_style_solid(uint16_t colour);
void bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2);  // both corners included
void line(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void put_pixel(int16_t x, int16_t y, uint16_t colour);
void out_text_xy(int16_t x, int16_t y, const std::string& text);  // code page 437 bytes

}  // namespace pc::graphics
