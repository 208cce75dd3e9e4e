/*
 * Runs one program through INT 21h calls alone, as an ordinary DOS program would. `run` finds its
 * PSP, splits the command tail into a name and arguments, shrinks its own block and tries each
 * candidate name with `exec`. The first one that starts supplies the exit code. If none does, the
 * last error picks the message and the result is 1.
 */
#include "platform/dos/command.h"

#include <string>
#include <vector>

#include "platform/dos/exec.h"
#include "platform/machine/cpu.h"

namespace pc::command {

namespace {

// Our own block, above the PSP: the name, the tail and the parameter block of exec.
constexpr uint16_t kNameOffset = 0x000;
constexpr uint16_t kTailOffset = 0x080;
constexpr uint16_t kBlockOffset = 0x100;
// Adding 15 rounds up to whole paragraphs, and 100h bytes are the PSP. The rest must cover the
// work area, whose parameter block ends at offset 10Dh.
constexpr uint16_t kResidentParagraphs = uint16_t((dos::kBuiltinCommandBytes + 0x100 + 15) / 16);
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrInsufficientMemory = 8;
constexpr uint16_t kErrBadFormat = 11;

void print(const char* text) {
  for (const char* p = text; *p; ++p) {
    Regs r;
    r.ax = 0x0200;
    r.dx = uint8_t(*p);
    intr(0x21, r);
  }
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// INT 21h 4B00h with the name and tail; 0 or the DOS error.
uint16_t exec(uint16_t psp, const std::string& name, const std::string& tail) {
  uint16_t work = uint16_t(psp + 0x10);
  // The loop runs one step past the name to store its terminating zero.
  for (size_t i = 0; i <= name.size(); ++i) poke8(work, uint16_t(kNameOffset + i), i < name.size() ? uint8_t(name[i]) : 0);
  // The count leaves out the closing carriage return: " A B" is stored as 4, the four characters,
  // then 0Dh.
  poke8(work, kTailOffset, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) poke8(work, uint16_t(kTailOffset + 1 + i), uint8_t(tail[i]));
  poke8(work, uint16_t(kTailOffset + 1 + tail.size()), '\r');
  poke16(work, kBlockOffset + 0, 0);  // the interpreter's environment
  poke16(work, kBlockOffset + 2, kTailOffset);
  poke16(work, kBlockOffset + 4, work);
  // The child gets the interpreter's own two default FCBs, at PSP:5Ch and PSP:6Ch.
  poke16(work, kBlockOffset + 6, 0x5C);
  poke16(work, kBlockOffset + 8, psp);
  poke16(work, kBlockOffset + 10, 0x6C);
  poke16(work, kBlockOffset + 12, psp);
  Regs r;
  r.ax = 0x4B00;
  r.ds = work;
  r.dx = kNameOffset;
  r.es = work;
  r.bx = kBlockOffset;
  intr(0x21, r);
  return r.carry() ? r.ax : 0;
}

}  // namespace

int run() {
  Regs r;
  r.ax = 0x6200;
  intr(0x21, r);
  uint16_t psp = r.bx;
  std::string tail;
  uint8_t length = peek8(psp, 0x80);
  // The tail area ends at PSP:FFh, so at most 127 bytes follow the count, whatever the count says.
  for (uint8_t i = 0; i < length && i < 127; ++i) tail.push_back(char(peek8(psp, uint16_t(0x81 + i))));

  size_t at = 0;
  while (at < tail.size() && blank(tail[at])) ++at;
  if (tail.compare(at, 2, "/C") != 0 && tail.compare(at, 2, "/c") != 0) return 0;
  at += 2;
  while (at < tail.size() && blank(tail[at])) ++at;
  // A slash ends the name as a blank does: "PROG/X" gives "PROG" and "/X", while "PROG A" keeps
  // the blank in " A".
  size_t end = at;
  while (end < tail.size() && !blank(tail[end]) && tail[end] != '/') ++end;
  std::string name = tail.substr(at, end - at);
  std::string args = tail.substr(end);
  if (name.empty()) return 0;

  // Keep only the interpreter's own memory; the rest is for the program.
  r = Regs{};
  r.ax = 0x4A00;
  r.es = psp;
  r.bx = kResidentParagraphs;
  intr(0x21, r);

  size_t last = name.find_last_of("\\/:");
  // The search starts behind the last separator, so the dots in "..\PROG" do not count as an
  // extension.
  bool has_extension = name.find('.', last == std::string::npos ? 0 : last + 1) != std::string::npos;
  std::vector<std::string> candidates = {name};
  if (!has_extension) {
    candidates.push_back(name + ".COM");
    candidates.push_back(name + ".EXE");
  }
  uint16_t error = kErrFileNotFound;
  for (const std::string& candidate : candidates) {
    error = exec(psp, candidate, args);
    if (error == 0) {
      r = Regs{};
      r.ax = 0x4D00;
      intr(0x21, r);
      return r.al();
    }
    // Only a missing file or path moves on to the next name; other errors stop here so that their
    // own message is printed.
    if (error != kErrFileNotFound && error != kErrPathNotFound) break;
  }
  if (error == kErrInsufficientMemory)
    print("Program too big to fit in memory\r\n");
  else if (error == kErrBadFormat)  // the file is there but holds no program this machine runs
    print("Error in EXE file\r\n");
  else
    print("Bad command or file name\r\n");
  return 1;
}

}  // namespace pc::command
