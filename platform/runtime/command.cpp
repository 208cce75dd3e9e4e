#include "platform/runtime/command.h"

#include "platform/machine/cpu.h"
#include "platform/runtime/console.h"
#include "platform/runtime/runtime_error.h"

namespace pc::runtime {

namespace {

constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kEnvironmentMaxBytes = 0x8000;  // DOS keeps an environment under 32 KB
constexpr uint16_t kNameBytes = 128;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr int kDosInsufficientMemory = 8;

// Writes bytes into memory of the virtual PC.
void put_bytes(FarPtr at, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) poke8(at + uint16_t(i), uint8_t(bytes[i]));
}

// A blank FCB: default drive, blank name and extension.
void put_blank_fcb(FarPtr at) {
  poke8(at, 0);
  for (uint16_t i = 1; i < 12; ++i) poke8(at + i, ' ');
  for (uint16_t i = 12; i < 37; ++i) poke8(at + i, 0);
}

}  // namespace

std::string command_interpreter() {
  uint16_t env = peek16(console::program_psp(), kPspEnvironment);
  if (env != 0) {
    // NAME=VALUE strings, each ended by NUL, the list by an empty string.
    uint16_t at = 0;
    while (at < kEnvironmentMaxBytes && peek8(env, at) != 0) {
      std::string entry;
      while (at < kEnvironmentMaxBytes && peek8(env, at) != 0) entry += char(peek8(env, at++));
      ++at;
      if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
    }
  }
  return "\\COMMAND.COM";
}

std::string command_tail(std::string_view text) {
  std::string body = "/C ";
  body += text.substr(0, kMaxCommandText);
  std::string tail(1, char(body.size()));
  tail += body;
  tail += char(kCarriageReturn);
  return tail;
}

void run_command(std::string_view text, const char* place) {
  // DOS gives another program only memory that this one does not hold.
  console::release_spare_memory();

  std::string name = command_interpreter();
  if (name.size() >= kNameBytes) name.resize(kNameBytes - 1);  // DOS then reports it missing
  FarPtr name_at = console::runtime_data(console::kDataCommandName);
  put_bytes(name_at, name);
  poke8(name_at + uint16_t(name.size()), 0);

  FarPtr tail_at = console::runtime_data(console::kDataCommandTail);
  put_bytes(tail_at, command_tail(text));

  FarPtr fcb1 = console::runtime_data(console::kDataFcb1);
  FarPtr fcb2 = console::runtime_data(console::kDataFcb2);
  put_blank_fcb(fcb1);
  put_blank_fcb(fcb2);

  // Exec parameter block: environment (0 = a copy of ours), tail, FCB 1, FCB 2.
  FarPtr block = console::runtime_data(console::kDataExecBlock);
  poke16(block.segment, block.offset, 0);
  poke16(block.segment, uint16_t(block.offset + 2), tail_at.offset);
  poke16(block.segment, uint16_t(block.offset + 4), tail_at.segment);
  poke16(block.segment, uint16_t(block.offset + 6), fcb1.offset);
  poke16(block.segment, uint16_t(block.offset + 8), fcb1.segment);
  poke16(block.segment, uint16_t(block.offset + 10), fcb2.offset);
  poke16(block.segment, uint16_t(block.offset + 12), fcb2.segment);

  Regs r;
  r.ax = 0x4B00;
  r.ds = name_at.segment;
  r.dx = name_at.offset;
  r.es = block.segment;
  r.bx = block.offset;
  intr(0x21, r);
  if (!r.carry()) return;
  if (r.ax == kDosInsufficientMemory) runtime_error(kOutOfMemory, place, "Out of memory");
  runtime_error(kIllegalFunctionCall, place, "Illegal function call");
}

}  // namespace pc::runtime
