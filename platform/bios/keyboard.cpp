#include "platform/bios/keyboard.h"

namespace pc {
bool press_named_key(Machine&, std::string_view) { return false; }
bool press_char_key(Machine&, char) { return false; }
void queue_scancode(Machine&, uint8_t) {}
}  // namespace pc
