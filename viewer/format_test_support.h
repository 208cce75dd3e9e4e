// For the tests of the picture readers and writers: files on drive C: through a reader,
// pictures made from colour indices, written through a writer, and read back as indices.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/runtime/crt/handles.h"
#include "tools/media/format_checks.h"
#include "tools/media/oracles.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/picture_formats.h"
#include "viewer/test_machine.h"

namespace vumex::testing {

using Bytes = std::vector<uint8_t>;
using Reader = uint16_t (*)(uint16_t);
using Writer = uint16_t (*)(uint16_t, uint16_t);

inline Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// `file` as NAME on drive C: through `reader`; the picture (0 for none) and load_result.
inline uint16_t load_file(ViewerPc& pc, const Bytes& file, Reader reader, const std::string& name = "PICTURE.DAT") {
  pc.put_file(name, to_string(file));
  const int handle = crt::open(name.c_str(), crt::kOpenBinary);
  EXPECT_GE(handle, 5);
  load_state() = {0xEEEE, 1, 0xEEEE};
  const uint16_t picture = reader(uint16_t(handle));
  crt::close(handle);
  return picture;
}

// The picture's whole pixel buffer, plane after plane at their paragraphs.
inline Bytes picture_planes(uint16_t picture) {
  const Picture p = picture_record(picture);
  const size_t plane = ((size_t(p.bits_per_pixel) * p.width + 7) / 8) * p.height;
  Bytes out;
  for (unsigned k = 0; k <= p.planes_minus_1; ++k) {
    const uint8_t* at = pc::machine().ram_view(uint16_t(p.buffer_segment + k * p.plane_paragraphs), 0, uint32_t(plane));
    out.insert(out.end(), at, at + plane);
  }
  return out;
}

// Colour indices, top row first.
inline media::checks::Pixels picture_pixels(uint16_t picture) {
  const Picture p = picture_record(picture);
  return media::checks::from_planes(picture_planes(picture), p.width, p.height, p.bits_per_pixel, p.planes_minus_1 + 1);
}

inline Bytes palette_data(uint16_t picture) {
  const uint16_t block = picture_record(picture).palette;
  if (!block) return {};
  const uint8_t* d = near_bytes(palette_block_data(block), palette_block_data_length(block));
  return Bytes(d, d + palette_block_data_length(block));
}

// A new picture of the given depth holding `indices` (top row first), with a palette block
// of `type` whose data are `palette`.
inline uint16_t make_picture(int width, int height, int bits, int planes, const Bytes& indices, uint8_t type = 0,
                             const Bytes& palette = {}) {
  const uint16_t picture = picture_create(uint16_t(width), uint16_t(height), uint8_t(bits), uint8_t(planes - 1));
  EXPECT_NE(picture, 0);
  Picture& p = picture_record(picture);
  const size_t line = (size_t(bits) * width + 7) / 8;
  for (int k = 0; k < planes; ++k) {
    uint8_t* plane = pc::machine().ram_view(uint16_t(p.buffer_segment + k * p.plane_paragraphs), 0, uint32_t(line * height));
    std::memset(plane, 0, line * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned v = (indices[size_t(y) * width + x] >> (k * bits)) & ((1u << bits) - 1);
        uint8_t& byte = plane[size_t(height - 1 - y) * line + size_t(x) * bits / 8];
        byte = uint8_t(byte | v << (8 - bits - (x * bits) % 8));
      }
  }
  if (type) {
    p.palette = palette_block_create(type, uint16_t(palette.size()));
    if (!palette.empty()) std::memcpy(near_bytes(palette_block_data(p.palette), uint32_t(palette.size())), palette.data(), palette.size());
  }
  return picture;
}

// Fills the free far memory with a pattern, so that a reader that leaves pixels unwritten
// shows it.
inline void dirty_far_memory() {
  const uint16_t paragraphs = far_largest_free();
  const uint16_t block = far_alloc(paragraphs);
  if (uint8_t* at = pc::machine().ram_view(block, 0, uint32_t(paragraphs) * 16)) std::memset(at, 0xA5, uint32_t(paragraphs) * 16);
  far_free(block);
}

// What `writer` writes of the picture, with its result.
inline Bytes write_file(ViewerPc& pc, uint16_t picture, Writer writer, uint16_t* result = nullptr,
                        const std::string& name = "WRITTEN.DAT") {
  const int handle = crt::open(name.c_str(), crt::kAccessWrite | crt::kOpenCreate | crt::kOpenTruncate | crt::kOpenBinary);
  EXPECT_GE(handle, 5);
  const uint16_t r = writer(uint16_t(handle), picture);
  if (result) *result = r;
  crt::close(handle);
  return to_bytes(pc.file(name));
}

// `file` with the bytes from `at` on replaced.
inline Bytes with_bytes(const Bytes& file, size_t at, std::initializer_list<uint8_t> bytes) {
  Bytes f = file;
  for (uint8_t b : bytes) f[at++] = b;
  return f;
}

inline Bytes random_indices(size_t count, unsigned colours, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes b(count);
  for (auto& v : b) v = uint8_t(random() % colours);
  return b;
}

// Smooth: long runs and gradients, so strings grow long and the table fills slowly.
inline Bytes smooth_indices(int width, int height, unsigned colours) {
  Bytes b(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b[size_t(y) * width + x] = uint8_t(((x / 7 + y / 5) + (x * y) / 997) % colours);
  return b;
}

// A 6-bit palette of `entries` colours with distinct channel values.
inline Bytes dac_ramp(int entries) {
  Bytes p(size_t(entries) * 3);
  for (int i = 0; i < entries; ++i) {
    p[size_t(i) * 3] = uint8_t(i * 7 % 64);
    p[size_t(i) * 3 + 1] = uint8_t((i * 13 + 5) % 64);
    p[size_t(i) * 3 + 2] = uint8_t((63 - i) % 64);
  }
  return p;
}

}  // namespace vumex::testing
