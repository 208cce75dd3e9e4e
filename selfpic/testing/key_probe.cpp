// Test fixture: runs PIC.EXE through DOS exec with this program's own command tail, then
// reports on standard output whether a key is waiting in the BIOS buffer, and ends with the
// picture's exit status.
#include <cstdio>

#include "platform/host/program.h"
#include "platform/machine/cpu.h"

namespace {

constexpr uint16_t kNameOffset = 0x5C;   // "PIC.EXE" in the PSP's first FCB area
constexpr uint16_t kBlockOffset = 0x40;  // the exec parameter block
constexpr uint16_t kTailOffset = 0x80;   // our own tail is the child's

int probe() {
  pc::Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  const uint16_t psp = r.bx;
  r = {};
  r.ax = 0x4A00;  // keep 4 KB, free the rest for the child
  r.es = psp;
  r.bx = 0x100;
  pc::intr(0x21, r);
  const char name[] = "PIC.EXE";
  for (uint16_t i = 0; i < sizeof name; ++i) pc::poke8(psp, uint16_t(kNameOffset + i), uint8_t(name[i]));
  const uint16_t block[7] = {0, kTailOffset, psp, 0x5C, psp, 0x6C, psp};
  for (uint16_t i = 0; i < 7; ++i) pc::poke16(psp, uint16_t(kBlockOffset + i * 2), block[i]);
  r = {};
  r.ax = 0x4B00;
  r.ds = psp;
  r.dx = kNameOffset;
  r.es = psp;
  r.bx = kBlockOffset;
  pc::intr(0x21, r);
  if (r.carry()) {
    std::printf("exec failed %u\n", r.ax);
    return 255;
  }
  r = {};
  r.ax = 0x4D00;
  pc::intr(0x21, r);
  const int status = r.al();
  r = {};
  r.ax = 0x0100;
  pc::intr(0x16, r);
  if (r.zero())
    std::printf("no key\n");
  else
    std::printf("key %04x\n", r.ax);
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) { pc::run_program(argc, argv, {"key_probe", probe}); }
