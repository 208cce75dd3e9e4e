// For the tests that run vumex headless as a program: its run with files and a script,
// picture files made by the fixture writers, what the display shows for a mode's palette,
// and shots compared with pixels the test computes.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/testing.h"
#include "tools/media/bsave_writer.h"
#include "tools/media/clip_writer.h"
#include "tools/media/planar.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/test_machine.h"

namespace vumex::testing {

using pc::testing::Image;
using pc::testing::RunResult;
using picture_builder::IndexedImage;

struct VumexRun {
  std::string machine = "vga";
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;
  std::string script;
  std::map<std::string, std::string> env;
  std::string drive_c;  // a folder of the test's own in place of a fresh drive C:
};

inline RunResult run_vumex(const VumexRun& run) {
  pc::testing::RunOptions o;
  o.program = "vumex";
  o.args = run.args;
  o.env = run.env;
  o.env["VPC_MACHINE"] = run.machine;
  o.files = run.files;
  o.script = run.script;
  o.drive_c = run.drive_c;
  o.timeout_seconds = 120;
  return pc::testing::run_headless(o);
}

// The shot a second into the run (then ESC ends it, with status 0).
inline Image shot_after_a_second(VumexRun run) {
  run.script = "1 shot p.png\n1.1 key esc\n";
  const RunResult r = run_vumex(run);
  EXPECT_EQ(r.status, 0) << r.err;
  Image shot;
  EXPECT_TRUE(r.shot("p.png", shot));
  return shot;
}

inline std::string text_of(const media::Bytes& b) { return std::string(b.begin(), b.end()); }

// width x height pixels of colours 0 to colours - 1, different from their neighbours.
inline IndexedImage pattern_image(uint16_t width, uint16_t height, int colours, int seed = 0) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels[size_t(y) * width + size_t(x)] = uint8_t((x * 3 + y * 7 + (x / 9) * (y / 5) + seed) % colours);
  return image;
}

inline IndexedImage flat_image(uint16_t width, uint16_t height, uint8_t colour) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * height, colour);
  return image;
}

inline std::string clip_file(const IndexedImage& image, int bits, int planes, media::ClipOptions options = {}) {
  return text_of(media::write_clip(media::planar_picture(image, bits, planes), options));
}

// What the display shows for DAC value v (6 bits).
inline uint32_t widen6(const uint8_t* rgb) {
  auto w = [](uint8_t v) { return uint32_t(v * 4 + v / 16); };
  return w(rgb[0]) << 16 | w(rgb[1]) << 8 | w(rgb[2]);
}

// The colours of DAC entries 0-255 right after the viewer sets the mode of `letter` on the
// machine (the picture brings no palette of its own).
inline std::array<uint32_t, 256> colours_after_mode_set(const char* machine, uint16_t letter) {
  ViewerPc pc({.machine = machine});
  set_video_mode_by_letter(letter);
  select_mode(letter);
  uint8_t dac[768];
  get_dac_block(dac, 0, 256);
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = widen6(dac + 3 * i);
  return colours;
}

inline std::array<uint32_t, 256> builtin_colours() {
  uint8_t dac[768];
  fill_builtin_palette(dac);
  std::array<uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[size_t(i)] = widen6(dac + 3 * i);
  return colours;
}

// Every pixel of the shot as `expected` says; the first few differences are reported.
inline void expect_shot(const Image& shot, int width, int height, const std::function<uint32_t(int, int)>& expected) {
  ASSERT_EQ(shot.width, width);
  ASSERT_EQ(shot.height, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t want = expected(x, y);
      if (shot.at(x, y) == want) continue;
      if (++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shot.at(x, y) << " not " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// The colour of each value, when every pixel of the shot shows its value in one colour.
inline std::map<uint8_t, uint32_t> colours_by_value(const Image& shot, const std::function<uint8_t(int, int)>& value) {
  std::map<uint8_t, uint32_t> colour_of;
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (colour_of.emplace(value(x, y), shot.at(x, y)).first->second != shot.at(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "pixels of one value in different colours";
  return colour_of;
}

// The picture `image` shown with its top-left pixel at (left, top) of the shot and the
// rest of the screen in `outside`.
inline std::function<uint32_t(int, int)> placed(const IndexedImage& image, int left, int top,
                                                const std::array<uint32_t, 256>& colours, uint32_t outside) {
  return [&image, left, top, &colours, outside](int x, int y) {
    const int ix = x - left, iy = y - top;
    if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height) return outside;
    return colours[image.at(ix, iy)];
  };
}

}  // namespace vumex::testing
