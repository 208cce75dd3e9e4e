// The end of a run, and Ctrl-C.
#pragma once

namespace crt {

// Flushes every stream, closes the streams the program opened and every handle the table
// of open handles marks (5-31), each with DOS 3Eh, then ends through DOS 4Ch with the low
// byte of `status`.
[[noreturn]] void exit(int status);

// Ctrl-C and Ctrl-Break: with `ignore`, INT 23h points at the run-time's handler, which
// returns to DOS so that the interrupted call goes on; without, INT 23h gets back the
// handler it had before. Through DOS 35h/25h; DOS restores INT 23h when the program ends.
void ignore_break(bool ignore = true);

}  // namespace crt
