// Readers for tests, written from the file layouts alone and sharing no code with the
// writers: PIC, clip and BSAVE pictures, RunSkipDump deltas, ANM files and IFF chunks. Each
// reads strictly: anything out of place is a failure with a message.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace media::checks {

using Bytes = std::vector<uint8_t>;

// A picture as colour indices, top row first.
struct Pixels {
  int width = 0, height = 0;
  Bytes indices;
  uint8_t at(int x, int y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
};

// The viewer's buffer layout (planes of (bits × width + 7) ÷ 8-byte lines, bottom line first,
// plane k holding colour bits k × bits upwards) back to colour indices.
Pixels from_planes(const Bytes& planes, int width, int height, int bits, int plane_count);

struct PicFile {
  int width = 0, height = 0, x = 0, y = 0, bits = 0, planes = 0;
  uint8_t mode_letter = 0;
  int palette_type = 0;
  Bytes palette;
  int block_count = 0;
  std::vector<int> block_unpacked;  // each block's unpacked size
  Bytes data;                       // the planes, back to back
};
bool read_pic(const Bytes& file, PicFile& pic, std::string& error);

// One PicBlock at `at`: checks its sizes and decodes it; moves `at` past it.
bool decode_pic_block(const Bytes& file, size_t& at, Bytes& out, std::string& error);

struct ClipFile {
  int size_word = 0, width = 0, height = 0, x = 0, y = 0, bits = 0, planes = 0;
  bool compressed = false;
  bool run_crosses_plane = false;  // a compressed run passes from one plane into the next
  Bytes data;
};
bool read_clip(const Bytes& file, ClipFile& clip, std::string& error);

struct BsaveFile {
  uint8_t kind = 0;
  int segment = 0, offset = 0, length = 0;
  bool packed = false, counted = false;
  int blocks = 0;
  Bytes data;
};
bool read_bsave(const Bytes& file, BsaveFile& bsave, std::string& error);
// The screen a BSAVE data size stands for ('A', 'E', 'O', 'B' when `mode_b`, 'H', 'L'; 0
// for none), and its rows as colour indices.
char bsave_letter(size_t data_bytes, bool mode_b);
bool bsave_pixels(const Bytes& data, char letter, Pixels& pixels);

// Applies a RunSkipDump delta to a 64000-byte frame; false when it reads past its bytes,
// writes past the frame or has no end operation. `end` is the position after the last
// operation.
struct DeltaStats {
  size_t end = 0;
  int short_runs = 0, short_dumps = 0, short_skips = 0, long_runs = 0, long_dumps = 0, long_skips = 0;
  int odd_words = 0;  // long operations not every decoder reads alike: 4000h, 8000h, C000h
};
bool apply_run_skip_dump(const uint8_t* ops, size_t length, Bytes& frame, DeltaStats& stats, std::string& error);

struct AnmFile {
  int pages = 0, record_count = 0, width = 0, height = 0, frames = 0, frames_per_second = 0;
  uint8_t cycle_rate_version = 0, has_last_delta = 0, last_delta_valid = 0;
  struct Range {
    int accumulator, rate, flags, low, high;
  };
  std::array<Range, 16> cycles = {};
  std::array<uint32_t, 256> palette = {};  // 0xRRGGBB
  struct Page {
    int first, count, bytes;
  };
  std::vector<Page> page_table;
  std::vector<Bytes> records;  // in record order, gathered from the pages
};
bool read_anm(const Bytes& file, AnmFile& anm, std::string& error);
// Applies one record (42h, flags, body) to a frame: body type 0 or 1.
bool apply_anm_record(const Bytes& record, Bytes& frame, DeltaStats& stats, std::string& error);

// The chunks of a FORM, in order (ids and data), with its type; sizes and pads checked.
struct IffChunk {
  std::string id;
  Bytes data;
};
bool read_iff_chunks(const Bytes& file, std::string& form_type, std::vector<IffChunk>& chunks, std::string& error);

}  // namespace media::checks
