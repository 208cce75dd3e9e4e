// The display of the player: the VGA/MCGA check, mode 13h and the start-up video state,
// the palettes in memory and the DAC loads, the two 320x200 bitmaps with their row table,
// and the set-up of the DOS memory blocks at start.
#pragma once
#include <cstdint>

#include "player/cycling.h"

namespace play {

// One palette colour in memory: blue, green, red (8 bits each), then a zero byte. Read as
// one 32-bit little-endian value it is red * 65536 + green * 256 + blue.
struct PaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t zero = 0;
};
static_assert(sizeof(PaletteEntry) == 4);

inline constexpr int kColourCount = 256;
inline constexpr uint8_t kDefaultFillColour = 15;

// DisplayFlags: 0 without a usable adapter; bit 4 is the one the program tests.
inline constexpr uint16_t kDisplayMcga = 0x14;
inline constexpr uint16_t kDisplayVga = 0x3C;
inline constexpr uint16_t kDisplayUsable = 0x10;

inline constexpr uint16_t kScreenSegment = 0xA000;
inline constexpr uint16_t kScreenWidth = 320;
inline constexpr uint16_t kScreenHeight = 200;
inline constexpr uint16_t kFrameBytes = 64000;
inline constexpr uint16_t kBitmapKindBytePixels = 2;  // one byte per pixel

// A drawable surface. The address of row r in plane p is plane_segments[p] as segment and
// entry r of the row table as offset.
struct BitmapDescriptor {
  uint16_t kind = 0;
  uint16_t bytes_per_row = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t planes = 0;
  uint16_t row_offsets = 0;          // near reference to the row table
  uint16_t plane_segments[4] = {};
  uint16_t frame_segments[4] = {};   // the whole-frame fill and copy take entry 0
};

struct ScreenSize {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t frame_bytes = 0;          // width * height = 64000
};

struct SavedVideoState {
  uint8_t mode = 0;                  // the BIOS video mode at start
  uint8_t equipment = 0;             // the BIOS equipment byte 0040:0010 at start
};

// The 65520-byte DOS blocks taken at start: block 0 is the off-screen bitmap, the others
// hold the animation pages.
inline constexpr int kMaxBlocks = 10;
inline constexpr uint16_t kBlockBytes = 65520;
struct DosBlocks {
  uint16_t segments[kMaxBlocks] = {};
  uint16_t count = 0;
};

struct DisplayState {
  PaletteEntry working_palette[kColourCount];
  PaletteEntry black_palette[kColourCount];
  uint16_t display_flags = 0;
  SavedVideoState saved_video;
  uint8_t video_restored = 0;        // the start-up video state has been put back
  BitmapDescriptor screen_bitmap;
  BitmapDescriptor offscreen_bitmap;
  uint16_t row_offset_table[kScreenHeight] = {};
  DosBlocks blocks;
  uint16_t screen_segment = 0;
  ScreenSize screen_size;
};

void detect_vga_mcga();
void save_video_state();
void set_mode_13h();
void restore_video_state();
// Loads all 256 DAC registers from the table, starting inside a vertical retrace.
void write_dac_palette(const PaletteEntry* table);
void set_palette(const PaletteEntry* table);
// Loads the DAC registers first..last from 4-byte entries already in 6-bit form (byte 2
// red, byte 1 green, byte 0 blue); waits for a retrace unless the frame clock runs.
void set_dac_range(const uint32_t* table, uint8_t first, uint8_t last);
void copy_working_palette(PaletteEntry* destination);
void clear_cycle_ranges(CycleRange* table);
// Calibration, the DOS blocks and the bitmaps; "Out of Memory" with fewer than two blocks.
void init_buffers();

}  // namespace play
