// What the user touches while a picture shows: key reading with its one-key look-ahead and
// the two-key debugging exit, the palette keys, and the contrast and brightness arithmetic
// on 6-bit palette components.
#pragma once
#include <cstdint>

namespace vumex {

// Key values: the ASCII code when the BIOS gives one, else 100h + the scan code.
inline constexpr uint16_t kKeyBackspace = 0x08;
inline constexpr uint16_t kKeyTab = 0x09;
inline constexpr uint16_t kKeyReturn = 0x0D;
inline constexpr uint16_t kKeyEscape = 0x1B;
inline constexpr uint16_t kKeySpace = 0x20;
inline constexpr uint16_t kKeyReset = '*';
inline constexpr uint16_t kKeyMoreContrast = '+';
inline constexpr uint16_t kKeyLessContrast = '-';
inline constexpr uint16_t kKeyWrite = 'w';
inline constexpr uint16_t kKeyShiftTab = 0x10F;
inline constexpr uint16_t kKeyAltQ = 0x110;
inline constexpr uint16_t kKeyHome = 0x147;
inline constexpr uint16_t kKeyUp = 0x148;
inline constexpr uint16_t kKeyPgUp = 0x149;
inline constexpr uint16_t kKeyLeft = 0x14B;
inline constexpr uint16_t kKeyRight = 0x14D;
inline constexpr uint16_t kKeyEnd = 0x14F;
inline constexpr uint16_t kKeyDown = 0x150;
inline constexpr uint16_t kKeyPgDn = 0x151;
inline constexpr uint16_t kKeyIns = 0x152;
inline constexpr uint16_t kKeyDel = 0x153;

// The look-ahead of poll_key and the position reached in the debugging sequence.
struct KeyState {
  uint16_t waiting;    // 1 when `key` holds a key taken from the BIOS
  uint16_t key;
  uint16_t sequence;   // 0 or 1: Shift-Tab seen
};

// The palette adjustment: both values 8000h leave a palette unchanged.
inline constexpr uint16_t kNeutralAdjust = 0x8000;
struct AdjustState {
  uint16_t contrast_value;
  uint16_t brightness_value;
  uint16_t adjust_step;
  uint16_t applied_contrast;    // the pair the test pattern applied last
  uint16_t applied_brightness;
};

KeyState& key_state();
AdjustState& adjust_state();

uint16_t poll_key();
uint16_t wait_key();
uint16_t key_waiting();
uint16_t read_key();
// 'A'-'Z' lowered; every other key as it is.
uint16_t lower_key(uint16_t key);

// 1 when the key was a palette key and has been applied.
uint16_t palette_key(uint16_t key);

uint16_t mul_high(uint16_t a, uint16_t b);
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t c);
uint16_t contrast_curve(uint16_t x, uint16_t k);
uint8_t clamp_palette_value(int16_t v);
// The adjusted copy of `entries` palette entries (three components each) under the current
// contrast, brightness and palette_limit.
void apply_contrast_brightness(const uint8_t* source, uint8_t* destination, uint16_t entries);

}  // namespace vumex
