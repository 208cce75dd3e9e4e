// The keyboard as the host layer drives it: keys queued as scan codes on the keyboard
// controller, each delivered through IRQ 1 to INT 09h.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/machine/machine.h"

namespace pc {

// Press and release a key by its script name ("esc", "f1", "shift-tab", "alt-q", "ctrl-break", ...).
bool press_named_key(Machine& m, std::string_view name);
// Press and release the key(s) that type one character (with shift where needed).
bool press_char_key(Machine& m, char c);
// One raw scan code byte (make or break; E0h prefixes as separate bytes), for the window.
void queue_scancode(Machine& m, uint8_t code);

}  // namespace pc
