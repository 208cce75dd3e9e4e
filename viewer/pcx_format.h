// PCX pictures in the viewer: the header fields it uses, lines of all planes run-length
// coded as one unit (runs may pass a line's end), and the writer's header and encoder.
// load_pcx and write_pcx_file are declared in picture_formats.h.
#pragma once
#include <cstdint>
#include <span>

namespace vumex {

inline constexpr uint16_t kPcxHeaderBytes = 128;
inline constexpr uint16_t kPcxHeaderReadBytes = 68;  // the fields the reader uses
inline constexpr uint8_t kPcxManufacturer = 0x0A;
inline constexpr uint8_t kPcxWrittenVersion = 5;
inline constexpr uint32_t kPcxOvershootBytes = 64;   // a run passing the line end lands here

struct PcxLineDecode {
  uint32_t used;       // source bytes taken
  uint32_t overshoot;  // bytes the last run wrote past the line's end (0-62)
  bool complete;       // the line was filled before the source ran out
};

// Decodes from `source` into `line` from offset `start` until `end` bytes are filled; a run
// is not cut at the end but carried into the overshoot (line must hold end + 63 bytes). A
// byte C0h-FFh is a run of its low 6 bits (0 stores nothing) of the byte after it. Never
// reads past the source: a line that the source cannot finish is not complete.
PcxLineDecode pcx_decode_line(std::span<const uint8_t> source, std::span<uint8_t> line, uint32_t start, uint32_t end);

// Codes `source` into `out` (at least twice the source's size); the bytes written. Runs
// never pass the source's end; single bytes below 40h stand as they are.
uint32_t pcx_encode_line(std::span<const uint8_t> source, std::span<uint8_t> out);

}  // namespace vumex
