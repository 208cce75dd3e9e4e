// DOS handles as the run-time keeps them: the table of open handles (which handles the
// program opened, and which are in text mode), opening, closing and writing a handle, the
// text/binary switch, and the recorded DOS error of the last call.
//
// Every DOS call the run-time makes records its result in `doserrno()`: 0 after a success,
// DOS's error code after a failure. A request the run-time refuses before DOS sees it records
// the code DOS gives for the same fault: 6 (invalid handle) for a handle or stream that is
// not open, 9 (invalid memory block address) for a buffer that is not inside the program's
// data segment or a count that would wrap, 3 (path not found) for a name longer than a DOS
// path, 12 (invalid access) for a bad open mode, 25 (seek error) for a seek before the start.
#pragma once
#include <cstdint>

#include "platform/machine/regs.h"

namespace crt {

// DOS error codes the run-time records itself.
inline constexpr uint16_t kErrInvalidFunction = 1;
inline constexpr uint16_t kErrPathNotFound = 3;
inline constexpr uint16_t kErrInvalidHandle = 6;
inline constexpr uint16_t kErrInvalidBlock = 9;
inline constexpr uint16_t kErrInvalidAccess = 12;
inline constexpr uint16_t kErrSeek = 25;

// The table of open handles, one byte per handle 0-31.
inline constexpr int kHandleSlots = 32;
inline constexpr uint8_t kHandleOpen = 0x01;
inline constexpr uint8_t kHandleDevice = 0x40;  // a character device (IOCTL 4400h at the open)
inline constexpr uint8_t kHandleText = 0x80;    // text mode: LF goes out as CR LF
// Handles 0-4 are DOS's standard handles: open at start-up (0-2 in text mode, 3-4 binary),
// never closed by the run-time.
inline constexpr int kFirstProgramHandle = 5;

// Flags of `open`: the low byte is the DOS open mode (AL of 3Dh: access 0 read, 1 write,
// 2 read and write, in bits 0-2; sharing and no-inherit bits above it).
inline constexpr int kAccessRead = 0;
inline constexpr int kAccessWrite = 1;
inline constexpr int kAccessReadWrite = 2;
inline constexpr int kOpenCreate = 0x0100;    // create the file when it does not exist (3Ch)
inline constexpr int kOpenTruncate = 0x0200;  // with kOpenCreate: always create it anew (3Ch)
inline constexpr int kOpenBinary = 0x8000;    // binary mode (text mode without it)

// Modes of `setmode`.
inline constexpr int kModeText = 0x4000;
inline constexpr int kModeBinary = 0x8000;

// The recorded DOS error, a variable in the program's data segment (0 when the run-time is
// not started). Programs may set it, to clear it or to record a fault of their own.
uint16_t doserrno();
void set_doserrno(uint16_t error);
// INT 21h with the registers, recording the result; returns the DOS error (0 = success).
uint16_t dos_call(pc::Regs& r);

// Opens or creates a file; the name is any NUL-terminated text of at most 127 characters
// (handed to DOS from the data segment: in place when it lies there, else copied into the
// run-time's own path buffer). Returns the handle, marked open in the table, or -1.
int open(const char* name, int flags);
// Creates a new file of a name no other file of the folder has (DOS 5Ah). `folder` is empty
// or ends in '\\' and needs 9 bytes of room after its text: DOS writes the new name there.
// Returns the handle, marked open in the table, or -1.
int create_unique(char* folder, int flags);
// Closes a handle the table marks open (the mark is cleared first, then DOS 3Eh).
int close(int handle);
// Writes `count` bytes from the data segment; in text mode every LF goes out as CR LF.
// Returns the number of the caller's bytes taken (fewer on a full disk), or -1.
int write(int handle, const void* buffer, unsigned count);
// Switches a handle to kModeText or kModeBinary; returns the mode it had, or -1.
int setmode(int handle, int mode);
// The table entry of a handle (0 for a handle outside the table).
uint8_t handle_flags(int handle);
// Closes every handle from 5 to 31 that the table marks open: for each, the mark is
// cleared first, then DOS 3Eh. Handles 0-4 are left to DOS.
void close_open_handles();

}  // namespace crt
