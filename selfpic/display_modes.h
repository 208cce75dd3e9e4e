// Display modes of the viewer: which adapter can show which depth, the mode set-up, the
// screen's geometry and line table, the super-VGA banks and the palettes.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "selfpic/picture_layout.h"

namespace vun {

struct ScreenGeometry {
  uint16_t screen_width = 0;           // pixels per line
  uint16_t screen_height = 0;          // lines
  uint16_t screen_bytes_per_line = 0;  // per plane in the planar modes
  uint16_t screen_segment = 0;
};

// How line addresses are laid out in video memory.
enum class LineLayout : uint8_t { cga_interleaved, linear, hercules_interleaved, banked };
enum class PaletteKind : uint8_t { none, sixteen_colour, dac };

// One row of the mode set-up table.
struct ModeSetup {
  uint16_t bios_mode = 0;  // INT 10h AX value; unused for the Hercules set-up by hand
  bool hercules_by_hand = false;
  ScreenGeometry geometry;
  LineLayout layout = LineLayout::linear;
  PaletteKind palette = PaletteKind::none;
};

// The set-up for this adapter and picture depth, or none when the adapter cannot show it.
std::optional<ModeSetup> mode_setup(uint16_t adapter, uint16_t depth);

// One ScreenLineTable entry (the 2-byte form uses the offset only).
struct LineEntry {
  uint16_t offset = 0;
  uint8_t bank = 0;
  uint8_t crossing = 0;  // FFh: the line ends in the next bank
  friend bool operator==(LineEntry, LineEntry) = default;
};
inline constexpr uint16_t kCrossingOffset = 0xFD7E;
inline constexpr uint16_t kLineTableEntries = 480;

// The entries of the first `screen_height` lines for a layout.
std::vector<LineEntry> line_table(LineLayout layout, const ScreenGeometry& geometry);
// Entry size in the viewer's ScreenLineTable: 4 bytes for the banked cards, else 2.
inline uint16_t line_entry_bytes(LineLayout layout) { return layout == LineLayout::banked ? 4 : 2; }

// EgaColour of one palette colour by the 8-bit thresholds.
uint8_t ega_colour(Rgb8 colour);

// ---- operations on the machine ----
// Sets the mode for the adapter code, writes the ScreenLineTable into the image at
// `image_segment`:05EEh and loads the palette. False (nothing touched) when the adapter
// cannot show the picture's depth.
bool set_display_mode(uint16_t adapter, uint16_t depth, uint16_t image_segment, ScreenGeometry& geometry);
// Makes 64 KB bank `bank` visible at A000h on the banked card in use.
void select_bank(uint8_t bank);
uint16_t current_bank();
void set_map_mask(uint8_t mask);
// Programs the Hercules (or monochrome) card's 6845 by hand and fills its memory.
void program_mono_crtc(uint8_t mode_control, const std::array<uint8_t, 12>& crtc, uint16_t fill_word,
                       uint16_t word_count);

}  // namespace vun
