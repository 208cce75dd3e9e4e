// The run-time library's own data: one record at DS:0000 of the program's data segment,
// as a real run-time's variables sit in the data segment of the program it is linked into.
// It holds only plain numbers and data-segment offsets, never host pointers, so that a
// program that scribbles over it can at worst make the library fail, never make it touch
// memory outside its own data segment. Internal to the library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/machine/address.h"
#include "platform/machine/regs.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/image.h"

namespace crt {

// A stream: one entry of the run-time's stream table. Programs hold `Stream*` (a host
// pointer to the entry in the data segment) and never look inside.
struct Stream {
  uint16_t flags = 0;             // kStream* below; 0 = a free entry
  uint8_t handle = 0;             // the DOS handle
  uint8_t put_back = 0;           // the character put back (with kStreamPutBack)
  uint16_t buffer = 0;            // data-segment offset of the buffer, 0 = not set up yet
  uint16_t buffer_size = 0;
  uint16_t next = 0;              // index in the buffer of the next byte to read
  uint16_t end = 0;               // reading: bytes in the buffer; writing: bytes waiting
  uint32_t buffer_position = 0;   // file position of the buffer's first byte
  uint32_t last_read_at = 0;      // file position of the last character read (kStreamLastRead)
  uint32_t put_back_at = 0;       // the position ftell gives while a character is put back
  uint8_t single = 0;             // the one-byte buffer of a stream without a heap buffer
  uint8_t reserved[3] = {};
};

namespace detail {

inline constexpr uint16_t kCodeSignature = 0x5243;   // "CR" at CS:0000, the DGROUP word at CS:0002
inline constexpr uint16_t kStateMagic = 0x7472;      // "rt"
inline constexpr uint32_t kStreamSlots = 20;
inline constexpr uint32_t kScratchBytes = 128;       // a DOS path with its NUL

// Stream flags.
inline constexpr uint16_t kStreamOpen = 0x0001;
inline constexpr uint16_t kStreamRead = 0x0002;       // opened for reading
inline constexpr uint16_t kStreamWrite = 0x0004;      // opened for writing
inline constexpr uint16_t kStreamAppend = 0x0008;     // every write goes to the end of the file
inline constexpr uint16_t kStreamEof = 0x0010;
inline constexpr uint16_t kStreamError = 0x0020;
inline constexpr uint16_t kStreamPutBack = 0x0040;    // `put_back` holds a character
inline constexpr uint16_t kStreamLastRead = 0x0080;   // `last_read_at` is the last character's
inline constexpr uint16_t kStreamWriting = 0x0100;    // the buffer holds bytes to be written
inline constexpr uint16_t kStreamThrough = 0x0200;    // written out at the end of every call
inline constexpr uint16_t kStreamStandard = 0x0400;   // stdin, stdout or stderr
inline constexpr uint16_t kStreamHeapBuffer = 0x0800; // the buffer came from the near heap
inline constexpr uint16_t kStreamChecked = 0x1000;    // the buffer and the device test are done

struct State {
  uint16_t magic = 0;
  uint16_t data_segment = 0;
  uint16_t psp = 0;
  uint16_t doserrno = 0;           // the last DOS error code (0 after a success)
  uint32_t near_top = 0;           // bytes of the data segment that belong to the program
  uint32_t stack_pointer = 0;      // the modelled SP; 10000h = the top of a full segment
  uint16_t data_end = 0;           // end of the initialised data (the stack stays above it)
  uint16_t reserved = 0;
  uint16_t heap = 0;               // the near heap: first block header, end (0 = no heap)
  uint16_t heap_end = 0;
  pc::FarPtr break_saved{};        // INT 23h before the run-time first changed it
  pc::FarPtr break_ignore{};       // the run-time's ignoring INT 23h handler, once registered
  uint16_t argc = 0;               // the argument vector of the run-time start-up
  uint16_t argv = 0;               // data-segment offset of its near pointers
  uint8_t handles[kHandleSlots] = {};  // the table of open handles (kHandle* flags)
  // A file name handed to DOS when the program's is not in the data segment, and the CR LF
  // form of a text-mode write on its way to DOS.
  uint8_t scratch[kScratchBytes] = {};
  Stream streams[kStreamSlots];
};

static_assert(sizeof(State) <= kRuntimeDataBytes, "the run-time's data must fit its area");

// The running program's run-time data, or null when the run-time was not started in this
// process's current program (or its record is damaged).
State* state();
// The DOS error of a failed check, recorded as if DOS had answered it; returns it.
uint16_t record_error(State& s, uint16_t error);

// DOS calls of the run-time, each recording its result; each returns 0 or the DOS error.
uint16_t dos(State& s, pc::Regs& r);
uint16_t dos_read(State& s, uint8_t handle, uint16_t offset, uint16_t count, uint16_t& done);
uint16_t dos_write(State& s, uint8_t handle, uint16_t offset, uint16_t count, uint16_t& done);
uint16_t dos_seek(State& s, uint8_t handle, uint8_t origin, uint32_t offset, uint32_t& position);
// The data-segment offset of a name for DS:DX: in place when it lies in the data segment,
// else copied into the scratch area; false (error 3 recorded) when it is too long.
bool dos_name(State& s, const char* name, uint16_t& offset);
bool handle_open(const State& s, int handle);

}  // namespace detail
}  // namespace crt
