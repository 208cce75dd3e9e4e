// Large-page ANM animations: 320x200 frames of one byte a pixel, one record a frame, in pages
// of up to 64 KB behind a header, a colour-cycle block, a palette and a page table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

// One colour range of the cycle block, as the file stores it (the accumulator word is 0).
struct AnmCycleRange {
  uint16_t rate = 0;   // 16384 moves the range one place a cycling tick
  uint16_t flags = 0;  // bit 1: towards the lower index
  uint8_t low = 0, high = 0;
};

struct AnmFile {
  std::array<Rgb8, 256> palette = {};
  uint16_t frames_per_second = 10;
  uint8_t cycle_rate_version = 0;        // header byte 19h: non-zero asks the player to convert the rates
  std::array<AnmCycleRange, 16> cycles = {};
  bool has_last_delta = false;           // header byte 1Ah: the last record turns the last frame into the first
  bool last_delta_valid = false;         // header byte 1Bh
  std::vector<Bytes> records;            // in order; with a last-to-first delta it is the last one
  std::optional<uint32_t> frames;        // header 40h; unset: the number of records
  unsigned records_per_page = 256;       // most records one page takes (1-256)
};

// The whole file, the pages filled in record order, each at 0B00h + n × 10000h; false with a
// message when a record does not fit a page or there are more than 256 pages.
bool write_anm(const AnmFile& anm, Bytes& file, std::string& error);

// An animation of whole frames (64000 bytes each, the first written in full, each further one
// as the delta from the one before) and, with `loop_delta`, the delta from the last frame
// back to the first, marked usable in the header.
AnmFile animation_from_frames(const std::vector<Bytes>& frames, const std::array<Rgb8, 256>& palette,
                              uint16_t frames_per_second, bool loop_delta);

}  // namespace media
