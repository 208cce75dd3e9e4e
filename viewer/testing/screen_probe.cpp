// Test fixture: puts distinct cells on the 80x25 colour text screen and the cursor at row
// 10, column 5 with lines 2-5 as its shape, runs VUMEX.EXE through DOS exec with this
// program's own command tail, and then writes SCREEN.TXT on drive C:: the child's status,
// the cursor's place and shape, and every cell that differs from what was put there (as
// "row column character attribute", hexadecimal). Ends with the child's status.
// A first argument "@XX" sets BIOS mode XX (hexadecimal) instead of the text screen and is
// left out of the child's tail.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/program.h"
#include "platform/machine/cpu.h"
#include "tests/child_exec.h"

namespace {

using probes::kTailOffset;
constexpr int kColumns = 80, kRows = 25;

// The cell put at (row, column): a character and an attribute of its own.
uint16_t cell(int row, int column) {
  const int i = row * kColumns + column;
  return uint16_t((0x21 + i % 94) | (0x10 + i % 0x6F) << 8);
}

// VUMEX.EXE's exit status, FFFFh when DOS could not start it.
uint16_t run_child(uint16_t psp) {
  const probes::ChildRun child = probes::run_child_with_own_tail(psp, "VUMEX.EXE");
  return child.started ? child.value : 0xFFFF;
}

void write_report(uint16_t psp, const std::string& text) {
  // The report through DOS: created, written from scratch memory above the PSP, closed.
  const uint16_t scratch = uint16_t(psp + 0x10);
  const char name[] = "SCREEN.TXT";
  for (uint16_t i = 0; i < sizeof name; ++i) pc::poke8(scratch, i, uint8_t(name[i]));
  for (size_t i = 0; i < text.size(); ++i) pc::poke8(scratch, uint16_t(0x20 + i), uint8_t(text[i]));
  pc::Regs r;
  r.ax = 0x3C00;
  r.ds = scratch;
  r.dx = 0;
  pc::intr(0x21, r);
  const uint16_t handle = r.ax;
  r = {};
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = uint16_t(text.size());
  r.ds = scratch;
  r.dx = 0x20;
  pc::intr(0x21, r);
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  pc::intr(0x21, r);
}

// A leading " @XX" of the tail: the mode, and the tail without it. -1 without one.
int take_mode_argument(uint16_t psp) {
  const uint8_t length = pc::peek8(psp, kTailOffset);
  if (length < 4 || pc::peek8(psp, kTailOffset + 1) != ' ' || pc::peek8(psp, kTailOffset + 2) != '@') return -1;
  const std::string digits = {char(pc::peek8(psp, kTailOffset + 3)), char(pc::peek8(psp, kTailOffset + 4))};
  const int mode = int(std::strtol(digits.c_str(), nullptr, 16));
  const uint8_t cut = uint8_t(length < 5 ? length : 5);
  for (uint16_t i = 1; i + cut <= length + 1u; ++i)
    pc::poke8(psp, uint16_t(kTailOffset + i), pc::peek8(psp, uint16_t(kTailOffset + i + cut)));
  pc::poke8(psp, kTailOffset, uint8_t(length - cut));
  return mode;
}

int probe() {
  pc::Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  const uint16_t psp = r.bx;
  const int mode = take_mode_argument(psp);
  if (mode >= 0) {
    r = {};
    r.ax = uint16_t(mode);
    pc::intr(0x10, r);
    return run_child(psp);
  }
  r = {};
  r.ax = 0x0003;
  pc::intr(0x10, r);
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column)
      pc::poke16(0xB800, uint16_t((row * kColumns + column) * 2), cell(row, column));
  r = {};
  r.ax = 0x0200;
  r.dx = 0x0A05;  // row 10, column 5
  pc::intr(0x10, r);
  r = {};
  r.ax = 0x0100;
  r.cx = 0x0205;  // lines 2 to 5
  pc::intr(0x10, r);

  const uint16_t status = run_child(psp);

  r = {};
  r.ax = 0x0300;
  pc::intr(0x10, r);
  char line[64];
  std::snprintf(line, sizeof line, "status %u\ncursor %u %u shape %u %u\n", status, r.dh(), r.dl(), r.ch(), r.cl());
  std::string report = line;
  int differ = 0;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const uint16_t now = pc::peek16(0xB800, uint16_t((row * kColumns + column) * 2));
      if (now == cell(row, column)) continue;
      if (++differ > 60) continue;
      std::snprintf(line, sizeof line, "%d %d %02x %02x\n", row, column, now & 0xFF, now >> 8);
      report += line;
    }
  std::snprintf(line, sizeof line, "differ %d\n", differ);
  report += line;
  write_report(psp, report);
  return status;
}

}  // namespace

int main(int argc, char** argv) { pc::run_program(argc, argv, {"screen_probe", probe}); }
