// vumex with GIF, PIC and PCX pictures, run headless: the screen against the oracle's
// colours, the palette keys against the adjustment's arithmetic, 'w' writing each format
// back (read again by vumex and by the oracles), the scaled screen written, a full disk,
// and a picture too large for memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/media/gif_writer.h"
#include "tools/media/oracles.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"
#include "viewer/vumex_testing.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
using testing::expect_shot;
using testing::Image;
using testing::IndexedImage;
using testing::pattern_image;
using testing::RunResult;
using testing::run_vumex;
using testing::text_of;

// The adjustment's arithmetic, from its definition: 16-bit unsigned values throughout.
uint16_t mul_high(uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t c) {
  const uint32_t p = uint32_t(a) * b;
  if (p == 0 || c == 0 || p / c > 0xFFFF) return 0;
  return uint16_t(p / c);
}
uint16_t curve(uint16_t x, uint16_t k) { return mul_div(x, x, mul_high(uint16_t(2 * x), k)); }
uint8_t adjusted(uint8_t v, uint16_t contrast, uint16_t brightness, int limit = 63) {
  const int16_t s = int16_t(uint16_t(limit - curve(uint16_t(limit - v), brightness)) + curve(v, contrast));
  const int half = s / 2;
  return uint8_t(half > limit ? limit : half < 0 ? 0 : half);
}

uint32_t widen(uint8_t r, uint8_t g, uint8_t b) {
  const auto w = [](uint8_t v) { return uint32_t(v * 4 + v / 16); };
  return w(r) << 16 | w(g) << 8 | w(b);
}

// A 256-colour picture with a palette of distinct 6-bit values (as 8-bit file colours).
IndexedImage picture_256(uint16_t width, uint16_t height, int seed) {
  IndexedImage image = pattern_image(width, height, 256, seed);
  for (int i = 0; i < 256; ++i)
    image.palette[size_t(i)] = {uint8_t((i * 4) & 0xFC), uint8_t(((255 - i) * 4 + 8) & 0xFC), uint8_t((i * 12 + 40) & 0xFC)};
  return image;
}

std::string gif_of(const IndexedImage& image, int colours = 256) {
  media::Bytes file;
  std::string error;
  EXPECT_TRUE(media::write_gif(image, {.colours = colours}, file, error)) << error;
  return text_of(file);
}

// Script lines pressing `key` `count` times, a few at a time, from `at` seconds on.
std::string presses(const std::string& key, int count, double& at) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += std::to_string(at) + (key.size() == 1 ? " type \"" + key + "\"\n" : " key " + key + "\n");
    at += 0.1;  // the key loop sets the palette between keys: none is lost
  }
  return s;
}

TEST(VumexGif, ThePictureInLetterLIsTheOraclesColoursAtTheDacsPrecision) {
  const IndexedImage image = picture_256(320, 200, 3);
  const std::string file = gif_of(image);
  oc::GifPicture oracle;
  std::string error;
  ASSERT_TRUE(oc::gif_slurp(media::Bytes(file.begin(), file.end()), oracle, error)) << error;
  RunResult r = run_vumex({.machine = "mcga", .args = {"p.gif"}, .files = {{"P.GIF", file}}, .script = "1 shot p.png\n1.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  Image shot;
  ASSERT_TRUE(r.shot("p.png", shot));
  expect_shot(shot, 320, 200, [&](int x, int y) {
    const uint32_t c = oracle.palette[oracle.pixels[size_t(y) * 320 + x]];
    return widen(uint8_t((c >> 16 & 255) >> 2), uint8_t((c >> 8 & 255) >> 2), uint8_t((c & 255) >> 2));
  });
}

TEST(VumexGif, AGifOfMoreThanMemoryHoldsIsReportedAsSuch) {
  const IndexedImage image = pattern_image(1024, 768, 256);
  RunResult r = run_vumex({.args = {"big.gif"}, .files = {{"BIG.GIF", gif_of(image)}}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Not enough free memory to load picture file \"big.gif\""), std::string::npos) << r.out;
  // Its 16-colour form, four planes of 1 bit, fits in letter V.
  IndexedImage sixteen = pattern_image(1024, 768, 16);
  r = run_vumex({.machine = "tseng", .args = {"/v:v", "v.gif"}, .files = {{"V.GIF", gif_of(sixteen, 16)}},
                 .script = "1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err << "|" << r.out;
}

struct Adjustment {
  const char* what;
  std::string keys;  // script lines
  uint16_t contrast, brightness;
};

// The presses of each adjustment with step 512 (digit 9), one tenth of a second apart.
std::string press_all(std::initializer_list<std::pair<const char*, int>> keys) {
  double t = 1.0;
  std::string s = "1 type \"9\"\n";
  for (auto [key, count] : keys) s += presses(key, count, t);
  return s;
}

std::vector<Adjustment> adjustments() {
  return {
      {"contrast 4000h", press_all({{"+", 32}}), 0x4000, 0x8000},
      {"brightness 4000h", press_all({{"del", 32}}), 0x8000, 0x4000},
      {"brightness C000h", press_all({{"ins", 32}}), 0x8000, 0xC000},
      {"contrast 0", press_all({{"+", 65}}), 0x0000, 0x8000},
      {"Del's floor at 1", press_all({{"del", 66}}), 0x8000, 0x0001},
      {"'*' restores", press_all({{"+", 5}, {"ins", 3}, {"*", 1}}), 0x8000, 0x8000},
  };
}

TEST(VumexPaletteKeys, GifAndPicPicturesAdjustAsTheArithmeticSays) {
  const IndexedImage image = picture_256(320, 200, 5);
  media::PicOptions pic_options{.mode_letter = 'L', .palette_type = 4, .palette_data = media::dac_palette(image, 256)};
  const std::string pic = text_of(media::write_pic(media::planar_picture(image, 8, 1), pic_options));
  const std::vector<std::pair<std::string, std::string>> files = {{"P.GIF", gif_of(image)}, {"P.PIC", pic}};
  for (const auto& [name, bytes] : files) {
    for (const Adjustment& a : adjustments()) {
      SCOPED_TRACE(name + ": " + a.what);
      RunResult r = run_vumex({.machine = "mcga", .args = {name}, .files = {{name, bytes}},
                               .script = a.keys + "9 shot p.png\n9.1 key esc\n"});
      EXPECT_EQ(r.status, 0) << r.err << a.keys;
      Image shot;
      ASSERT_TRUE(r.shot("p.png", shot));
      expect_shot(shot, 320, 200, [&](int x, int y) {
        const auto c = image.palette[image.at(x, y)];
        return widen(adjusted(c.red >> 2, a.contrast, a.brightness), adjusted(c.green >> 2, a.contrast, a.brightness),
                     adjusted(c.blue >> 2, a.contrast, a.brightness));
      });
    }
  }
}

// '+' then 'w': the file is rewritten in its own format with the adjusted palette; shown
// again it is the adjusted screen.
TEST(VumexWrite, PlusThenWRewritesPicPcxAndGifThatShowAsTheAdjustedScreen) {
  const IndexedImage image = picture_256(320, 200, 7);
  IndexedImage sixteen = pattern_image(320, 200, 16, 2);
  for (int i = 0; i < 16; ++i) sixteen.palette[size_t(i)] = {uint8_t(i * 16), uint8_t(252 - i * 12), uint8_t(i * 8 + 4)};
  media::PicOptions pic_options{.mode_letter = 'L', .palette_type = 4, .palette_data = media::dac_palette(image, 256)};
  struct Case {
    std::string name, bytes, machine;
  } cases[] = {
      {"P.PIC", text_of(media::write_pic(media::planar_picture(image, 8, 1), pic_options)), "mcga"},
      {"P.PCX", text_of(media::write_pcx(sixteen, {.bits = 1, .planes = 4})), "vga"},
      {"P.GIF", gif_of(image), "mcga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double t = 1.0;
    const std::string keys = "1 type \"8\"\n" + presses("+", 20, t);
    RunResult adjusted_run = run_vumex({.machine = c.machine, .args = {c.name}, .files = {{c.name, c.bytes}},
                                        .script = keys + "4 shot a.png\n4.1 type \"w\"\n5 key esc\n"});
    EXPECT_EQ(adjusted_run.status, 0) << adjusted_run.err;
    Image adjusted_shot;
    ASSERT_TRUE(adjusted_run.shot("a.png", adjusted_shot));
    const std::string written = adjusted_run.file(c.name);
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written, c.bytes);
    EXPECT_EQ(written.substr(0, 3), c.bytes.substr(0, 3));  // the same format
    RunResult again = run_vumex({.machine = c.machine, .args = {c.name}, .files = {{c.name, written}},
                                 .script = "1 shot b.png\n1.1 key esc\n"});
    EXPECT_EQ(again.status, 0) << again.err;
    Image shot;
    ASSERT_TRUE(again.shot("b.png", shot));
    EXPECT_EQ(shot.width, adjusted_shot.width);
    EXPECT_EQ(shot.pixels, adjusted_shot.pixels);
    const media::Bytes bytes(written.begin(), written.end());
    std::string error;
    if (c.name == "P.GIF") {
      oc::GifPicture oracle;
      ASSERT_TRUE(oc::gif_slurp(bytes, oracle, error)) << error;
      EXPECT_EQ(oracle.pixels, image.pixels);
    }
    if (c.name == "P.PCX") {
      oc::Pnm oracle;
      ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", bytes, oracle, error)) << error;
      int wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) wrong += oracle.rgb(x, y) != shot.at(x + 160, y + 140);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(VumexWrite, TabThenWWritesTheScaledScreen) {
  const IndexedImage image = picture_256(100, 50, 9);
  double t = 1.0;
  RunResult r = run_vumex({.machine = "mcga", .args = {"s.gif"}, .files = {{"S.GIF", gif_of(image)}},
                           .script = "0.9 key tab\n0.95 type \"8\"\n" + presses("+", 3, t) + "2 shot a.png\n2.1 type \"w\"\n3 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  Image shot;
  ASSERT_TRUE(r.shot("a.png", shot));
  const std::string written = r.file("S.GIF");
  oc::GifPicture oracle;
  std::string error;
  ASSERT_TRUE(oc::gif_slurp(media::Bytes(written.begin(), written.end()), oracle, error)) << error;
  ASSERT_EQ(oracle.width, 320);
  ASSERT_EQ(oracle.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t c = oracle.palette[oracle.pixels[size_t(y) * 320 + x]];
      wrong += widen(uint8_t((c >> 16 & 255) >> 2), uint8_t((c >> 8 & 255) >> 2), uint8_t((c & 255) >> 2)) != shot.at(x, y);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(VumexWrite, AFullDiskLeavesTheOriginalFileAsItWas) {
  const IndexedImage image = picture_256(320, 200, 11);
  media::PicOptions pic_options{.mode_letter = 'L', .palette_type = 4, .palette_data = media::dac_palette(image, 256)};
  const std::vector<std::pair<std::string, std::string>> files = {
      {"P.GIF", gif_of(image)}, {"P.PIC", text_of(media::write_pic(media::planar_picture(image, 8, 1), pic_options))}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    RunResult r = run_vumex({.machine = "mcga", .args = {name}, .files = {{name, bytes}},
                             .script = "1 type \"+\"\n1.2 type \"w\"\n2 key esc\n", .env = {{"VPC_DISK_FREE", "5000"}}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.file(name), bytes);
  }
}

TEST(VumexWrite, AType5PaletteInLetterLChangesOnlyItsSixteenEntries) {
  // A 16-colour PIC shown in the forced letter L, adjusted and written; then a picture
  // without a palette of its own shows what the DAC holds.
  IndexedImage sixteen = pattern_image(320, 200, 16, 4);
  for (int i = 0; i < 16; ++i) sixteen.palette[size_t(i)] = {uint8_t(i * 16), uint8_t(252 - i * 12), uint8_t(i * 8 + 4)};
  const std::string pic = text_of(media::write_pic(media::planar_picture(sixteen, 1, 4),
                                                   {.mode_letter = 'M', .palette_type = 5, .palette_data = media::dac_palette(sixteen, 16)}));
  const IndexedImage all = pattern_image(320, 200, 256, 1);
  double t = 1.0;
  RunResult r = run_vumex({.machine = "vga", .args = {"/v:l", "a.pic", "b.clp"},
                           .files = {{"A.PIC", pic}, {"B.CLP", testing::clip_file(all, 8, 1)}},
                           .script = "1 type \"9\"\n" + presses("+", 8, t) + "2.5 type \"w\"\n3 key space\n4 shot b.png\n4.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("memory"), std::string::npos) << r.out;
  Image shot;
  ASSERT_TRUE(r.shot("b.png", shot));
  const auto colours = testing::colours_after_mode_set("vga", 'L');
  int changed_low = 0, wrong_high = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t i = all.at(x, y);
      if (i < 16) changed_low += shot.at(x, y) != colours[i];
      else wrong_high += shot.at(x, y) != colours[i];
    }
  EXPECT_GT(changed_low, 0);
  EXPECT_EQ(wrong_high, 0);
  // The file was written as PIC with its 16 entries adjusted.
  const std::string written = r.file("A.PIC");
  ASSERT_GE(written.size(), 17u + 48);
  EXPECT_EQ(uint8_t(written[13]), 5);
  EXPECT_EQ(uint8_t(written[15]), 48);
}

}  // namespace
}  // namespace vumex
