// A small DOS program for behaviour tests. The first word of its command tail chooses what
// it does; everything goes through INT 21h as a real program's would.
//   tail              prints its command tail as "[tail]"
//   file              writes OUT.TXT, reads it back, prints what it read
//   exec ARGS         shrinks its memory, runs COMSPEC with "/C ARGS", prints the child's status
//   run NAME ARGS     shrinks its memory, runs NAME with ARGS directly
//   key               reads one key and ends with its character code as exit status
//   critical ANSWER   installs an INT 24h handler answering ANSWER (0-3), opens DATA.TXT
//   handles           opens files until DOS refuses, prints the count and the error
//   err               writes a line to standard error (handle 2)
//   line              reads a line from standard input (handle 0) and prints it as "[line]"
//   inherit           creates SHARED.TXT, lets a child (PROBE.EXE) write to the same handle
//   append HANDLE     writes "child " to an inherited handle
//   names             tries to open and create each line of NAMES.TXT, prints the results
//   wait SECONDS      hooks the timer tick (INT 1Ch) and waits SECONDS x 18 ticks
//   fill COUNT        creates FULL.TXT, writes COUNT bytes (i mod 251) and prints the count taken
//   break [HOW]       installs an INT 23h handler (none with "default"; "carry" returns with
//                     carry set) and polls the input status (0Bh) until two breaks came
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/program.h"
#include "platform/machine/cpu.h"

namespace probe {

using pc::Regs;

uint16_t psp() {
  Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  return r.bx;
}

// Scratch memory of our own, above the PSP.
uint16_t scratch() { return uint16_t(psp() + 0x10); }

// Writes the text to a handle (INT 21h AH=40h); returns the count taken, 0 on an error.
uint16_t write_handle(uint16_t handle, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) pc::poke8(scratch(), uint16_t(0x600 + i), uint8_t(text[i]));
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = uint16_t(text.size());
  r.ds = scratch();
  r.dx = 0x600;
  pc::intr(0x21, r);
  return r.carry() ? 0 : r.ax;
}

void print(const std::string& text) { write_handle(1, text); }

std::string tail() {
  std::string t;
  uint8_t n = pc::peek8(psp(), 0x80);
  for (uint8_t i = 0; i < n; ++i) t.push_back(char(pc::peek8(psp(), uint16_t(0x81 + i))));
  return t;
}

void put_name(uint16_t offset, const std::string& name) {
  for (size_t i = 0; i <= name.size(); ++i)
    pc::poke8(scratch(), uint16_t(offset + i), i < name.size() ? uint8_t(name[i]) : 0);
}

// Calls INT 21h with DS:DX = a name; returns AX, and carry in `failed`.
uint16_t call_with_name(uint16_t ax, const std::string& name, uint16_t cx, bool& failed) {
  put_name(0x200, name);
  Regs r;
  r.ax = ax;
  r.cx = cx;
  r.ds = scratch();
  r.dx = 0x200;
  pc::intr(0x21, r);
  failed = r.carry();
  return r.ax;
}

int file_mode() {
  bool failed = false;
  uint16_t h = call_with_name(0x3C00, "out.txt", 0, failed);
  if (failed) return 10 + h;
  const std::string text = "written on C:";
  if (write_handle(h, text) != text.size()) return 30;
  Regs r;
  r.ax = 0x3E00;
  r.bx = h;
  pc::intr(0x21, r);
  h = call_with_name(0x3D00, "C:\\OUT.TXT", 0, failed);
  if (failed) return 40 + h;
  r = Regs{};
  r.ax = 0x3F00;
  r.bx = h;
  r.cx = 100;
  r.ds = scratch();
  r.dx = 0x500;
  pc::intr(0x21, r);
  if (r.carry()) return 50;
  std::string back;
  for (uint16_t i = 0; i < r.ax; ++i) back.push_back(char(pc::peek8(scratch(), uint16_t(0x500 + i))));
  print("read [" + back + "]\r\n");
  r = Regs{};
  r.ax = 0x3E00;
  r.bx = h;
  pc::intr(0x21, r);
  return back == text ? 0 : 60;
}

std::string comspec() {
  uint16_t env = pc::peek16(psp(), 0x2C);
  std::string entry;
  for (uint16_t i = 0; i < 0x1000; ++i) {
    char c = char(pc::peek8(env, i));
    if (c) {
      entry.push_back(c);
      continue;
    }
    if (entry.empty()) break;
    if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
    entry.clear();
  }
  return "\\COMMAND.COM";
}

int run_mode(const std::string& program, const std::string& args) {
  Regs r;
  r.ax = 0x4A00;
  r.es = psp();
  r.bx = 0x80;  // our PSP, scratch and a little more
  pc::intr(0x21, r);
  if (r.carry()) return 90;
  put_name(0x200, program);
  pc::poke8(scratch(), 0x100, uint8_t(args.size()));
  for (size_t i = 0; i < args.size(); ++i) pc::poke8(scratch(), uint16_t(0x101 + i), uint8_t(args[i]));
  pc::poke8(scratch(), uint16_t(0x101 + args.size()), '\r');
  uint16_t block[7] = {0, 0x100, scratch(), 0x5C, psp(), 0x6C, psp()};
  for (int i = 0; i < 7; ++i) pc::poke16(scratch(), uint16_t(0x180 + i * 2), block[i]);
  r = Regs{};
  r.ax = 0x4B00;
  r.ds = scratch();
  r.dx = 0x200;
  r.es = scratch();
  r.bx = 0x180;
  pc::intr(0x21, r);
  if (r.carry()) {
    print("exec error " + std::to_string(r.ax) + "\r\n");
    return 2;
  }
  r = Regs{};
  r.ax = 0x4D00;
  pc::intr(0x21, r);
  print("child status " + std::to_string(r.al()) + " type " + std::to_string(r.ah()) + "\r\n");
  return 0;
}

int key_mode() {
  Regs r;
  r.ax = 0x0000;
  pc::intr(0x16, r);
  print(std::string("key ") + char(r.al()) + "\r\n");
  return r.al();
}

int critical_mode(uint8_t answer) {
  int calls = 0;
  pc::FarPtr handler = pc::make_handler([&](Regs& r) {
    ++calls;
    print("int24 ah=" + std::to_string(r.ah() >> 3 & 7) + " di=" + std::to_string(r.di) + "\r\n");
    r.set_al(answer);
  });
  Regs r;
  r.ax = 0x2524;
  r.ds = handler.segment;
  r.dx = handler.offset;
  pc::intr(0x21, r);
  bool failed = false;
  uint16_t ax = call_with_name(0x3D00, "DATA.TXT", 0, failed);
  print("open " + std::string(failed ? "failed " : "ok ") + std::to_string(failed ? ax : 0) + " calls " +
        std::to_string(calls) + "\r\n");
  return 0;
}

int handles_mode() {
  int opened = 0;
  while (true) {
    bool failed = false;
    uint16_t ax = call_with_name(0x3D00, "DATA.TXT", 0, failed);
    if (failed) {
      print("opened " + std::to_string(opened) + " error " + std::to_string(ax) + "\r\n");
      return 0;
    }
    if (++opened > 100) return 1;
  }
}

int wait_mode(int seconds) {
  int ticks = 0;
  Regs r;
  r.ax = 0x351C;
  pc::intr(0x21, r);
  pc::FarPtr old{r.bx, r.es};
  pc::FarPtr hook = pc::make_handler([&](Regs& regs) {
    ++ticks;
    pc::call_handler(old, regs);
  });
  r = Regs{};
  r.ax = 0x251C;
  r.ds = hook.segment;
  r.dx = hook.offset;
  pc::intr(0x21, r);
  while (ticks < seconds * 18) pc::idle();
  r = Regs{};
  r.ax = 0x251C;
  r.ds = old.segment;
  r.dx = old.offset;
  pc::intr(0x21, r);
  char text[64];
  std::snprintf(text, sizeof text, "ticks %d after %.2f s\r\n", ticks, pc::machine().now_seconds());
  print(text);
  return 0;
}

int line_mode() {
  Regs r;
  r.ax = 0x3F00;
  r.bx = 0;
  r.cx = 40;
  r.ds = scratch();
  r.dx = 0x700;
  pc::intr(0x21, r);
  std::string line;
  for (uint16_t i = 0; i < r.ax; ++i) line.push_back(char(pc::peek8(scratch(), uint16_t(0x700 + i))));
  print("[" + line + "]");
  return 0;
}

int inherit_mode() {
  bool failed = false;
  uint16_t h = call_with_name(0x3C00, "SHARED.TXT", 0, failed);
  if (failed) return 10;
  write_handle(h, "parent ");
  int status = run_mode("PROBE.EXE", " append " + std::to_string(h));
  write_handle(h, "end");
  Regs r;
  r.ax = 0x3E00;
  r.bx = h;
  pc::intr(0x21, r);
  return status;
}

int names_mode() {
  bool failed = false;
  uint16_t h = call_with_name(0x3D00, "NAMES.TXT", 0, failed);
  if (failed) return 10;
  Regs r;
  r.ax = 0x3F00;
  r.bx = h;
  r.cx = 0x800;
  r.ds = scratch();
  r.dx = 0x800;
  pc::intr(0x21, r);
  std::string all;
  for (uint16_t i = 0; i < r.ax; ++i) all.push_back(char(pc::peek8(scratch(), uint16_t(0x800 + i))));
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    std::string name = all.substr(start, end - start);
    start = end == std::string::npos ? all.size() : end + 1;
    std::string report;
    for (uint16_t ax : {uint16_t(0x3D02), uint16_t(0x3C00)}) {
      uint16_t result = call_with_name(ax, name, 0, failed);
      report += failed ? " " + std::to_string(result) : " ok";
      if (!failed) {
        Regs c;
        c.ax = 0x3E00;
        c.bx = result;
        pc::intr(0x21, c);
      }
    }
    print(report.substr(1) + "\r\n");
  }
  return 0;
}

int fill_mode(uint16_t count) {
  bool failed = false;
  uint16_t h = call_with_name(0x3C00, "FULL.TXT", 0, failed);
  if (failed) return 10;
  for (uint16_t i = 0; i < count; ++i) pc::poke8(scratch(), uint16_t(0x1000 + i), uint8_t(i % 251));
  Regs r;
  r.ax = 0x4000;
  r.bx = h;
  r.cx = count;
  r.ds = scratch();
  r.dx = 0x1000;
  pc::intr(0x21, r);
  print(r.carry() ? "error " + std::to_string(r.ax) + "\r\n" : "wrote " + std::to_string(r.ax) + "\r\n");
  r = Regs{};
  r.ax = 0x3E00;
  r.bx = h;
  pc::intr(0x21, r);
  return 0;
}

int break_mode(const std::string& how) {
  int calls = 0;
  if (how != "default") {
    pc::FarPtr handler = pc::make_handler([&](Regs& r) {
      ++calls;
      if (how == "carry") r.set_carry(true);
    });
    Regs r;
    r.ax = 0x2523;
    r.ds = handler.segment;
    r.dx = handler.offset;
    pc::intr(0x21, r);
  }
  while (calls < 2) {
    Regs r;
    r.ax = 0x0B00;
    pc::intr(0x21, r);
  }
  char text[48];
  std::snprintf(text, sizeof text, "calls %d flag %02X\r\n", calls, pc::peek8(0x40, 0x71));
  print(text);
  return 0;
}

int entry() {
  std::string t = tail();
  size_t start = t.find_first_not_of(' ');
  std::string rest = start == std::string::npos ? "" : t.substr(start);
  std::string mode = rest.substr(0, rest.find(' '));
  std::string args = rest.size() > mode.size() ? rest.substr(mode.size() + 1) : "";
  if (mode == "tail") {
    print("[" + t + "]\r\n");
    return 0;
  }
  if (mode == "file") return file_mode();
  if (mode == "exec") return run_mode(comspec(), "/C " + args);
  if (mode == "run") {
    std::string program = args.substr(0, args.find(' '));
    return run_mode(program, args.size() > program.size() ? args.substr(program.size()) : "");
  }
  if (mode == "key") return key_mode();
  if (mode == "critical") return critical_mode(uint8_t(args.empty() ? 3 : args[0] - '0'));
  if (mode == "handles") return handles_mode();
  if (mode == "line") return line_mode();
  if (mode == "names") return names_mode();
  if (mode == "inherit") return inherit_mode();
  if (mode == "append") return write_handle(uint16_t(std::atoi(args.c_str())), "child ") == 6 ? 0 : 1;
  if (mode == "wait") return wait_mode(std::atoi(args.c_str()));
  if (mode == "fill") return fill_mode(uint16_t(std::atoi(args.c_str())));
  if (mode == "break") return break_mode(args);
  if (mode == "err") {
    write_handle(2, "to stderr\r\n");
    return 0;
  }
  print("unknown mode\r\n");
  return 99;
}

}  // namespace probe

int main(int argc, char** argv) { pc::run_program(argc, argv, {"dos_probe", probe::entry}); }
