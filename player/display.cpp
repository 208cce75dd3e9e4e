/*
 * Drives a VGA or MCGA through BIOS interrupt 10h and the DAC ports, keeping its results in the
 * display part of player_data(). The start-up mode and equipment byte must be saved before mode
 * 13h is set, or the restore would bring back mode 13h. Palette loads write straight to the DAC
 * with interrupts off. The buffer set-up takes DOS blocks until one is refused or the table is
 * full, then describes the screen and block 0 with one shared row table.
 */
#include "player/display.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "player/failures.h"
#include "player/frame_clock.h"
#include "player/memory.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kEquipmentByte = 0x0010;
constexpr uint8_t kEquipmentVideoMask = 0xCF;
constexpr uint8_t kEquipmentColour80 = 0x20;
constexpr uint8_t kDisplayCombinationAnswer = 0x1A;
constexpr uint8_t kDccMcgaColour = 0x0B;
constexpr uint8_t kDccMcgaMono = 0x0C;
constexpr uint8_t kDccVgaMono = 0x07;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

uint8_t equipment_byte() { return pc::peek8(kBiosDataSegment, kEquipmentByte); }
void set_equipment_byte(uint8_t value) { pc::poke8(kBiosDataSegment, kEquipmentByte, value); }
void set_colour_equipment() {
  // Bits 4 and 5 hold the start-up display type: the mask clears them and 20h selects 80-column
  // colour, so 7Dh becomes 6Dh.
  set_equipment_byte(uint8_t((equipment_byte() & kEquipmentVideoMask) | kEquipmentColour80));
}

void set_bitmap_segments(BitmapDescriptor& bitmap, uint16_t segment) {
  for (int p = 0; p < 4; ++p) bitmap.plane_segments[p] = bitmap.frame_segments[p] = segment;
}

}  // namespace

void detect_vga_mcga() {
  bool mcga = false, vga = false;
  const uint8_t kept = equipment_byte();
  // A monochrome start-up mode must not hide the colour adapter.
  set_colour_equipment();
  pc::Regs r;
  r.ax = 0x1A00;
  pc::intr(0x10, r);
  // A BIOS that knows this call answers 1Ah in AL; otherwise BL is not looked at and display_flags
  // ends as 0.
  if (r.al() == kDisplayCombinationAnswer) {
    mcga = r.bl() == kDccMcgaColour || r.bl() == kDccMcgaMono;
    vga = r.bl() == kDccVgaMono || r.bl() == kDccVgaColour;
  }
  set_equipment_byte(kept);
  uint16_t flags = 0;
  if (mcga) flags |= kDisplayMcga;
  if (vga) flags |= kDisplayVga;
  player_data().display.display_flags = flags;
}

void save_video_state() {
  pc::Regs r;
  r.ax = 0x0F00;
  pc::intr(0x10, r);
  SavedVideoState& saved = player_data().display.saved_video;
  saved.mode = r.al();
  saved.equipment = equipment_byte();
}

void set_mode_13h() {
  set_colour_equipment();
  pc::Regs r;
  r.ax = 0x0013;
  pc::intr(0x10, r);
}

void restore_video_state() {
  const SavedVideoState& saved = player_data().display.saved_video;
  // The equipment byte goes back first because the BIOS looks at it while setting a mode;
  // monochrome mode 7 needs its own bits there.
  set_equipment_byte(saved.equipment);
  pc::Regs r;
  r.ax = saved.mode;
  pc::intr(0x10, r);
}

void write_dac_palette(const PaletteEntry* table) {
  pc::cli();
  wait_in_retrace();  // inside a retrace; no wait for its start
  // The DAC moves to the next colour by itself after three data bytes, so this one index serves
  // all 768 writes.
  pc::out8(kDacWriteIndexPort, 0);
  // Each data write's own bus cycle is the short delay the DAC needs between writes.
  for (int i = 0; i < kColourCount; ++i) {
    pc::out8(kDacDataPort, uint8_t(table[i].red >> 2));
    pc::out8(kDacDataPort, uint8_t(table[i].green >> 2));
    pc::out8(kDacDataPort, uint8_t(table[i].blue >> 2));
  }
  pc::sti();
}

void set_palette(const PaletteEntry* table) { write_dac_palette(table); }

void set_dac_range(const uint32_t* table, uint8_t first, uint8_t last) {
  if (first > last) return;  // a reversed pair loads nothing
  pc::cli();
  if (!player_data().anm.frame_clock_on) wait_in_retrace();
  pc::out8(kDacWriteIndexPort, first);
  // The int counter lets the loop end when last is 255; a uint8_t would wrap to 0 and run on.
  for (int i = first; i <= last; ++i) {
    pc::out8(kDacDataPort, uint8_t(table[i] >> 16));
    pc::out8(kDacDataPort, uint8_t(table[i] >> 8));
    pc::out8(kDacDataPort, uint8_t(table[i]));
  }
  pc::sti();
}

void copy_working_palette(PaletteEntry* destination) {
  std::memcpy(destination, player_data().display.working_palette, sizeof player_data().display.working_palette);
}

void clear_cycle_ranges(CycleRange* table) {
  for (int i = 0; i < kCycleRanges; ++i) table[i] = CycleRange{};
}

void init_buffers() {
  calibrate_retrace_period();
  DisplayState& d = player_data().display;
  uint16_t count = 0;
  while (count < kMaxBlocks) {
    const uint16_t segment = alloc_block(kBlockBytes);
    // The refused request is stored too, so a list shorter than kMaxBlocks ends with a 0 segment
    // that count leaves out.
    d.blocks.segments[count] = segment;
    if (segment == 0) break;
    ++count;
  }
  d.blocks.count = count;
  d.screen_segment = kScreenSegment;
  if (count < 2) fail_out_of_memory();

  BitmapDescriptor screen{};
  screen.kind = kBitmapKindBytePixels;
  screen.bytes_per_row = kScreenWidth;
  screen.width = kScreenWidth;
  screen.height = kScreenHeight;
  screen.planes = 1;
  screen.row_offsets = near_ref(d.row_offset_table, sizeof d.row_offset_table);
  // The last row starts at 199 * 320 = 63680, so the offsets fit in 16 bits.
  for (uint16_t r = 0; r < kScreenHeight; ++r) d.row_offset_table[r] = uint16_t(r * kScreenWidth);
  d.screen_bitmap = screen;
  d.offscreen_bitmap = screen;
  set_bitmap_segments(d.screen_bitmap, kScreenSegment);
  set_bitmap_segments(d.offscreen_bitmap, d.blocks.segments[0]);

  d.screen_size = {screen.x, screen.y, screen.width, screen.height, uint16_t(screen.width * screen.height)};
}

}  // namespace play
