// Fixtures for the player's tests: ANM files from the fixture writer and records made by
// hand for the faults, and small pictures.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/media/anm_writer.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/run_skip_dump.h"

namespace play::testing {

using Bytes = std::vector<uint8_t>;

// Distinct 8-bit components, so that a swapped channel or a wrong entry shows.
inline std::array<media::Rgb8, 256> test_palette() {
  std::array<media::Rgb8, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return palette;
}

inline Bytes anm_file(const media::AnmFile& anm) {
  Bytes file;
  std::string error;
  EXPECT_TRUE(media::write_anm(anm, file, error)) << error;
  return file;
}

inline std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An animation of these records, one frame each, at `rate` frames a second.
inline media::AnmFile anm_of_records(std::vector<Bytes> records, uint16_t rate = 70) {
  media::AnmFile anm;
  anm.palette = test_palette();
  anm.frames_per_second = rate;
  anm.records = std::move(records);
  return anm;
}

// A record of 42h, flags 0 and the body.
inline Bytes record_with_body(const Bytes& body) {
  Bytes record = {0x42, 0x00};
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

// A delta record that sets one byte of the screen.
inline Bytes one_byte_record(uint16_t at, uint8_t value) {
  media::RunSkipDumpWriter ops;
  ops.add_skip(at).dump(&value, 1).end();
  return media::delta_record(ops.bytes());
}

// A 256-colour PCX picture of one colour, in the test palette.
inline std::string one_colour_pcx(int width, int height, uint8_t colour) {
  media::IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels.assign(size_t(width) * size_t(height), colour);
  const auto palette = test_palette();
  for (size_t i = 0; i < 256; ++i) image.palette[i] = {palette[i].red, palette[i].green, palette[i].blue};
  return as_text(media::write_pcx(image, {}));
}

}  // namespace play::testing
