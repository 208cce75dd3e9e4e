/*
 * Sets up DOS on a machine and gives it a running process. `install_dos` comes first, as the arena
 * and file table it builds on a fresh machine are what the start functions draw on. A first
 * program is then either built as a bare process or loaded from a file, while a child started by
 * exec only joins the existing state. Both start functions return false with a message in `error`,
 * and both make the new PSP current as their last step.
 */
#include "platform/dos/dos.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos/arena.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/exec.h"
#include "platform/dos/files.h"
#include "platform/dos/int21.h"
#include "platform/dos/paths.h"
#include "platform/dos/psp.h"

namespace pc {

namespace {

// Below the first control block: the interrupt vectors, the BIOS data area and the
// 0050h area; DOS's own tables live in its record, not in conventional memory.
constexpr uint16_t kFirstMcbSegment = 0x0060;
constexpr uint16_t kParagraphsPerKb = 64;

bool tail_fits(const std::string& tail, std::string& error) {
  if (tail.size() <= dos::kMaxTailChars) return true;
  error = "the command line is longer than DOS allows (126 characters)";
  return false;
}

void make_current(Machine& m, uint16_t psp) {
  dos::State& s = dos::state(m);
  s.current_psp = psp;
  // The transfer area starts out at PSP:80h, over the command tail, as DOS programs expect.
  s.dta = {dos::kPspTail, psp};
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void install_dos(Machine& m) {
  dos::install_interrupts(m);
  // A joining process registers its handlers above but must leave the shared record alone, since
  // its parent is still using it.
  if (!m.fresh()) return;
  dos::State& s = dos::state(m);
  s = dos::State{};
  // At 64 paragraphs per KB, 640 KB puts the top at segment A000h.
  dos::arena_init(m, kFirstMcbSegment, uint16_t(reported_memory_kb(m.profile()) * kParagraphsPerKb));
  dos::sft_init(m);
  dos::read_critical_hook(m);
  s.disk_free = m.profile().disk_free_bytes;
}

bool start_dos_process(Machine& m, const char* name, const std::string& tail, std::string& error,
                       uint32_t min_paragraphs) {
  if (!tail_fits(tail, error)) return false;
  uint16_t psp = 0;
  std::string path = "C:\\" + dos::upper(name) + ".EXE";
  min_paragraphs = std::max<uint32_t>(min_paragraphs, dos::kPspParagraphs);
  if (dos::create_process(m, dos::boot_environment(m), path, tail, 0, min_paragraphs, 0xFFFF, psp)) {
    uint16_t largest = 0;
    dos::arena_largest(m, largest);
    // The need is rounded up and the free space down, so the message never understates the
    // shortage: 65 paragraphs needed read as 2 KB, 127 free as 1 KB.
    error = "not enough memory to start the program: it needs " + std::to_string((min_paragraphs + 63) / 64) +
            " KB, VPC_MEMORY leaves " + std::to_string(largest / 64) + " KB free";
    return false;
  }
  make_current(m, psp);
  return true;
}

bool start_dos_process_from_image(Machine& m, const std::string& host_file, const std::string& tail,
                                  std::string& error) {
  if (!tail_fits(tail, error)) return false;
  std::vector<uint8_t> file;
  uint16_t e = 0;
  // A file that is too large is not a failure to open, so it falls through to the message below.
  if (!dos::read_host_file(host_file, file, e) && e != dos::kErrInsufficientMemory) {
    error = "cannot open '" + host_file + "'";
    if (e != dos::kErrFileNotFound) error += ": not a readable file";
    if (e != dos::kErrFileNotFound && errno) error += std::string(" (") + std::strerror(errno) + ")";
    return false;
  }
  dos::ProgramImage image;
  // An error left over from reading skips the parse and keeps its code for the message.
  if (e || (e = dos::parse_program_image(file, image))) {
    error = "'" + host_file + "' " +
            (e == dos::kErrInsufficientMemory ? "is too large for conventional memory"
                                              : "is not a program this machine can run");
    return false;
  }
  dos::State& s = dos::state(m);
  // The file has been read and parsed by now, so a bad one leaves the first process untouched. The
  // release must come before `create_process`, which needs the memory.
  if (s.current_psp) {
    // Replace the first program's process: its memory and handles start over.
    dos::release_process(m, s.current_psp);
    dos::sft_init(m);
    // If creation fails below, no released PSP is left behind as the current one.
    s.current_psp = 0;
  }
  uint16_t psp = 0;
  std::string path = "C:\\" + dos::upper(base_name(host_file));
  if (dos::create_process(m, dos::boot_environment(m), path, tail, 0, image.min_paragraphs, image.max_paragraphs,
                          psp)) {
    error = "not enough memory to load '" + host_file + "'";
    return false;
  }
  dos::load_image(m, image, psp);
  make_current(m, psp);
  return true;
}

void join_dos_process(Machine& m) {
  // The parent is inside INT 21h, which cleared the interrupt flag; DOS starts every program
  // with interrupts enabled, so that its timer ticks and keys come in.
  m.set_interrupts_enabled(true);
  const char* text = std::getenv("VPC_PSP");
  if (text && *text) {
    char* end = nullptr;
    unsigned long psp = std::strtoul(text, &end, 16);
    // The whole text must be a hexadecimal number from 1 to FFFEh; otherwise the PSP in the shared
    // record stands.
    if (*end == 0 && psp > 0 && psp < 0xFFFF) dos::state(m).current_psp = uint16_t(psp);
  }
  // Host processes started from here would otherwise inherit this value.
  unsetenv("VPC_PSP");
}

uint16_t current_psp(Machine& m) { return dos::state(m).current_psp; }

}  // namespace pc
