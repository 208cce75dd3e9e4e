// DOS (INT 21h): files on drive C:, memory arena, processes.
#pragma once
#include <string>

#include "platform/machine/machine.h"

namespace pc {
void install_dos(Machine& m);
// The first program of a new machine: its PSP, environment and command tail.
bool start_dos_process(Machine& m, const char* name, const std::string& tail, std::string& error);
// A program started by DOS exec, joining its parent's machine.
void join_dos_process(Machine& m);
}  // namespace pc
