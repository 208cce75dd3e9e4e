// vumex with GIF, PIC and PCX pictures, run headless: the screen against the oracle's
// colours, the palette keys against the adjustment's arithmetic, 'w' writing each format
// back (read again by vumex and by the oracles), the scaled screen written, 'w' replacing
// only the picture's own file and only after a writer that succeeded, and a picture too
// large for memory.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/media/format_checks.h"
#include "tools/media/gif_writer.h"
#include "tools/media/oracles.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"
#include "viewer/vumex_testing.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
namespace fs = std::filesystem;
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

// The files of a host folder (and its subfolders) with their bytes.
std::map<std::string, std::string> folder_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = pc::testing::read_file(e.path().string());
  return files;
}

// A folder of the test's own, removed with the object.
struct OwnFolder {
  oc::TempDir temp;
  std::string dir = temp.path("c");
  std::string pics = dir + "/Pics";
  OwnFolder() { fs::create_directories(pics); }
  ~OwnFolder() {
    // Read-only folders and files of a case go back to writable, so that they can be removed.
    for (const auto& e : fs::recursive_directory_iterator(dir)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  }
};

const char kPlusThenW[] = "1 type \"+\"\n1.2 type \"w\"\n2 key esc\n";

// 'w' in the picture's folder: the file keeps its host name, mode and links, or, when the
// writer fails, stays byte for byte as it was; no other file is touched or left behind.
TEST(VumexWrite, WReplacesOnlyThePictureAndOnlyWhenTheWriterSucceeded) {
  const IndexedImage image = picture_256(320, 200, 11);
  const std::string gif = gif_of(image);
  media::PicOptions raw{.mode_letter = 'L', .palette_type = 4, .palette_data = media::dac_palette(image, 256), .raw = true};
  const std::string pic = text_of(media::write_pic(media::planar_picture(image, 8, 1), raw));
  // What 'w' writes for each, from a run in a folder of nothing else.
  std::map<std::string, std::string> rewritten;
  for (const auto& [name, bytes] : {std::pair{"P.GIF", gif}, std::pair{"P.PIC", pic}}) {
    RunResult r = run_vumex({.machine = "mcga", .args = {name}, .files = {{name, bytes}}, .script = kPlusThenW});
    ASSERT_EQ(r.status, 0) << r.err;
    rewritten[name] = r.file(name);
    ASSERT_NE(rewritten[name], bytes);
    ASSERT_EQ(folder_files(r.dir).size(), 1u);
  }
  ASSERT_GT(rewritten["P.PIC"].size(), pic.size());  // the coded planes are longer than raw ones

  enum Outcome { kRewritten, kKept };
  struct Case {
    const char* what;
    std::string host_name, format;                            // format: "P.GIF" or "P.PIC"
    std::function<void(const std::string& pics)> prepare;    // after the picture is there
    std::map<std::string, std::string> env;
    Outcome outcome;
    std::string final_name;                                   // the host name afterwards
  };
  const auto mode_of = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::all; };
  const std::vector<Case> cases = {
      {"mixed-case name, mode 0600 and a hard link", "Rings.Gif", "P.GIF",
       [](const std::string& pics) {
         fs::permissions(pics + "/Rings.Gif", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_hard_link(pics + "/Rings.Gif", pics + "/hard-link");
       },
       {}, kRewritten, "Rings.Gif"},
      {"a file of the user's named as the old temporary file", "rings.gif", "P.GIF",
       [](const std::string& pics) { pc::testing::write_file(pics + "/_vumex_.$$$", "the user's own"); }, {}, kRewritten, "rings.gif"},
      {"a full disk", "Rings.Gif", "P.GIF", nullptr, {{"VPC_DISK_FREE", "5000"}}, kKept, "Rings.Gif"},
      {"a full disk (PIC)", "Rings.Pic", "P.PIC", nullptr, {{"VPC_DISK_FREE", "5000"}}, kKept, "Rings.Pic"},
      {"a critical error while writing", "Rings.Gif", "P.GIF", nullptr, {{"VPC_CRITICAL", "write:*"}}, kKept, "Rings.Gif"},
      {"a read-only file", "Rings.Gif", "P.GIF",
       [](const std::string& pics) { fs::permissions(pics + "/Rings.Gif", fs::perms::owner_read | fs::perms::group_read); }, {},
       kKept, "Rings.Gif"},
      {"a read-only folder", "Rings.Gif", "P.GIF",
       [](const std::string& pics) { fs::permissions(pics, fs::perms::owner_read | fs::perms::owner_exec); }, {}, kKept,
       "Rings.Gif"},
      // The new picture fits once: written, it leaves no room to refill the old file.
      {"a disk that fills while the picture is refilled", "Rings.Pic", "P.PIC", nullptr,
       {{"VPC_DISK_FREE", std::to_string(rewritten["P.PIC"].size())}}, kRewritten, "RINGS.PIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnFolder folder;
    const std::string& original = c.format == "P.GIF" ? gif : pic;
    ASSERT_TRUE(pc::testing::write_file(folder.pics + "/" + c.host_name, original));
    if (c.prepare) c.prepare(folder.pics);
    const auto before = folder_files(folder.dir);
    const auto mode_before = mode_of(folder.pics + "/" + c.host_name);
    std::string dos_name = "pics\\" + c.host_name;
    for (char& ch : dos_name) ch = char(std::tolower(uint8_t(ch)));
    RunResult r = run_vumex({.machine = "mcga", .args = {dos_name}, .script = kPlusThenW, .env = c.env, .drive_c = folder.dir});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    auto after = folder_files(folder.dir);
    const std::string final_path = "Pics/" + c.final_name;
    ASSERT_EQ(after.count(final_path), 1u) << "the picture is gone";
    EXPECT_EQ(after[final_path], c.outcome == kKept ? original : rewritten[c.format]);
    // Every other file as it was, and none added.
    after.erase(final_path);
    auto others = before;
    others.erase("Pics/" + c.host_name);
    if (c.outcome == kRewritten && others.count("Pics/hard-link")) {
      EXPECT_EQ(after["Pics/hard-link"], rewritten[c.format]) << "the link sees the new picture";
      others.erase("Pics/hard-link");
      after.erase("Pics/hard-link");
    }
    EXPECT_EQ(after, others);
    if (c.final_name == c.host_name) {
      EXPECT_EQ(mode_of(folder.pics + "/" + c.final_name), mode_before);
    }
  }
}

// Two viewers rewriting two pictures of one folder at the same moment each leave their own
// picture, whole. (Many rounds of a race that no longer exists: a check, not a proof.)
TEST(VumexWrite, TwoViewersWritingTwoPicturesOfOneFolderEachKeepTheirOwn) {
  const std::string pictures[2] = {gif_of(picture_256(64, 40, 1)), gif_of(picture_256(64, 40, 2))};
  const char* names[2] = {"A.GIF", "B.GIF"};
  std::string rewritten[2];
  for (int i = 0; i < 2; ++i) {
    RunResult r = run_vumex({.machine = "mcga", .args = {names[i]}, .files = {{names[i], pictures[i]}}, .script = kPlusThenW});
    rewritten[i] = r.file(names[i]);
    ASSERT_NE(rewritten[i], pictures[i]);
  }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    OwnFolder folder;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pc::testing::write_file(folder.dir + "/" + names[i], pictures[i]));
    RunResult results[2];
    std::thread viewers[2];
    for (int i = 0; i < 2; ++i)
      viewers[i] = std::thread([&, i] {
        pc::testing::RunOptions o;
        o.program = "vumex";
        o.args = {names[i]};
        o.env = {{"VPC_MACHINE", "mcga"}};
        o.script = kPlusThenW;
        o.drive_c = folder.dir;
        o.trace = false;
        results[i] = pc::testing::run_headless(o);
      });
    for (std::thread& t : viewers) t.join();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(results[i].status, 0) << results[i].err;
    const auto files = folder_files(folder.dir);
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"A.GIF", rewritten[0]}, {"B.GIF", rewritten[1]}}));
  }
}

// In a mode of fewer colours than the picture's, or of more, the screen shows a copy in the
// mode's format; 'w' writes the picture as it was read: its own depth, planes and pixels,
// and every entry of its palette adjusted.
TEST(VumexWrite, WWritesThePictureAsReadWhateverModeShowsIt) {
  const IndexedImage image = picture_256(320, 200, 13);
  IndexedImage sixteen = pattern_image(320, 200, 16, 5);
  for (int i = 0; i < 16; ++i) sixteen.palette[size_t(i)] = {uint8_t(i * 16), uint8_t(252 - i * 12), uint8_t(i * 8 + 4)};
  const auto pic_256 = [&](uint8_t letter) {
    return text_of(media::write_pic(media::planar_picture(image, 8, 1),
                                    {.mode_letter = letter, .palette_type = 4, .palette_data = media::dac_palette(image, 256)}));
  };
  struct Case {
    const char* what;
    std::string machine;
    std::vector<std::string> options;
    std::string name, bytes;
    const IndexedImage* picture;
    int bits, planes;
  };
  const Case cases[] = {
      {"256-colour PIC in letter M", "vga", {"/v:m"}, "Q.PIC", pic_256('L'), &image, 8, 1},
      {"256-colour PIC in letter O", "vga", {"/v:o"}, "Q.PIC", pic_256('L'), &image, 8, 1},
      {"256-colour PIC that asks for letter M", "vga", {}, "Q.PIC", pic_256('M'), &image, 8, 1},
      {"256-colour PCX in letter M", "vga", {"/v:m"}, "Q.PCX", text_of(media::write_pcx(image, {})), &image, 8, 1},
      {"16-colour PCX in letter O", "vga", {"/v:o"}, "Q.PCX", text_of(media::write_pcx(sixteen, {.bits = 1, .planes = 4})),
       &sixteen, 1, 4},
      {"16-colour PCX in letter L", "mcga", {"/v:l"}, "Q.PCX", text_of(media::write_pcx(sixteen, {.bits = 1, .planes = 4})),
       &sixteen, 1, 4},
  };
  constexpr uint16_t kContrast = 0x8000 - 8 * 0x200;  // eight '+' of step 512
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.options;
    args.push_back(c.name);
    RunResult r = run_vumex({.machine = c.machine, .args = args, .files = {{c.name, c.bytes}},
                             .script = press_all({{"+", 8}}) + "3 type \"w\"\n3.5 key esc\n"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    const std::string written = r.file(c.name);
    const media::Bytes bytes(written.begin(), written.end());
    ASSERT_NE(written, c.bytes);
    const auto adjusted_colour = [&](const auto& rgb) {
      return widen(adjusted(rgb.red >> 2, kContrast, 0x8000), adjusted(rgb.green >> 2, kContrast, 0x8000),
                   adjusted(rgb.blue >> 2, kContrast, 0x8000));
    };
    std::string error;
    if (c.name == "Q.PIC") {
      media::checks::PicFile pic;
      ASSERT_TRUE(media::checks::read_pic(bytes, pic, error)) << error;
      EXPECT_EQ(pic.bits, c.bits);
      EXPECT_EQ(pic.planes, c.planes);
      EXPECT_EQ(media::checks::from_planes(pic.data, pic.width, pic.height, pic.bits, pic.planes).indices, c.picture->pixels);
      ASSERT_EQ(pic.palette.size(), 768u);
      int wrong = 0;
      for (int i = 0; i < 256; ++i)
        wrong += widen(pic.palette[size_t(3 * i)], pic.palette[size_t(3 * i + 1)], pic.palette[size_t(3 * i + 2)]) !=
                 adjusted_colour(c.picture->palette[size_t(i)]);
      EXPECT_EQ(wrong, 0) << "palette entries not adjusted";
    } else {
      EXPECT_EQ(int(bytes[3]), c.bits);
      EXPECT_EQ(int(bytes[65]), c.planes);
      // The writer keeps 16 colours, in the header; an 8-bit file has no 256-colour palette
      // after its lines, so the oracle is given one of greys that shows each pixel's value.
      int wrong = 0;
      for (int i = 0; i < 16; ++i)
        wrong += widen(bytes[size_t(16 + 3 * i)] >> 2, bytes[size_t(17 + 3 * i)] >> 2, bytes[size_t(18 + 3 * i)] >> 2) !=
                 adjusted_colour(c.picture->palette[size_t(i)]);
      EXPECT_EQ(wrong, 0) << "header colours not adjusted";
      media::Bytes file = bytes;
      if (c.bits == 8) {
        file.push_back(0x0C);
        for (int i = 0; i < 256; ++i) file.insert(file.end(), 3, uint8_t(i));
      }
      oc::Pnm oracle;
      ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", file, oracle, error)) << error;
      wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const uint8_t i = c.picture->at(x, y);
          wrong += oracle.rgb(x, y) != (c.bits == 8 ? uint32_t(i) * 0x010101 : widen(bytes[size_t(16 + 3 * i)] >> 2,
                                                                                       bytes[size_t(17 + 3 * i)] >> 2,
                                                                                       bytes[size_t(18 + 3 * i)] >> 2));
        }
      EXPECT_EQ(wrong, 0) << "pixels not the original's";
    }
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
