// A picture's palette block and how it reaches the hardware of the current mode: the CGA
// palette and background, the EGA attribute palette (direct, through the BIOS, or into the
// InColor card), the VGA/MCGA DAC; the built-in 256-colour palette and the palette resets
// of the mode set-ups.
#pragma once
#include <array>
#include <cstdint>

namespace vumex {

// PaletteBlock: a near-heap block owned by its Picture: the number of data bytes it holds
// (16 bits), the type byte, then the data. A block with fewer data bytes than its type
// needs counts as no block. Types:
//   1 CGA palette number (0-5) and background colour number (0-15)   2 bytes
//   2 16 colour numbers (IRGB)                                          16 bytes
//   3 16 EgaColour values                                               16 bytes
//   4 256 DacEntry (6-bit red, green, blue)                             768 bytes
//   5 16 DacEntry                                                       48 bytes
inline constexpr uint16_t kPaletteLengthOffset = 0;  // 16 bits
inline constexpr uint16_t kPaletteTypeOffset = 2;
inline constexpr uint16_t kPaletteDataOffset = 3;

uint16_t palette_data_length(uint16_t type);
// A new block of `data_length` data bytes (zeroed); the near allocation ends the program
// when the heap is full.
uint16_t palette_block_create(uint8_t type, uint16_t data_length);
uint8_t palette_block_type(uint16_t block);
uint16_t palette_block_data_length(uint16_t block);
uint16_t palette_block_data(uint16_t block);  // near pointer of the data bytes
// The data when the block holds all that its type needs, else null.
uint8_t* palette_block_usable_data(uint16_t block);

inline constexpr int kOverscanIndex = 16;
struct PaletteState {
  // Attribute palette registers 0-15, then the overscan (the border; the CGA background).
  uint8_t ega_palette_shadow[17] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38,
                                    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x00};
  uint8_t cga_palette_number = 2;  // row of cga_palette_table made current last
};
PaletteState& palette_state();

extern const uint8_t default_ega_palette[16];
extern const uint8_t dac_level_classes[64];
extern const uint8_t class_levels[10];
using EgaDacLevels = std::array<std::array<uint8_t, 64>, 3>;
extern const EgaDacLevels ega_dac_levels;
extern const uint8_t cga_palette_table[6][4];
extern const uint8_t cga_palette_registers[6][3];
extern const uint8_t mcga_red_patches[4][3];

bool is_ega_register_mode();
bool is_irgb_palette_mode();
bool is_dac16_mode();

void apply_picture_palette(uint16_t picture);
void capture_palette(uint16_t picture);
void set_palette_entries(const uint8_t* triples, uint16_t first, uint16_t count);
void get_palette_entries(uint8_t* triples, uint16_t first, uint16_t count);
void set_dac_block(const uint8_t* source, uint16_t first, uint16_t count);
void get_dac_block(uint8_t* destination, uint16_t first, uint16_t count);
void set_dac_entry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void get_dac_entry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void set_ega_palette();
void set_ega_register(uint8_t index, uint8_t value);
void load_default_ega_palette();
void select_cga_palette(uint8_t number);
void set_cga_palette(uint8_t number);
void set_background(uint8_t colour);
void fill_builtin_palette(uint8_t* destination);  // 768 bytes
void load_builtin_palette();

}  // namespace vumex
