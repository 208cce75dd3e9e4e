// Breaks. Ctrl-Break makes the keyboard BIOS call INT 1Bh, which DOS takes to note the
// break; Ctrl-C typed as a key leaves 03h in the key buffer. DOS looks for either at its
// console calls: it echoes "^C" and raises INT 23h. The default INT 23h ends the program
// (exit type 1). A program's handler that returns lets the call go on; one that returns
// with carry set ends the program as the default does.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc::dos {

// DOS's INT 1Bh and its default INT 23h.
void install_break_handlers(Machine& m);
// The break check of a console call: a pending Ctrl-Break, or a Ctrl-C waiting in the key
// buffer (which it takes), is raised. True when there was one (and the program goes on).
bool check_break(Machine& m);
// Is this key, just read from the BIOS, a break: Ctrl-C, or the empty word that Ctrl-Break
// leaves while DOS holds the break?
bool is_break_key(Machine& m, uint16_t key);
// Echoes "^C" and raises INT 23h; ends the program when the handler asks for it.
void raise_break(Machine& m);

}  // namespace pc::dos
