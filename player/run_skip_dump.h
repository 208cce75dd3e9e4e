// RunSkipDump: the delta operations that turn one 320x200 frame of one byte a pixel into the
// next. A run repeats a value, a skip leaves frame bytes as they are, a dump copies bytes
// from the operations. Runs and dumps go to the frame as whole spans.
#pragma once
#include <cstdint>
#include <cstring>

namespace play {

inline constexpr uint32_t kDeltaFrameBytes = 64000;

// Opcodes: 00h n v run; 01h-7Fh dump of that many bytes; 81h-FFh skip of (op - 80h);
// 80h and a little-endian word: 0 end, 1-7FFFh skip, 8000h + n dump, C000h + n run.
inline constexpr uint8_t kOpRun = 0x00;
inline constexpr uint8_t kOpLong = 0x80;
inline constexpr uint16_t kLongDump = 0x8000;
inline constexpr uint16_t kLongRun = 0xC000;

enum class DeltaEnd : uint8_t {
  done,              // the end operation was reached
  read_past_body,    // an operation needs bytes beyond the body
  write_past_frame,  // an operation would write past the frame's last byte
};

struct DeltaResult {
  // The frame position after the last operation, in 32 bits: above 64000 when skips carried
  // it past the frame or an operation would have written past it.
  uint32_t end_position = 0;
  DeltaEnd how = DeltaEnd::done;
};

// A 64000-byte frame in host memory.
struct HostFrame {
  uint8_t* bytes = nullptr;
  void copy(uint32_t at, const uint8_t* from, uint32_t count) { std::memcpy(bytes + at, from, count); }
  void fill(uint32_t at, uint8_t value, uint32_t count) { std::memset(bytes + at, value, count); }
};

// A frame in the machine's memory (the mode 13h screen at A0000h), written through span
// writes and fills.
struct MachineFrame {
  uint32_t base = 0;  // linear address of the frame's first byte
  void copy(uint32_t at, const uint8_t* from, uint32_t count);
  void fill(uint32_t at, uint8_t value, uint32_t count);
};

// Applies the operations of `length` bytes to the frame, from position 0 to the end
// operation. Nothing is read outside the operations and nothing written outside the 64000
// bytes: the first operation that would do either stops the decoding before it writes.
template <class Frame>
DeltaResult decode_run_skip_dump(uint32_t length, const uint8_t* ops, Frame& frame);

extern template DeltaResult decode_run_skip_dump<HostFrame>(uint32_t, const uint8_t*, HostFrame&);
extern template DeltaResult decode_run_skip_dump<MachineFrame>(uint32_t, const uint8_t*, MachineFrame&);

}  // namespace play
