// Test fixture: runs PIC.EXE through DOS exec with this program's own command tail, then
// reports on standard output whether a key is waiting in the BIOS buffer, and ends with the
// picture's exit status.
#include <cstdio>

#include "platform/host/program.h"
#include "platform/machine/cpu.h"
#include "tests/child_exec.h"

namespace {

int probe() {
  pc::Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  const probes::ChildRun child = probes::run_child_with_own_tail(r.bx, "PIC.EXE");
  if (!child.started) {
    std::printf("exec failed %u\n", child.value);
    return 255;
  }
  r = {};
  r.ax = 0x0100;
  pc::intr(0x16, r);
  if (r.zero())
    std::printf("no key\n");
  else
    std::printf("key %04x\n", r.ax);
  std::fflush(stdout);
  return child.value;
}

}  // namespace

int main(int argc, char** argv) { pc::run_program(argc, argv, {"key_probe", probe}); }
