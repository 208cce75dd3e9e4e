/*
 * Runs a DOS program as a child process and returns to its parent when it ends. exec_program
 * resolves the name, reads and parses the file into a ProgramImage, builds the process, loads the
 * image into machine memory and runs the host program named by the image's native tag. The State
 * is shared by both ends: exec_program switches the current PSP, DTA and depth before the run and
 * restores them after it. terminate_process leaves the exit type there, which exec_program joins
 * with the child's status into the return code.
 */
#include "platform/dos/exec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos/arena.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"
#include "platform/dos/files.h"
#include "platform/dos/native_tag.h"
#include "platform/dos/paths.h"
#include "platform/dos/psp.h"

namespace pc::dos {

namespace {

// Covers every header word the parser reads; the last one is at 0x18.
constexpr uint32_t kMzHeaderMinBytes = 0x1C;
constexpr uint32_t kPageBytes = 512;
constexpr uint32_t kMaxLoadBytes = 0xA0000;     // no more fits in conventional memory
constexpr uint32_t kMaxComBytes = 0xFF00;       // a .COM image and its PSP share one segment
constexpr uint32_t kComStackBytes = 0x100;
constexpr uint16_t kComEntryOffset = 0x100;
// Parameter block of 4B00h.
constexpr uint16_t kExecEnvironment = 0;
// A far pointer: the offset word is at 2 and the segment word at 4.
constexpr uint16_t kExecTail = 2;

// Little-endian: bytes 34 12 give 0x1234. There is no bounds check, so the caller must know that
// at + 1 lies inside the vector.
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }


// {"SUB", "A.EXE"} gives C:\SUB\A.EXE; no parts give the root, C:\.
std::string join_path(const std::vector<std::string>& parts) {
  std::string path = "C:";
  for (const std::string& p : parts) path += "\\" + p;
  return parts.empty() ? path + "\\" : path;
}

bool native_program_exists(Machine& m, const std::string& program) {
  std::string path = std::string(m.profile().bin_dir) + "/" + program;
  return access(path.c_str(), X_OK) == 0;
}

}  // namespace

// O_NONBLOCK keeps the open from waiting on a FIFO. A failed open is passed on as -1, and
// read_host_fd turns its errno into the DOS error.
bool read_host_file(const std::string& path, std::vector<uint8_t>& bytes, uint16_t& error) {
  return read_host_fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), bytes, error);
}

// Takes over the descriptor and closes it on every path. A negative one is accepted if errno still
// holds the reason from the open. After a failure, bytes may hold part of the file.
bool read_host_fd(int fd, std::vector<uint8_t>& bytes, uint16_t& error) {
  bytes.clear();
  if (fd < 0) {
    error = errno == ENOENT || errno == ENOTDIR ? kErrFileNotFound : kErrAccessDenied;
    return false;
  }
  struct stat st {};
  error = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = kErrAccessDenied;
    errno = 0;  // not a regular file
  }
  else if (uint64_t(st.st_size) > kMaxLoadBytes + 0x10000) error = kErrInsufficientMemory;
  // Read to the end (a file may hold more or less than its size says), never past the
  // largest loadable image.
  uint8_t chunk[65536];
  while (error == 0) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = kErrAccessDenied;  // errno says why
    if (n <= 0) break;
    // Tested before the chunk is added, so the buffer never grows past 0xB0000 bytes even if the
    // file grows while it is read.
    if (bytes.size() + size_t(n) > kMaxLoadBytes + 0x10000) error = kErrInsufficientMemory;
    else bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // close may change errno, and the caller may want the reason the read failed.
  int saved = errno;
  close(fd);
  errno = saved;
  return error == 0;
}

// The signature alone decides the format, not the file's extension; anything without it is taken
// as a .COM image. After an error the image may be partly filled and must not be used.
uint16_t parse_program_image(const std::vector<uint8_t>& file, ProgramImage& image) {
  image = ProgramImage{};
  bool mz = file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (mz) {
    if (file.size() < kMzHeaderMinBytes) return kErrBadFormat;
    uint32_t last_page_bytes = word_at(file, 0x02);
    uint32_t pages = word_at(file, 0x04);
    uint32_t relocation_count = word_at(file, 0x06);
    uint32_t header_bytes = uint32_t(word_at(file, 0x08)) * 16;
    uint32_t min_extra = word_at(file, 0x0A);
    uint32_t max_extra = word_at(file, 0x0C);
    uint32_t relocation_table = word_at(file, 0x18);
    if (pages == 0 || last_page_bytes >= kPageBytes) return kErrBadFormat;
    // The last page counts only its used bytes, and 0 means a full page: 3 pages with 0x50 in the
    // last give 1536 - 432 = 1104 bytes, with 0 they give 1536.
    uint32_t image_end = pages * kPageBytes - (last_page_bytes ? kPageBytes - last_page_bytes : 0);
    if (header_bytes < kMzHeaderMinBytes || header_bytes > image_end || header_bytes > file.size())
      return kErrBadFormat;
    // A file shorter than its header claims loads what it has, and bytes after the image are left
    // out. The check above keeps end from falling below header_bytes, so the subtraction cannot
    // wrap.
    uint32_t end = std::min<uint32_t>(image_end, uint32_t(file.size()));
    if (end - header_bytes > kMaxLoadBytes) return kErrInsufficientMemory;
    image.exe = true;
    image.load_module.assign(file.begin() + header_bytes, file.begin() + end);
    uint32_t load_paragraphs = uint32_t(image.load_module.size() + 15) / 16;
    image.min_paragraphs = kPspParagraphs + load_paragraphs + min_extra;
    // Capped at 0xFFFF paragraphs, yet never below the minimum, even when the header's maximum is
    // smaller than its minimum.
    image.max_paragraphs = std::max(image.min_paragraphs, std::min<uint32_t>(0xFFFF, kPspParagraphs + load_paragraphs + max_extra));
    // A relocated word must lie within the load module and its minimum extra memory, the only
    // space the program is sure to have.
    uint32_t fixable = (load_paragraphs + min_extra) * 16;
    for (uint32_t i = 0; i < relocation_count; ++i) {
      size_t at = size_t(relocation_table) + size_t(i) * 4;
      if (at + 4 > file.size()) return kErrBadFormat;
      // Each entry is an offset word followed by a segment word: offset 4 in segment 2 is byte
      // 0x24 of the load module.
      uint32_t position = uint32_t(word_at(file, at + 2)) * 16 + word_at(file, at);
      if (position + 2 > fixable) return kErrBadFormat;
      image.relocations.push_back(position);
    }
  } else {
    if (file.size() > kMaxComBytes) return kErrInsufficientMemory;
    image.load_module = file;
    // PSP, image and stack room, rounded up to whole paragraphs: a 1000-byte file needs (256 +
    // 1000 + 256 + 15) / 16 = 95.
    image.min_paragraphs = uint32_t(kComEntryOffset + file.size() + kComStackBytes + 15) / 16;
    image.max_paragraphs = 0xFFFF;
  }
  // The search covers the load module only, so a tag in the header or after the image does not
  // count. A program without one is refused as a bad format.
  if (!find_native_tag(image.load_module.data(), image.load_module.size(), image.native)) return kErrBadFormat;
  return 0;
}

// The block at psp must already be allocated. An .EXE goes right after the PSP, and each relocated
// word gets the load segment added: 0x0012 loaded at segment 0x2010 becomes 0x2022.
void load_image(Machine& m, const ProgramImage& image, uint16_t psp) {
  if (!image.exe) {
    m.write_block(linear(psp, kComEntryOffset), image.load_module.data(), uint32_t(image.load_module.size()));
    return;
  }
  uint16_t load_segment = uint16_t(psp + kPspParagraphs);
  uint32_t base = linear(load_segment, 0);
  m.write_block(base, image.load_module.data(), uint32_t(image.load_module.size()));
  for (uint32_t at : image.relocations) {
    uint32_t address = (base + at) & kAddressMask;
    m.write16(address, uint16_t(m.read16(address) + load_segment));
  }
}

// Goes through the same parser as a file from disk; having no MZ signature, it gets the sizes of a
// .COM image.
ProgramImage builtin_command_image() {
  std::vector<uint8_t> file(kBuiltinCommandBytes, 0);
  write_native_tag(file, 0x10, kBuiltinCommandProgram);
  ProgramImage image;
  parse_program_image(file, image);
  return image;
}

uint16_t exec_program(Machine& m, const std::string& dos_name, uint16_t block_segment, uint16_t block_offset) {
  State& s = state(m);
  std::vector<std::string> parts;
  if (uint16_t e = split_dos_path(s.current_dir, dos_name, parts))
    return e == kErrInvalidDrive ? kErrPathNotFound : e;
  if (parts.empty()) return kErrFileNotFound;
  ProgramImage image;
  DriveEntry host;
  uint16_t error = find_entry(m, parts, false, host);
  // Only in the root directory, and only when the lookup finds nothing: a COMMAND.COM present on
  // the drive takes precedence.
  if (error == kErrFileNotFound && parts.size() == 1 && parts[0] == "COMMAND.COM") {
    image = builtin_command_image();  // no such file on C:: the platform's own interpreter
  } else if (error) {
    return error;
  } else {
    // DOS opens and reads the program file as any other: the critical-error hook reaches it.
    const char* name = parts.back().c_str();
    if (critical_error(m, "open", name, false) || critical_error(m, "read", name, false)) return kErrFailOnCritical;
    std::vector<uint8_t> file;
    if (!read_host_fd(open_entry(host, O_RDONLY | O_CLOEXEC), file, error)) return error;
    if ((error = parse_program_image(file, image))) return error;
  }
  // Checked before a process is created, so a missing host program leaves nothing to undo.
  if (!native_program_exists(m, image.native)) return kErrFileNotFound;

  uint16_t parent = s.current_psp;
  // A zero segment means the parent's environment, taken from its PSP; if that is zero too, the
  // boot environment is used below.
  uint16_t env_segment = m.read16(linear(block_segment, uint16_t(block_offset + kExecEnvironment)));
  if (env_segment == 0) env_segment = m.read16(linear(parent, kPspEnvironment));
  FarPtr tail_at{m.read16(linear(block_segment, uint16_t(block_offset + kExecTail))),
                 m.read16(linear(block_segment, uint16_t(block_offset + kExecTail + 2)))};
  uint8_t length = std::min<uint8_t>(m.read8(tail_at.linear_address()), kMaxTailChars);
  std::string tail;
  // The text starts after the count byte, and the cast makes the offset wrap within the segment.
  for (uint8_t i = 0; i < length; ++i) tail.push_back(char(m.read8(linear(tail_at.segment, uint16_t(tail_at.offset + 1 + i)))));

  uint16_t child = 0;
  if ((error = create_process(m, env_segment ? read_environment(m, env_segment) : boot_environment(m),
                              join_path(parts), tail, parent, image.min_paragraphs, image.max_paragraphs, child)))
    return error;
  load_image(m, image, child);

  FarPtr saved_dta = s.dta;
  s.current_psp = child;
  s.dta = {0x80, child};
  // Cleared so that a child which ends without setting a type does not pass on that of an earlier
  // program.
  s.exit_type = 0;
  ++s.depth;
  m.trace("exec %s %s", dos_name.c_str(), tail.c_str());
  char psp_text[16];
  std::snprintf(psp_text, sizeof psp_text, "%04X", child);
  int status = m.run_child(image.native, {}, {std::string("VPC_PSP=") + psp_text});
  --s.depth;
  // Back in the parent: whatever the child left behind is undone here as well.
  uint8_t type = s.exit_type;
  release_process(m, child);
  // The depth is already the parent's again: at depth 1, an entry opened at depth 2 is freed and
  // one opened at depth 1 stays.
  for (SftEntry& e : s.sft)
    if (e.kind != SftKind::free && e.opener_depth > s.depth) e = SftEntry{};
  s.current_psp = parent;
  s.dta = saved_dta;
  // Tested only after the clean-up, so a child that could not be run also leaves the parent's
  // state restored; last_return then keeps its old value.
  if (status < 0) return kErrFileNotFound;
  // Type in the high byte, status in the low one: type 3 with status 5 gives 0x0305.
  s.last_return = uint16_t(type << 8 | (status & 0xFF));
  return 0;
}

// The type must be stored before end_process, because exec_program reads it from the State once
// the child is gone.
void terminate_process(Machine& m, uint8_t status, uint8_t type) {
  State& s = state(m);
  release_process(m, s.current_psp);
  s.exit_type = type;
  if (!m.is_root_process()) m.trace("exit %04x", unsigned(status));
  m.end_process(status);
}

}  // namespace pc::dos
