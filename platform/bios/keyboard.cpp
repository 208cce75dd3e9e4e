#include "platform/bios/keyboard.h"

#include <string>
#include <vector>

#include "platform/bios/keyboard_controller.h"
#include "platform/bios/keymap.h"

namespace pc {

namespace {

using keymap::kBreakBit;
using keymap::kPrefixE0;

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
};

// Make and break codes of one key press with its modifiers held around it.
std::vector<uint8_t> key_press(uint8_t scan, bool grey, Modifiers mods) {
  std::vector<uint8_t> codes;
  if (mods.shift) codes.push_back(keymap::kLeftShiftKey);
  if (mods.ctrl) codes.push_back(keymap::kCtrlKey);
  if (mods.alt) codes.push_back(keymap::kAltKey);
  if (grey) codes.push_back(kPrefixE0);
  codes.push_back(scan);
  if (grey) codes.push_back(kPrefixE0);
  codes.push_back(uint8_t(scan | kBreakBit));
  if (mods.alt) codes.push_back(uint8_t(keymap::kAltKey | kBreakBit));
  if (mods.ctrl) codes.push_back(uint8_t(keymap::kCtrlKey | kBreakBit));
  if (mods.shift) codes.push_back(uint8_t(keymap::kLeftShiftKey | kBreakBit));
  return codes;
}

// Alt held while the code's decimal digits are typed on the numeric keypad.
std::vector<uint8_t> alt_numpad(uint8_t code) {
  static constexpr uint8_t kPadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  std::vector<uint8_t> codes{keymap::kAltKey};
  std::string digits = std::to_string(code);
  for (char d : digits) {
    uint8_t scan = kPadScan[d - '0'];
    codes.push_back(scan);
    codes.push_back(uint8_t(scan | kBreakBit));
  }
  codes.push_back(uint8_t(keymap::kAltKey | kBreakBit));
  return codes;
}

bool send(Machine& m, const std::vector<uint8_t>& codes) {
  KeyboardController kbc(m);
  return kbc.queue(codes.data(), uint32_t(codes.size()));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

bool press_named_key(Machine& m, std::string_view name) {
  Modifiers mods;
  // Modifier prefixes ("shift-", "ctrl-", "alt-") in any order, then a key name or a character.
  for (;;) {
    std::string head = lower(name.substr(0, name.find('-') + 1));
    if (name.size() <= head.size()) break;  // "-" itself, or a trailing "-"
    if (head == "shift-") mods.shift = true;
    else if (head == "ctrl-") mods.ctrl = true;
    else if (head == "alt-") mods.alt = true;
    else break;
    name.remove_prefix(head.size());
  }
  keymap::NamedKey named;
  if (name.size() > 1 && keymap::key_for_name(lower(name), named)) return send(m, key_press(named.scan, named.grey, mods));
  if (name.size() != 1) return false;
  keymap::CharKey key;
  char c = name[0];
  // A letter with Ctrl or Alt names the key: "alt-Q" is Alt-Q, not Alt-Shift-Q.
  if ((mods.ctrl || mods.alt) && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (!keymap::key_for_char(c, key)) return false;
  mods.shift = mods.shift || key.shift;
  return send(m, key_press(key.scan, false, mods));
}

bool press_char_key(Machine& m, char c) {
  uint8_t code = uint8_t(c);
  keymap::CharKey key;
  if (keymap::key_for_char(c, key)) return send(m, key_press(key.scan, false, {key.shift, false, false}));
  switch (code) {
    case '\r':
    case '\n': return send(m, key_press(0x1C, false, {}));
    case '\t': return send(m, key_press(0x0F, false, {}));
    case '\b': return send(m, key_press(0x0E, false, {}));
    case 0x1B: return send(m, key_press(keymap::kEsc, false, {}));
    default: break;
  }
  if (code >= 0x01 && code <= 0x1A) {  // control codes: Ctrl and the letter
    keymap::key_for_char(char('a' + code - 1), key);
    return send(m, key_press(key.scan, false, {false, true, false}));
  }
  if (code >= 0x80) return send(m, alt_numpad(code));  // code page 437 characters
  return false;
}

void queue_scancode(Machine& m, uint8_t code) {
  KeyboardController kbc(m);
  kbc.queue(&code, 1);
}

}  // namespace pc
