// RunSkipDump deltas: the operations that turn one 320x200 frame of one byte a pixel into the
// next. A run repeats a value, a skip leaves bytes as they are, a dump copies bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/media/bytes.h"

namespace media {

inline constexpr size_t kFrameBytes = 64000;

// Writes the operations one by one, in the form asked for. The short forms: run 00h n v
// (n 0-255), dump n bytes (opcode n, 1-127), skip 80h + n (n 1-127). The long forms, 80h
// and a word: skip w (1-7FFFh), dump 8000h + n, run C000h + n (n 0-3FFFh); the word 0 ends.
class RunSkipDumpWriter {
 public:
  RunSkipDumpWriter& run(uint8_t count, uint8_t value);
  RunSkipDumpWriter& dump(const uint8_t* bytes, uint8_t count);
  RunSkipDumpWriter& skip(uint8_t count);
  RunSkipDumpWriter& long_skip(uint16_t count);
  RunSkipDumpWriter& long_dump(const uint8_t* bytes, uint16_t count);
  RunSkipDumpWriter& long_run(uint16_t count, uint8_t value);
  RunSkipDumpWriter& end();

  // Any length, in the shortest forms, split where a form's count ends. Counts that not
  // every decoder takes the same way are never written: no long dump or run of 0, no long
  // skip of exactly 4000h.
  RunSkipDumpWriter& add_skip(size_t count);
  RunSkipDumpWriter& add_dump(const uint8_t* bytes, size_t count);
  RunSkipDumpWriter& add_run(size_t count, uint8_t value);

  const Bytes& bytes() const { return ops_; }

 private:
  Bytes ops_;
};

// The operations, ending with 80h 00h 00h, that turn `previous` into `next` (both 64000
// bytes). Without `previous` every byte is written (no skips), so the frame comes out right
// over whatever the screen held. Unchanged stretches become skips, runs of four or more
// equal bytes runs, the rest dumps; nothing is written after the last change.
Bytes encode_frame_delta(const uint8_t* previous, const uint8_t* next);

// Records of an animation: 42h, flags 0, then the body: type 1 and the operations, or type 0
// and the 64000 bytes of a whole frame.
Bytes delta_record(const Bytes& operations);
Bytes raw_record(const uint8_t* frame);

}  // namespace media
