// The host side of a DOS program: main() of every program executable calls run_program.
// Started from a host shell it boots a new machine and turns the host arguments into the DOS
// command tail; started by DOS exec it joins the machine of its parent.
#pragma once
#include <cstdint>

namespace pc {

struct ProgramInfo {
  const char* name;    // the program's own name, as DOS exec finds it
  int (*entry)();      // the program; its return value is its exit status
  // The memory its image needs from DOS, PSP included, in paragraphs (0: the PSP alone).
  // Started from a host shell with less free, the host sees a message and status 125.
  uint32_t memory_paragraphs = 0;
};

// Never returns: the program ends through DOS (INT 21h AH=4Ch).
[[noreturn]] void run_program(int argc, char** argv, const ProgramInfo& program);

}  // namespace pc
