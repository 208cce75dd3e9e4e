// DOS's own data: the system file table, the current process, drive and directory, the
// disk transfer address, the exit code of the last child, find-directory slots, the
// critical-error test hook, the free space of drive C: and a pending Ctrl-Break. One plain record in the shared machine mapping, so that a child
// process started by exec sees and edits the same DOS.
#pragma once
#include <cstdint>

#include "platform/machine/address.h"
#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr const char* kStateName = "dos.state";

// DOS error codes (AX with carry set).
inline constexpr uint16_t kErrInvalidFunction = 1;
inline constexpr uint16_t kErrFileNotFound = 2;
inline constexpr uint16_t kErrPathNotFound = 3;
inline constexpr uint16_t kErrTooManyOpenFiles = 4;
inline constexpr uint16_t kErrAccessDenied = 5;
inline constexpr uint16_t kErrInvalidHandle = 6;
inline constexpr uint16_t kErrArenaTrashed = 7;
inline constexpr uint16_t kErrInsufficientMemory = 8;
inline constexpr uint16_t kErrInvalidBlock = 9;
inline constexpr uint16_t kErrBadFormat = 11;
inline constexpr uint16_t kErrInvalidAccess = 12;
inline constexpr uint16_t kErrInvalidDrive = 15;
inline constexpr uint16_t kErrNotSameDevice = 17;
inline constexpr uint16_t kErrNoMoreFiles = 18;
inline constexpr uint16_t kErrFileExists = 80;
inline constexpr uint16_t kErrFailOnCritical = 83;

inline constexpr uint8_t kDriveC = 2;        // 0 = A:
inline constexpr uint8_t kLogicalDrives = 3;  // A:, B: (absent) and C:
inline constexpr uint32_t kSftEntries = 64;
inline constexpr uint32_t kJftEntries = 20;
inline constexpr uint8_t kJftUnused = 0xFF;
inline constexpr uint32_t kFindSlots = 16;
inline constexpr uint32_t kDirBytes = 68;     // current directory text, as 47h returns it

enum class SftKind : uint8_t { free, file, console, null_device };

struct SftEntry {
  SftKind kind = SftKind::free;
  uint8_t open_mode = 0;      // AL of the open call (access in bits 0-2, no-inherit bit 7)
  uint16_t ref_count = 0;     // handles (in all processes) that name this entry
  int32_t host_fd = -1;       // file: the host descriptor; console: 1 (stdout) or 2 (stderr)
  uint8_t opener_depth = 0;   // exec depth of the process that opened it: its host fd is
                              // valid in that process and in the processes it started
  bool written = false;       // IOCTL: "file has been written"
  char name[13] = {};         // the DOS 8.3 name, for the critical-error hook
};

struct CriticalHook {
  char operation[8] = {};     // "open", "create", "read", "write"; empty = no hook
  char name[13] = {};         // DOS 8.3 name (upper case), "*" = any
  uint8_t error_code = 2;     // DI low byte: 2 = drive not ready
  uint16_t remaining = 0;     // how many more times the hook fires
  uint16_t pass = 0;          // matching operations that go through before it first fires
};

struct State {
  uint16_t first_mcb = 0;       // segment of the first memory control block
  uint16_t top_segment = 0;     // end of conventional memory
  uint16_t current_psp = 0;
  FarPtr dta{};
  uint8_t current_drive = kDriveC;
  char current_dir[kDirBytes] = {};  // without drive and leading backslash, upper case
  uint16_t last_return = 0;     // AH = how the last child ended, AL = its exit code
  uint8_t exit_type = 0;        // set by a process as it ends: 0 normal, 1 ctrl-c, 2 critical abort
  uint8_t depth = 0;            // exec nesting of the running process (0 = first program)
  SftEntry sft[kSftEntries];
  char find_dir[kFindSlots][kDirBytes] = {};  // directories of searches in progress
  uint32_t find_serial[kFindSlots] = {};      // the search (find first) that set each slot
  uint32_t find_serials = 0;                  // find firsts so far
  uint8_t next_find_slot = 0;
  CriticalHook critical;
  int64_t disk_free = -1;       // free bytes left on drive C: (VPC_DISK_FREE); -1 = no limit
  bool break_pending = false;   // Ctrl-Break was pressed (INT 1Bh); the next break check sees it
  // Console input: the rest of a line read through handle 0.
  uint8_t input_line[130] = {};
  uint8_t input_length = 0;
  uint8_t input_pos = 0;
};

inline State& state(Machine& m) { return m.record<State>(kStateName); }

}  // namespace pc::dos
