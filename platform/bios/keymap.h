// The keys of the 101-key keyboard (US layout): scan codes of set 1 and the (scan, ASCII)
// words the keyboard BIOS makes of them with each shift state.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc::keymap {

// Scan codes of the keys with a meaning of their own to the keyboard BIOS.
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kCtrlKey = 0x1D;
inline constexpr uint8_t kLeftShiftKey = 0x2A;
inline constexpr uint8_t kRightShiftKey = 0x36;
inline constexpr uint8_t kAltKey = 0x38;
inline constexpr uint8_t kCapsLockKey = 0x3A;
inline constexpr uint8_t kNumLockKey = 0x45;
inline constexpr uint8_t kScrollLockKey = 0x46;
inline constexpr uint8_t kInsertKey = 0x52;
inline constexpr uint8_t kBreakBit = 0x80;   // set in the code sent when a key is released
inline constexpr uint8_t kPrefixE0 = 0xE0;   // the grey keys of the enhanced keyboard
inline constexpr uint8_t kPrefixE1 = 0xE1;   // the Pause key

// The words one key gives with no shift, Shift, Ctrl and Alt held (0 = the key gives none).
struct KeyWords {
  uint16_t normal = 0, shift = 0, ctrl = 0, alt = 0;
};

// A key without prefix (scan 01h-58h) and a grey key (E0h, then its scan code).
KeyWords plain_key(uint8_t scan);
KeyWords grey_key(uint8_t scan);

bool is_letter(uint8_t scan);
// The numeric keypad's digit keys (7 8 9 / 4 5 6 / 1 2 3 / 0), -1 for any other key.
int keypad_digit(uint8_t scan);

// Whether a buffered word exists only for the enhanced services (INT 16h AH=10h/11h): the
// original services skip it.
bool enhanced_only(uint16_t word);
// The word the original services return for a buffered one (E0h grey-key ASCII becomes 0,
// the grey Enter and / keys get their main-block scan codes).
uint16_t compatible_word(uint16_t word);

// The key that types a printable ASCII character (20h-7Eh) on this layout.
struct CharKey {
  uint8_t scan = 0;
  bool shift = false;
};
bool key_for_char(char c, CharKey& key);

// A key by name: "esc", "enter", "f1", "home", ... (see keyboard.h); single characters are
// not names. `grey` tells that the key sends an E0h prefix.
struct NamedKey {
  uint8_t scan = 0;
  bool grey = false;
};
bool key_for_name(std::string_view name, NamedKey& key);

}  // namespace pc::keymap
