// DOS (INT 21h): files on drive C:, memory arena, processes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

namespace pc {
// Registers DOS's interrupt handlers (every process); on a fresh machine also sets the
// vectors and builds the memory arena and the standard file handles.
void install_dos(Machine& m);
// The first program of a new machine: its PSP, environment and command tail, in the largest
// free block, which must hold at least `min_paragraphs` (PSP included).
bool start_dos_process(Machine& m, const char* name, const std::string& tail, std::string& error,
                       uint32_t min_paragraphs = 0);
// A program started by DOS exec, joining its parent's machine.
void join_dos_process(Machine& m);
// The first program of a new machine loaded from a program file as DOS exec loads it (MZ
// image at PSP+10h with its relocations, or a .COM image at PSP:100h), in place of the
// process start_dos_process made, if any. The file must carry a native tag.
bool start_dos_process_from_image(Machine& m, const std::string& host_file, const std::string& tail,
                                  std::string& error);
// The running program's PSP segment (as INT 21h AH=62h returns it).
uint16_t current_psp(Machine& m);
}  // namespace pc
