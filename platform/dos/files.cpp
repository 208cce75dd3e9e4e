#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dos/critical.h"
#include "platform/dos/ctrl_break.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"
#include "platform/dos/paths.h"
#include "platform/dos/psp.h"

namespace pc::dos {

namespace {

constexpr uint32_t kBdaActivePage = 0x462;
constexpr uint32_t kBdaCursorPositions = 0x450;  // one word (column, row) per page
constexpr uint16_t kTabWidth = 8;
// IOCTL device information words.
constexpr uint16_t kInfoConsole = 0x80D3;   // device, console input and output, not at end
constexpr uint16_t kInfoNull = 0x8084;      // device, null device
constexpr uint16_t kInfoNotWritten = 0x0040;
constexpr size_t kUniqueNameChars = 8;  // 5Ah: eight hexadecimal digits, no extension
constexpr int kUniqueNameAttempts = 64;

uint16_t sft_allocate(Machine& m, SftKind kind, uint8_t mode, int host_fd, const std::string& name,
                      uint16_t& handle) {
  State& s = state(m);
  int slot = -1;
  for (uint16_t h = 0; h < kJftEntries; ++h)
    if (jft_entry(m, h) == kJftUnused) {
      slot = h;
      break;
    }
  int entry = -1;
  for (uint32_t i = 0; i < kSftEntries; ++i)
    if (s.sft[i].kind == SftKind::free) {
      entry = int(i);
      break;
    }
  if (slot < 0 || entry < 0) {
    if (kind == SftKind::file && host_fd >= 0) close(host_fd);
    return kErrTooManyOpenFiles;
  }
  SftEntry& e = s.sft[entry];
  e = SftEntry{};
  e.kind = kind;
  e.open_mode = mode;
  e.ref_count = 1;
  e.host_fd = host_fd;
  e.opener_depth = s.depth;
  std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
  m.write8(linear(s.current_psp, uint16_t(kPspJft + slot)), uint8_t(entry));
  handle = uint16_t(slot);
  return 0;
}

SftEntry* entry_of(Machine& m, uint16_t handle) {
  uint8_t index = jft_entry(m, handle);
  if (index >= kSftEntries) return nullptr;
  SftEntry& e = state(m).sft[index];
  return e.kind == SftKind::free ? nullptr : &e;
}

// Opens the device a name stands for, if it is one.
bool open_device(Machine& m, const std::string& dos_name, uint8_t mode, uint16_t& handle, uint16_t& error) {
  std::vector<std::string> parts;
  if (split_dos_path(state(m).current_dir, dos_name, parts) != 0 || parts.empty()) return false;
  std::string device;
  if (!is_device_name(parts.back(), device)) return false;
  bool console = device == "CON";
  error = sft_allocate(m, console ? SftKind::console : SftKind::null_device, mode, console ? 1 : -1, device, handle);
  return true;
}

// Drive C:'s free space follows every change of a file's length (VPC_DISK_FREE).
void account_length_change(Machine& m, int64_t before, int64_t after) {
  State& s = state(m);
  if (s.disk_free >= 0) s.disk_free = std::max<int64_t>(0, s.disk_free - (after - before));
}

// How far a file may grow: its length plus the free space (no limit: none).
int64_t longest_allowed(Machine& m, int64_t length) {
  int64_t room = state(m).disk_free;
  return room < 0 ? INT64_MAX : length + room;
}

int64_t host_length(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
}

// The components of a DOS name from the current directory; a name on another drive is a
// path not found (3), as these calls report it.
uint16_t split_name(Machine& m, const std::string& dos_name, std::vector<std::string>& parts) {
  const uint16_t e = split_dos_path(state(m).current_dir, dos_name, parts);
  return e == kErrInvalidDrive ? kErrPathNotFound : e;
}

// The entry of a DOS name that must already exist as a file of drive C: (not a device, not
// the root, not a directory).
uint16_t existing_file(Machine& m, const std::string& dos_name, DriveEntry& entry) {
  std::vector<std::string> parts;
  if (uint16_t e = split_name(m, dos_name, parts)) return e;
  std::string device;
  if (parts.empty() || is_device_name(parts.back(), device)) return kErrAccessDenied;
  if (uint16_t e = find_entry(m, parts, false, entry)) return e;
  return S_ISREG(entry.st.st_mode) ? 0 : kErrAccessDenied;
}

// A descriptor just opened on an entry: still a regular file (one swapped in for the entry
// looked up may be anything), or closed with error 5.
uint16_t check_regular(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return 0;
  close(fd);
  return kErrAccessDenied;
}

uint16_t errno_error() {
  switch (errno) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    default: return kErrAccessDenied;
  }
}

// Console input: one line with simple editing, echoed; handed out over several reads.
uint16_t console_read(Machine& m, uint32_t buffer, uint16_t count) {
  State& s = state(m);
  if (s.input_pos >= s.input_length) {
    s.input_length = 0;
    s.input_pos = 0;
    const size_t max_chars = sizeof s.input_line - 2;
    check_break(m);
    while (true) {
      Regs r;
      r.ax = 0x0000;
      m.interrupt(0x16, r);
      uint8_t c = r.al();
      if (is_break_key(m, r.ax)) {
        // The break ends the line typed so far; when the program goes on, so does the read.
        raise_break(m);
        s.input_length = 0;
        continue;
      }
      if (c == '\r') break;
      if (c == 8) {
        if (s.input_length > 0) {
          --s.input_length;
          static const uint8_t erase[] = {8, ' ', 8};
          console_write(m, 1, erase, sizeof erase);
        }
        continue;
      }
      if (c == 0 || s.input_length >= max_chars) continue;
      s.input_line[s.input_length++] = c;
      console_write(m, 1, &c, 1);
    }
    static const uint8_t crlf[] = {'\r', '\n'};
    console_write(m, 1, crlf, sizeof crlf);
    s.input_line[s.input_length++] = '\r';
    s.input_line[s.input_length++] = '\n';
  }
  uint16_t done = 0;
  while (done < count && s.input_pos < s.input_length) m.write8(buffer + done++, s.input_line[s.input_pos++]);
  return done;
}

// The host create behind 3Ch and 5Ah, for a name already split into components. Without
// `exclusive` an existing file is cut to 0 bytes; with it an existing entry (of any host
// spelling) is a clash, kErrFileExists. A folder without owner write permission takes no
// new file, whoever the host process runs as.
uint16_t create_in_drive(Machine& m, const std::vector<std::string>& parts, bool exclusive, uint16_t& handle) {
  DriveEntry entry;
  if (uint16_t e = find_entry(m, parts, true, entry)) return e;
  if (entry.exists && exclusive) return kErrFileExists;
  const std::string& name = parts.back();
  if (critical_error(m, "create", name.c_str(), true)) return kErrFailOnCritical;
  int64_t old_length = 0;
  if (entry.exists) {
    if (!S_ISREG(entry.st.st_mode) || read_only_mode(entry.st.st_mode)) return kErrAccessDenied;
    old_length = int64_t(entry.st.st_size);
  } else {
    struct stat folder {};
    if (fstat(entry.dir.get(), &folder) == 0 && read_only_mode(folder.st_mode)) return kErrAccessDenied;
  }
  int fd = open_entry(entry, O_RDWR | O_CREAT | (exclusive ? O_EXCL : O_TRUNC));
  if (fd < 0) return exclusive && errno == EEXIST ? kErrFileExists : errno_error();
  if (uint16_t e = check_regular(fd)) return e;
  account_length_change(m, old_length, 0);
  uint16_t result = sft_allocate(m, SftKind::file, 2, fd, name, handle);
  if (result == 0) state(m).sft[jft_entry(m, handle)].written = true;
  return result;
}

}  // namespace

void sft_init(Machine& m) {
  State& s = state(m);
  for (SftEntry& e : s.sft) e = SftEntry{};
  auto set = [&](uint32_t i, SftKind kind, int fd, const char* name) {
    s.sft[i].kind = kind;
    s.sft[i].open_mode = 2;
    s.sft[i].host_fd = fd;
    std::strncpy(s.sft[i].name, name, sizeof s.sft[i].name - 1);
  };
  set(0, SftKind::console, 1, "CON");
  set(1, SftKind::null_device, -1, "AUX");
  set(2, SftKind::null_device, -1, "PRN");
  set(3, SftKind::console, 2, "CON");
}

void sft_release(Machine& m, uint8_t index) {
  State& s = state(m);
  if (index >= kSftEntries) return;
  SftEntry& e = s.sft[index];
  if (e.kind == SftKind::free) return;
  if (e.ref_count > 1) {
    --e.ref_count;
    return;
  }
  // Only a process at or below the opener's depth holds the host descriptor.
  if (e.kind == SftKind::file && e.host_fd >= 0 && e.opener_depth <= s.depth) close(e.host_fd);
  e = SftEntry{};
}

void console_write(Machine& m, int host_fd, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t page = m.read8(kBdaActivePage);
    Regs r;
    r.bx = uint16_t(page << 8 | 0x07);
    if (data[i] == '\t') {
      // DOS expands tabs on the console to the next multiple of eight columns.
      uint8_t column = m.read8(kBdaCursorPositions + uint32_t(page & 7) * 2);
      uint16_t blanks = uint16_t(kTabWidth - column % kTabWidth);
      for (uint16_t b = 0; b < blanks; ++b) {
        r.ax = 0x0E20;
        m.interrupt(0x10, r);
      }
      continue;
    }
    r.ax = uint16_t(0x0E00 | data[i]);
    m.interrupt(0x10, r);
  }
  size_t written = 0;
  while (written < count) {
    ssize_t n = ::write(host_fd, data + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
}

uint16_t file_open(Machine& m, const std::string& dos_name, uint8_t mode, uint16_t& handle) {
  uint8_t access = mode & kOpenAccessMask;
  if (access > 2) return kErrInvalidAccess;
  uint16_t error = 0;
  if (open_device(m, dos_name, mode, handle, error)) return error;
  std::vector<std::string> parts;
  if (uint16_t e = split_name(m, dos_name, parts)) return e;
  if (parts.empty()) return kErrAccessDenied;  // the root directory
  DriveEntry entry;
  if (uint16_t e = find_entry(m, parts, false, entry)) return e;
  std::string name = parts.back();
  if (critical_error(m, "open", name.c_str(), access != 0)) return kErrFailOnCritical;
  if (!S_ISREG(entry.st.st_mode)) return kErrAccessDenied;
  // A read-only file opens for reading only, whoever the host process runs as.
  if (access != 0 && read_only_mode(entry.st.st_mode)) return kErrAccessDenied;
  static const int kFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd = open_entry(entry, kFlags[access]);  // no O_CLOEXEC: children inherit it
  if (fd < 0) return errno_error();
  if (uint16_t e = check_regular(fd)) return e;
  return sft_allocate(m, SftKind::file, mode, fd, name, handle);
}

uint16_t file_create(Machine& m, const std::string& dos_name, uint16_t& handle) {
  uint16_t error = 0;
  if (open_device(m, dos_name, 2, handle, error)) return error;
  std::vector<std::string> parts;
  if (uint16_t e = split_name(m, dos_name, parts)) return e;
  if (parts.empty()) return kErrAccessDenied;
  return create_in_drive(m, parts, false, handle);
}

uint16_t file_create_unique(Machine& m, const std::string& folder, std::string& full_name, uint16_t& handle) {
  const char last = folder.empty() ? ':' : folder.back();
  if (last != '\\' && last != '/' && last != ':') return kErrPathNotFound;
  if (folder.size() + kUniqueNameChars + 1 > kMaxPathBytes) return kErrPathNotFound;
  std::random_device random;
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    char name[kUniqueNameChars + 1];
    std::snprintf(name, sizeof name, "%08X", unsigned(random()));
    std::vector<std::string> parts;
    if (uint16_t e = split_name(m, folder + name, parts)) return e;
    const uint16_t e = create_in_drive(m, parts, true, handle);
    if (e == kErrFileExists) continue;  // taken: another name
    if (e == 0) full_name = folder + name;
    return e;
  }
  return kErrAccessDenied;
}

uint16_t file_close(Machine& m, uint16_t handle) {
  uint8_t index = jft_entry(m, handle);
  if (!entry_of(m, handle)) return kErrInvalidHandle;
  m.write8(linear(state(m).current_psp, uint16_t(kPspJft + handle)), kJftUnused);
  sft_release(m, index);
  return 0;
}

uint16_t file_read(Machine& m, uint16_t handle, uint32_t buffer, uint16_t count, uint16_t& done) {
  done = 0;
  SftEntry* e = entry_of(m, handle);
  if (!e) return kErrInvalidHandle;
  if ((e->open_mode & kOpenAccessMask) == 1) return kErrAccessDenied;
  if (e->kind == SftKind::null_device || count == 0) return 0;
  if (e->kind == SftKind::console) {
    done = console_read(m, buffer, count);
    return 0;
  }
  if (critical_error(m, "read", e->name, false)) return kErrFailOnCritical;
  // Into plain RAM the bytes go straight; elsewhere (video memory) through a span write.
  uint8_t* view = m.ram_view(buffer, count);
  std::vector<uint8_t> bounce(view ? 0 : count);
  uint8_t* target = view ? view : bounce.data();
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(e->host_fd, target + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && got == 0) return kErrAccessDenied;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (!view) m.write_span(buffer, target, uint32_t(got));
  done = uint16_t(got);
  return 0;
}

uint16_t file_write(Machine& m, uint16_t handle, uint32_t buffer, uint16_t count, uint16_t& done) {
  if (const uint8_t* view = m.ram_view(buffer, count)) return file_write_bytes(m, handle, view, count, done);
  std::vector<uint8_t> data(count);
  m.read_block(buffer, data.data(), count);
  return file_write_bytes(m, handle, data.data(), count, done);
}

uint16_t file_write_bytes(Machine& m, uint16_t handle, const uint8_t* data, uint16_t count, uint16_t& done) {
  done = 0;
  SftEntry* e = entry_of(m, handle);
  if (!e) return kErrInvalidHandle;
  if ((e->open_mode & kOpenAccessMask) == 0 && e->kind == SftKind::file) return kErrAccessDenied;
  if (e->kind == SftKind::null_device) {
    done = count;
    return 0;
  }
  if (e->kind == SftKind::console) {
    check_break(m);
    console_write(m, e->host_fd, data, count);
    done = count;
    return 0;
  }
  if (critical_error(m, "write", e->name, true)) return kErrFailOnCritical;
  e->written = true;
  off_t at = lseek(e->host_fd, 0, SEEK_CUR);
  if (at < 0) return kErrAccessDenied;
  const int64_t length = host_length(e->host_fd);
  const int64_t allowed_end = longest_allowed(m, length);
  if (count == 0) {
    // A write of no bytes sets the file's length to the current position (as far as the
    // free space reaches).
    int64_t new_length = std::min<int64_t>(at, std::max(length, allowed_end));
    if (ftruncate(e->host_fd, off_t(new_length)) != 0) return kErrAccessDenied;
    account_length_change(m, length, new_length);
    return 0;
  }
  // A disk that fills takes what fits: DOS reports the short count without an error.
  size_t fits = at >= allowed_end ? 0 : size_t(std::min<int64_t>(count, allowed_end - at));
  size_t put = 0;
  while (put < fits) {
    ssize_t n = ::write(e->host_fd, data + put, fits - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the host disk is full
    put += size_t(n);
  }
  account_length_change(m, length, std::max<int64_t>(length, at + int64_t(put)));
  done = uint16_t(put);
  return 0;
}

uint16_t file_delete(Machine& m, const std::string& dos_name) {
  DriveEntry entry;
  if (uint16_t e = existing_file(m, dos_name, entry)) return e;
  if (read_only_mode(entry.st.st_mode)) return kErrAccessDenied;
  if (!unlink_entry(entry)) return errno_error();
  account_length_change(m, int64_t(entry.st.st_size), 0);
  return 0;
}

uint16_t file_rename(Machine& m, const std::string& old_name, const std::string& new_name) {
  DriveEntry from;
  if (uint16_t e = existing_file(m, old_name, from)) return e;
  std::vector<std::string> parts;
  if (uint16_t e = split_dos_path(state(m).current_dir, new_name, parts))
    return e == kErrInvalidDrive ? kErrNotSameDevice : e;
  std::string device;
  if (parts.empty() || is_device_name(parts.back(), device)) return kErrAccessDenied;
  DriveEntry to;
  if (uint16_t e = find_entry(m, parts, true, to)) return e;
  if (to.exists) return kErrAccessDenied;  // never over another file: nothing is lost
  if (!rename_entry(from, to)) return errno == EEXIST ? kErrAccessDenied : errno_error();
  return 0;
}

uint16_t file_seek(Machine& m, uint16_t handle, uint8_t origin, uint32_t offset, uint32_t& position) {
  SftEntry* e = entry_of(m, handle);
  if (!e) return kErrInvalidHandle;
  if (origin > 2) return kErrInvalidFunction;
  if (e->kind != SftKind::file) {
    position = 0;
    return 0;
  }
  // DOS keeps a 32-bit position: offsets from the current position or the end are signed
  // and the result wraps at 4 GB.
  int64_t base = 0;
  if (origin == 1) base = lseek(e->host_fd, 0, SEEK_CUR);
  if (origin == 2) base = lseek(e->host_fd, 0, SEEK_END);
  if (base < 0) return kErrAccessDenied;
  int64_t delta = origin == 0 ? int64_t(offset) : int64_t(int32_t(offset));
  uint32_t target = uint32_t(base + delta);
  if (lseek(e->host_fd, off_t(target), SEEK_SET) < 0) return kErrAccessDenied;
  position = target;
  return 0;
}

uint16_t file_ioctl(Machine& m, uint8_t function, uint16_t handle, uint16_t& info) {
  SftEntry* e = entry_of(m, handle);
  if (function > 1) return kErrInvalidFunction;
  if (!e) return kErrInvalidHandle;
  if (function == 1) return 0;  // set device information: accepted, nothing to change here
  switch (e->kind) {
    case SftKind::console: info = kInfoConsole; break;
    case SftKind::null_device: info = kInfoNull; break;
    default: info = uint16_t(kDriveC | (e->written ? 0 : kInfoNotWritten)); break;
  }
  return 0;
}

}  // namespace pc::dos
