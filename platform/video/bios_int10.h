// The video BIOS's functions, shared by its files: the mode set, the text and pixel
// services, and the register helpers they program the adapter with.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/video/bios_modes.h"
#include "platform/bios/bda.h"
#include "platform/video/ports.h"

namespace pc::vbios {

// BIOS data area: the video variables, as linear addresses.
namespace bda {
using pc::bda::at;
inline constexpr uint32_t kEquipment = at(pc::bda::kEquipment);
inline constexpr uint32_t kMode = at(pc::bda::kVideoMode);
inline constexpr uint32_t kColumns = at(pc::bda::kColumns);
inline constexpr uint32_t kPageBytes = at(pc::bda::kPageBytes);
inline constexpr uint32_t kPageStart = at(pc::bda::kPageStart);
inline constexpr uint32_t kCursor = at(pc::bda::kCursorPositions);
inline constexpr uint32_t kCursorShape = at(pc::bda::kCursorShape);
inline constexpr uint32_t kPage = at(pc::bda::kActivePage);
inline constexpr uint32_t kCrtcPort = at(pc::bda::kCrtcPort);
inline constexpr uint32_t kModeControl = at(pc::bda::kModeControl);
inline constexpr uint32_t kPalette = at(pc::bda::kCgaPalette);
inline constexpr uint32_t kRowsMinus1 = at(pc::bda::kRowsMinusOne);
inline constexpr uint32_t kCharHeight = at(pc::bda::kCharHeight);
inline constexpr uint32_t kEgaInfo = at(pc::bda::kEgaInfo);
inline constexpr uint32_t kEgaSwitches = at(pc::bda::kEgaSwitches);
inline constexpr uint32_t kVgaFlags = at(pc::bda::kVgaFlags);
inline constexpr uint32_t kDccIndex = at(pc::bda::kDccIndex);
inline constexpr uint32_t kPcjrPages = at(pc::bda::kPcjrPageCopy);
inline constexpr uint32_t kSavePointer = at(pc::bda::kSavePointer);
}  // namespace bda

// Bits of 0040:0087.
inline constexpr uint8_t kEgaInfoNoCursorEmulation = 0x01;
inline constexpr uint8_t kEgaInfoMonochrome = 0x02;
inline constexpr uint8_t kEgaInfoKeepMemory = 0x80;
// Bits of 0040:0089.
inline constexpr uint8_t kVgaFlagActive = 0x01;
inline constexpr uint8_t kVgaFlagGreySumming = 0x02;
inline constexpr uint8_t kVgaFlagMonoDisplay = 0x04;
inline constexpr uint8_t kVgaFlagNoDefaultPalette = 0x08;
inline constexpr uint8_t kVgaFlag400Lines = 0x10;
inline constexpr uint8_t kVgaFlagDisplaySwitch = 0x40;
inline constexpr uint8_t kVgaFlag200Lines = 0x80;


// The video BIOS's own state beside the BIOS data area (shared machine record).
struct VideoBiosState {
  uint8_t dcc_active = 0;      // display combination codes of INT 10h AH=1Ah
  uint8_t dcc_alternate = 0;
  uint16_t svga_bank = 0;      // the bank this BIOS call selected last (FFFFh: none yet)
};
VideoBiosState& state(Machine& m);

// The card the BIOS drives: the profile's, or on a machine with two cards the one the
// equipment word selects.
DisplayCard active_card(Machine& m);
Family family(Machine& m);
// EGA, VGA and MCGA: the BIOS keeps rows, character height and EGA information.
bool is_ega_plus(Machine& m);

void int10(Machine& m, Regs& r);
// INT 10h AH=00h: false when the card has no such mode (nothing changed then).
bool set_mode(Machine& m, uint8_t al);
// The mode the BIOS data area names, as the table describes it.
bool current_mode(Machine& m, ModeInfo& info);

// Register helpers.
void seq_write(Machine& m, uint8_t index, uint8_t value);
void gc_write(Machine& m, uint8_t index, uint8_t value);
void crtc_write(Machine& m, uint8_t index, uint8_t value);
uint8_t crtc_read(Machine& m, uint8_t index);
void attr_write(Machine& m, uint8_t index, uint8_t value);  // leaves the display enabled
uint8_t attr_read(Machine& m, uint8_t index);               // VGA only
uint16_t crtc_port(Machine& m);
void select_svga_bank(Machine& m, uint8_t bank);
void load_text_font(Machine& m, const uint8_t* glyphs, uint8_t height, uint16_t first, uint16_t count,
                    uint8_t block);
// Far pointer of a ROM font by height (8, 14, 16); null when the card has none.
FarPtr rom_font(Machine& m, uint8_t height);

// Text and pixel services (bios_text.cpp).
void set_cursor_shape(Machine& m, uint16_t cx);
void set_cursor_position(Machine& m, uint8_t page, uint8_t row, uint8_t column);
void set_active_page(Machine& m, uint8_t page);
void scroll(Machine& m, bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right);
uint16_t read_char_attr(Machine& m, uint8_t page);
void write_char(Machine& m, uint8_t ch, uint8_t page, uint8_t attr, uint16_t count, bool with_attr);
void teletype(Machine& m, uint8_t ch, uint8_t colour);
// Moves the cursor of the active page one cell on, to the next line and scrolling as needed.
void advance_cursor(Machine& m);
void write_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t colour, uint8_t page);
uint8_t read_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t page);

// Functionality and state (functionality.cpp).
void display_combination(Machine& m, Regs& r);
void functionality_state(Machine& m, Regs& r);
void initial_display_combination(Machine& m);

}  // namespace pc::vbios
