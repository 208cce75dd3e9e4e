// Fixtures for the player's tests: ANM files from the fixture writer and records made by
// hand for the faults, small pictures, and the frames a shot of the screen may show.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/host/testing.h"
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

// A colour as the screen shows it: the DAC keeps 6 bits of each component.
inline uint32_t dac_colour(uint32_t rgb) {
  auto shown = [](uint32_t c) {
    const uint32_t v = (c & 0xFF) >> 2;
    return v << 2 | v >> 4;
  };
  return shown(rgb >> 16) << 16 | shown(rgb >> 8) << 8 | shown(rgb);
}

// A shot that shows none of the frames.
inline constexpr int kNoFrame = -1;

// The frames a run may show, as colour indices, with the palette they are shown in.
struct Expected {
  std::vector<Bytes> frames;
  std::array<uint32_t, 256> colours = {};  // as shown
  std::set<int> cycling;                   // indices whose colours rotate: any of their range's colours will do
  std::set<uint32_t> cycling_colours;

  bool shows_pixel(uint32_t seen, uint8_t index) const {
    return cycling.count(index) ? cycling_colours.count(seen) != 0 : seen == colours[index];
  }
  bool shows(const pc::testing::Image& shot, const Bytes& frame) const {
    for (size_t i = 0; i < frame.size(); ++i)
      if (!shows_pixel(shot.pixels[i], frame[i])) return false;
    return true;
  }
  // Every pixel from one frame or the other: the second frame was being written.
  bool mixes(const pc::testing::Image& shot, const Bytes& from, const Bytes& to) const {
    for (size_t i = 0; i < from.size(); ++i)
      if (!shows_pixel(shot.pixels[i], from[i]) && !shows_pixel(shot.pixels[i], to[i])) return false;
    return true;
  }
  // The frame the shot shows (the one at `hint` and its successor are tried first).
  int frame_of(const pc::testing::Image& shot, int hint) const {
    if (shot.width != 320 || shot.height != 200) return kNoFrame;
    for (int f : {hint, hint + 1})
      if (f >= 0 && size_t(f) < frames.size() && shows(shot, frames[size_t(f)])) return f;
    for (size_t f = 0; f < frames.size(); ++f)
      if (shows(shot, frames[f])) return int(f);
    return kNoFrame;
  }
};

inline Expected expected_from(const std::vector<Bytes>& frames, const std::array<media::Rgb8, 256>& palette) {
  Expected e;
  e.frames = frames;
  for (size_t i = 0; i < 256; ++i)
    e.colours[i] = dac_colour(uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue);
  return e;
}

// The times of the DAC index writes at `index` in a run's trace, from the first file opened
// to the start-up mode set again at the end (the BIOS loads its own
// palettes with the modes).
inline std::vector<double> dac_index_writes(const pc::testing::RunResult& r, int index) {
  char at[16];
  std::snprintf(at, sizeof at, "out 03c8 %02x", index);
  const std::vector<std::string> opens = r.trace_lines("int 21 ax=3d0");
  const std::vector<std::string> modes = r.trace_lines("int 10 ax=0003");
  const double from = opens.empty() ? 0 : std::stod(opens.front());
  const double to = modes.empty() ? 1e9 : std::stod(modes.back());
  std::vector<double> times;
  for (const std::string& line : r.trace_lines(at))
    if (std::stod(line) > from && std::stod(line) < to) times.push_back(std::stod(line));
  return times;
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
