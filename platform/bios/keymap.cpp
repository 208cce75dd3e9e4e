/*
 * Turns set 1 scan codes into keyboard words, and characters or key names back into keys. One
 * table built at compile time serves both directions: plain_key reads words from it and
 * key_for_char searches it, so an edit there changes what a key yields and also which key types a
 * character. Keys with an E0h prefix have their own switch, whose E0h marks enhanced_only and
 * compatible_word rely on. Nothing here keeps state, and both lookups leave `key` untouched when
 * they return false.
 */
#include "platform/bios/keymap.h"

#include <array>
#include <cctype>

namespace pc::keymap {

namespace {

// The scan code goes in the high byte and the character in the low: 1Eh and 61h make 1E61h.
constexpr uint16_t w(uint8_t scan, uint8_t ascii) { return uint16_t(scan << 8 | ascii); }
constexpr uint16_t ext(uint8_t scan) { return uint16_t(scan << 8); }

// Keys without prefix, by scan code.
constexpr std::array<KeyWords, 0x59> kPlainKeys = [] {
  // Entries not assigned below stay all zero, so the shift and lock keys yield no word.
  std::array<KeyWords, 0x59> k{};
  k[0x01] = {w(0x01, 0x1B), w(0x01, 0x1B), w(0x01, 0x1B), ext(0x01)};
  // The digit row: Alt gives 78h-83h.
  const char digits[] = "1234567890-=";
  const char shifted[] = "!@#$%^&*()_+";
  // Scans 02h-0Dh in row order; for '0', i = 9 gives scan 0Bh and Alt word 8100h.
  for (int i = 0; i < 12; ++i) {
    uint8_t scan = uint8_t(0x02 + i);
    k[scan] = {w(scan, uint8_t(digits[i])), w(scan, uint8_t(shifted[i])), 0, ext(uint8_t(0x78 + i))};
  }
  // These three must follow the loop, which writes whole entries with no Ctrl word. Ctrl-2 becomes
  // 0300h, which still counts as a key because the word is not 0.
  k[0x03].ctrl = w(0x03, 0x00);  // Ctrl-2: NUL
  k[0x07].ctrl = w(0x07, 0x1E);  // Ctrl-6: RS
  k[0x0C].ctrl = w(0x0C, 0x1F);  // Ctrl-minus: US
  k[0x0E] = {w(0x0E, 0x08), w(0x0E, 0x08), w(0x0E, 0x7F), ext(0x0E)};
  k[0x0F] = {w(0x0F, 0x09), ext(0x0F), ext(0x94), ext(0xA5)};
  k[0x1C] = {w(0x1C, 0x0D), w(0x1C, 0x0D), w(0x1C, 0x0A), ext(0x1C)};
  // Letters: Ctrl gives the control code, Alt the scan code alone.
  const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t starts[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i) {
      // Scan codes run on without gaps inside a letter row, so the row's start plus the position
      // is enough. For 'q' (71h) at 10h, Shift gives 51h 'Q' and Ctrl gives 11h.
      uint8_t scan = uint8_t(starts[r] + i);
      uint8_t c = uint8_t(rows[r][i]);
      k[scan] = {w(scan, c), w(scan, uint8_t(c - 0x20)), w(scan, uint8_t(c - 0x60)), ext(scan)};
    }
  // Punctuation.
  struct P {
    uint8_t scan;
    char normal, shift;
    uint8_t ctrl;  // control code, 0 = none
  };
  const P punct[] = {{0x1A, '[', '{', 0x1B}, {0x1B, ']', '}', 0x1D}, {0x27, ';', ':', 0},
                     {0x28, '\'', '"', 0},   {0x29, '`', '~', 0},    {0x2B, '\\', '|', 0x1C},
                     {0x33, ',', '<', 0},    {0x34, '.', '>', 0},    {0x35, '/', '?', 0}};
  // Without the test on ctrl, a key such as ';' would get the nonzero word 2700h for Ctrl instead
  // of none.
  for (const P& p : punct)
    k[p.scan] = {w(p.scan, uint8_t(p.normal)), w(p.scan, uint8_t(p.shift)),
                 p.ctrl ? w(p.scan, p.ctrl) : uint16_t(0), ext(p.scan)};
  k[0x37] = {w(0x37, '*'), w(0x37, '*'), ext(0x96), ext(0x37)};  // keypad *
  k[0x39] = {w(0x39, ' '), w(0x39, ' '), w(0x39, ' '), w(0x39, ' ')};
  // F1-F10: Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h.
  for (int i = 0; i < 10; ++i) {
    uint8_t scan = uint8_t(0x3B + i);
    // For F10, i = 9 gives 4400h, then 5D00h, 6700h and 7100h.
    k[scan] = {ext(scan), ext(uint8_t(0x54 + i)), ext(uint8_t(0x5E + i)), ext(uint8_t(0x68 + i))};
  }
  // The numeric keypad in its cursor role; Shift (or Num Lock) gives the digit.
  struct K {
    uint8_t scan;
    char digit;
    uint8_t ctrl;
  };
  const K pad[] = {{0x47, '7', 0x77}, {0x48, '8', 0x8D}, {0x49, '9', 0x84}, {0x4B, '4', 0x73},
                   {0x4C, '5', 0x8F}, {0x4D, '6', 0x74}, {0x4F, '1', 0x75}, {0x50, '2', 0x91},
                   {0x51, '3', 0x76}, {0x52, '0', 0x92}, {0x53, '.', 0x93}};
  // Alt yields no word for these keys, unlike keypad - and + below.
  for (const K& p : pad) k[p.scan] = {ext(p.scan), w(p.scan, uint8_t(p.digit)), ext(p.ctrl), 0};
  k[0x4A] = {w(0x4A, '-'), w(0x4A, '-'), ext(0x8E), ext(0x4A)};
  k[0x4E] = {w(0x4E, '+'), w(0x4E, '+'), ext(0x90), ext(0x4E)};
  k[0x57] = {ext(0x85), ext(0x87), ext(0x89), ext(0x8B)};  // F11
  k[0x58] = {ext(0x86), ext(0x88), ext(0x8A), ext(0x8C)};  // F12
  return k;
}();

}  // namespace

// Codes from 59h up lie past the table and give four zero words.
KeyWords plain_key(uint8_t scan) { return scan < kPlainKeys.size() ? kPlainKeys[scan] : KeyWords{}; }

// Cursor keys carry E0h as their ASCII byte, while Enter and / carry it as their scan byte. The
// Alt words have neither mark, just a scan code of their own.
KeyWords grey_key(uint8_t scan) {
  switch (scan) {
    case 0x1C: return {w(0xE0, 0x0D), w(0xE0, 0x0D), w(0xE0, 0x0A), ext(0xA6)};  // keypad Enter
    case 0x35: return {w(0xE0, '/'), w(0xE0, '/'), ext(0x95), ext(0xA4)};        // keypad /
    case 0x47: return {w(0x47, 0xE0), w(0x47, 0xE0), w(0x77, 0xE0), ext(0x97)};  // Home
    case 0x48: return {w(0x48, 0xE0), w(0x48, 0xE0), w(0x8D, 0xE0), ext(0x98)};  // Up
    case 0x49: return {w(0x49, 0xE0), w(0x49, 0xE0), w(0x84, 0xE0), ext(0x99)};  // PgUp
    case 0x4B: return {w(0x4B, 0xE0), w(0x4B, 0xE0), w(0x73, 0xE0), ext(0x9B)};  // Left
    case 0x4D: return {w(0x4D, 0xE0), w(0x4D, 0xE0), w(0x74, 0xE0), ext(0x9D)};  // Right
    case 0x4F: return {w(0x4F, 0xE0), w(0x4F, 0xE0), w(0x75, 0xE0), ext(0x9F)};  // End
    case 0x50: return {w(0x50, 0xE0), w(0x50, 0xE0), w(0x91, 0xE0), ext(0xA0)};  // Down
    case 0x51: return {w(0x51, 0xE0), w(0x51, 0xE0), w(0x76, 0xE0), ext(0xA1)};  // PgDn
    case 0x52: return {w(0x52, 0xE0), w(0x52, 0xE0), w(0x92, 0xE0), ext(0xA2)};  // Ins
    case 0x53: return {w(0x53, 0xE0), w(0x53, 0xE0), w(0x93, 0xE0), ext(0xA3)};  // Del
    default: return {};
  }
}

// The ranges are the three letter rows of the table: 10, 9 and 7 keys.
bool is_letter(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) || (scan >= 0x2C && scan <= 0x32);
}

// Grey cursor keys share these scan codes, so the caller has to tell them apart by the E0h prefix.
// The keypad's '.' (53h) gives -1.
int keypad_digit(uint8_t scan) {
  switch (scan) {
    case 0x47: return 7;
    case 0x48: return 8;
    case 0x49: return 9;
    case 0x4B: return 4;
    case 0x4C: return 5;
    case 0x4D: return 6;
    case 0x4F: return 1;
    case 0x50: return 2;
    case 0x51: return 3;
    case 0x52: return 0;
    default: return -1;
  }
}

bool enhanced_only(uint16_t word) {
  uint8_t scan = uint8_t(word >> 8), ascii = uint8_t(word);
  // Has to come before the next test, since E0h is also above 85h.
  if (scan == 0xE0) return false;  // grey Enter and /: their main-block codes
  if (scan >= 0x85) return true;   // F11, F12, Ctrl and Alt with the keypad and grey keys
  // Scan 0 covers words that hold only a character code, and the word 0000h.
  if (ascii != 0 || scan == 0) return false;
  switch (scan) {  // Alt with Esc, Backspace, Enter, punctuation and the keypad; keypad 5
    case 0x01: case 0x0E: case 0x1A: case 0x1B: case 0x1C: case 0x27: case 0x28: case 0x29:
    case 0x2B: case 0x33: case 0x34: case 0x35: case 0x37: case 0x4A: case 0x4C: case 0x4E:
      return true;
    default:
      return false;
  }
}

uint16_t compatible_word(uint16_t word) {
  uint8_t scan = uint8_t(word >> 8), ascii = uint8_t(word);
  // The ASCII byte picks the key and is kept: E02Fh becomes 352Fh, E00Dh 1C0Dh and Ctrl-Enter's
  // E00Ah 1C0Ah.
  if (scan == 0xE0) return w(ascii == '/' ? 0x35 : 0x1C, ascii);
  // 48E0h becomes 4800h, but 00E0h is the character E0h itself and must stay as it is.
  if (ascii == 0xE0 && scan != 0) return ext(scan);
  return word;
}

bool key_for_char(char c, CharKey& key) {
  // Codes from 80h up fail whether char is signed (negative) or unsigned (above 7Eh).
  if (c < 0x20 || c > 0x7E) return false;
  // Stopping at 35h keeps the keypad out, so '*' is found as Shift with 09h and not as 37h.
  for (uint8_t scan = 0x01; scan <= 0x35; ++scan) {
    KeyWords k = kPlainKeys[scan];
    if (k.normal && uint8_t(k.normal) == uint8_t(c)) return key = {scan, false}, true;
    if (k.shift && uint8_t(k.shift) == uint8_t(c)) return key = {scan, true}, true;
  }
  // The space bar lies beyond the range searched above.
  if (c == ' ') return key = {0x39, false}, true;
  return false;
}

bool key_for_name(std::string_view name, NamedKey& key) {
  struct Name {
    std::string_view name;
    uint8_t scan;
    bool grey;
  };
  // Cursor names pick the grey keys, not the keypad. F11 and F12 are listed because their scan
  // codes do not follow on from F10's 44h.
  static constexpr Name kNames[] = {
      {"esc", 0x01, false},   {"escape", 0x01, false}, {"enter", 0x1C, false}, {"return", 0x1C, false},
      {"space", 0x39, false}, {"tab", 0x0F, false},    {"backspace", 0x0E, false},
      {"up", 0x48, true},     {"down", 0x50, true},    {"left", 0x4B, true},  {"right", 0x4D, true},
      {"home", 0x47, true},   {"end", 0x4F, true},     {"pgup", 0x49, true},  {"pgdn", 0x51, true},
      {"ins", 0x52, true},    {"insert", 0x52, true},  {"del", 0x53, true},   {"delete", 0x53, true},
      {"f11", 0x57, false},   {"f12", 0x58, false},
      {"break", 0x46, true},  // Pause as it comes with Ctrl held: "ctrl-break"
  };
  for (const Name& n : kNames)
    if (n.name == name) return key = {n.scan, n.grey}, true;
  // f1 .. f10
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    // "f10" gives 3Bh + 9 = 44h; "f0", "f13" and a leading zero as in "f01" are refused.
    if (n >= 1 && n <= 10 && name[1] != '0') return key = {uint8_t(0x3B + n - 1), false}, true;
  }
  return false;
}

}  // namespace pc::keymap
