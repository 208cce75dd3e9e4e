// The viewer run headless on the machine profiles: pictures shown, palettes loaded, waits,
// messages and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/host/testing.h"
#include "selfpic/display_modes.h"
#include "selfpic/picture_layout.h"
#include "tools/picture_builder/issue_pictures.h"
#include "tools/picture_builder/picture_builder.h"

namespace vun {
namespace {

using pc::testing::issue_dir;  // the sample issue of this build

using picture_builder::Compression;
using picture_builder::IndexedImage;
using pc::testing::RunResult;

constexpr double kTickSeconds = 65536.0 / 1193182.0;

std::string picture_file(const IndexedImage& image, int depth, Compression compression = Compression::rle) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(picture_builder::build_picture_file(image, depth, compression, file, error)) << error;
  return std::string(file.begin(), file.end());
}

RunResult run_vun(const std::string& machine, const std::string& file, std::vector<std::string> options,
                  const std::string& script, const std::string& program = "vun") {
  pc::testing::RunOptions o;
  o.program = program;
  o.args = std::move(options);
  if (program == "vun") o.args.insert(o.args.begin(), "PIC.EXE");
  o.env["VPC_MACHINE"] = machine;
  o.files = {{"PIC.EXE", file}};
  o.script = script;
  return pc::testing::run_headless(o);
}

IndexedImage pattern_image(uint16_t width, uint16_t height, int colours) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.pixels[size_t(y) * width + size_t(x)] = uint8_t((x * 3 + y * 7 + (x * y) / 64) % colours);
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i), uint8_t(i * 5), uint8_t(255 - i)};
  return image;
}

// What the display shows for a palette entry loaded into the DAC (6 bits, widened).
uint32_t dac_rgb(Rgb8 c) {
  auto widen = [](uint8_t v) { return uint32_t((v >> 2) << 2 | (v >> 2) >> 4); };
  return widen(c.red) << 16 | widen(c.green) << 8 | widen(c.blue);
}

// What an EGA shows for an EgaColour.
uint32_t ega_rgb(uint8_t e) {
  auto level = [e](int primary, int secondary) { return uint32_t((e >> primary & 1) * 0xAA + (e >> secondary & 1) * 0x55); };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

struct TraceLine {
  double time = 0;
  std::string kind;
  unsigned a = 0, b = 0;
};

// The trace from the first line containing `from` to the first line after it containing
// `until`.
std::vector<TraceLine> trace_from(const RunResult& r, const std::string& from, const std::string& until = "") {
  std::vector<TraceLine> lines;
  std::istringstream in(r.trace);
  bool on = from.empty();
  for (std::string line; std::getline(in, line);) {
    if (!on && line.find(from) != std::string::npos) on = true;
    if (!on) continue;
    if (!until.empty() && line.find(until) != std::string::npos) break;
    TraceLine t;
    char kind[16] = {};
    if (std::sscanf(line.c_str(), "%lf %15s %x %x", &t.time, kind, &t.a, &t.b) >= 2) {
      t.kind = kind;
      lines.push_back(t);
    }
  }
  return lines;
}

double time_of(const RunResult& r, const std::string& text, int occurrence = 0) {
  const auto lines = r.trace_lines(text);
  if (size_t(occurrence) >= lines.size()) return -1;
  return std::atof(lines[size_t(occurrence)].c_str());
}

// The shot holds the picture from its top-left corner, each pixel in `colour`.
void expect_shot_equals(const RunResult& r, const std::string& shot, const IndexedImage& image, int width, int height,
                        uint32_t (*colour)(const IndexedImage&, uint8_t)) {
  pc::testing::Image s;
  ASSERT_TRUE(r.shot(shot, s)) << r.err;
  ASSERT_EQ(s.width, width);
  ASSERT_EQ(s.height, height);
  for (int y = 0; y < std::min<int>(height, image.height); ++y)
    for (int x = 0; x < std::min<int>(width, image.width); ++x)
      ASSERT_EQ(s.at(x, y), colour(image, image.at(x, y))) << x << "," << y;
}

uint32_t through_dac(const IndexedImage& image, uint8_t index) { return dac_rgb(image.palette[index]); }

TEST(Vun, ShippedPictureInMode13hPixelForPixelAndDacForDac) {
  const std::string file = pc::testing::read_file(issue_dir() + "/vun4.exe");
  ASSERT_FALSE(file.empty());
  const IndexedImage image = picture_builder::issue_picture(4);
  // The MCGA keeps its video BIOS in the system ROM: with no ROM at C000h detection finds
  // only its CGA memory, so it is named by option.
  const struct {
    const char* machine;
    std::vector<std::string> options;
  } runs[] = {{"vga", {}}, {"mcga", {"/VGA"}}};
  for (const auto& [machine, options] : runs) {
    SCOPED_TRACE(machine);
    const RunResult r = run_vun(machine, file, options, "1.0 shot s.png\n1.1 key space\n");
    EXPECT_EQ(r.status, 0) << r.err;
    expect_shot_equals(r, "s.png", image, 320, 200, through_dac);
    // After the BIOS's own palette, the 256 entries, each as index then three 6-bit values.
    const auto t = trace_from(r, "int 10 ax=0013", "int 16 ax=0000");
    std::vector<unsigned> dac;
    for (const TraceLine& l : t)
      if (l.kind == "out" && (l.a == 0x3C8 || l.a == 0x3C9)) dac.push_back(l.b);
    ASSERT_GE(dac.size(), 256u * 4);
    dac.erase(dac.begin(), dac.end() - 256 * 4);
    for (unsigned i = 0; i < 256; ++i) {
      const Rgb8 c = image.palette[i];
      ASSERT_EQ(dac[i * 4], i);
      ASSERT_EQ(dac[i * 4 + 1], unsigned(c.red >> 2u)) << i;
      ASSERT_EQ(dac[i * 4 + 2], unsigned(c.green >> 2u)) << i;
      ASSERT_EQ(dac[i * 4 + 3], unsigned(c.blue >> 2u)) << i;
    }
    EXPECT_EQ(r.trace_lines("int 16 ax=0000").size(), 1u);
    EXPECT_GT(time_of(r, "int 10 ax=0003"), 1.1);  // text mode after the key
  }
}

TEST(Vun, SuperVgaOptionsDrawThe640x480FrameAcrossBanks) {
  // A full 640x480 picture meets every crossing line (102, 204, 307, 409).
  const IndexedImage image = pattern_image(640, 480, 256);
  const std::string file = picture_file(image, 8);
  const struct {
    const char* machine;
    const char* option;
    const char* mode_set;
    std::vector<unsigned> banks;  // banks 0-4 as the card's bank register holds them
  } cards[] = {{"paradise", "/PAR", "int 10 ax=005f", {0x00, 0x10, 0x20, 0x30, 0x40}},
               {"ati", "/ATI", "int 10 ax=0062", {0x00, 0x02, 0x04, 0x06, 0x08}},
               {"trident", "/TRI", "int 10 ax=005d", {0x02, 0x03, 0x00, 0x01, 0x06}},
               {"tseng", "/TNG", "int 10 ax=002e", {0x00, 0x11, 0x22, 0x33, 0x44}}};
  for (const auto& card : cards) {
    SCOPED_TRACE(card.machine);
    const RunResult r = run_vun(card.machine, file, {card.option}, "1.0 shot s.png\n1.1 key space\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.trace_lines(card.mode_set).size(), 1u);
    expect_shot_equals(r, "s.png", image, 640, 480, through_dac);
    // The bank registers while drawing (after the BIOS's own clearing of the frame): banks 0
    // to 4, each once, in each card's own register form.
    const auto t = trace_from(r, card.mode_set, "int 16 ax=0000");
    const std::string machine = card.machine;
    std::vector<unsigned> banks;
    for (size_t i = 0; i < t.size(); ++i) {
      const TraceLine& l = t[i];
      const TraceLine next = i + 1 < t.size() ? t[i + 1] : TraceLine{};
      if (machine == "tseng" && l.kind == "out" && l.a == 0x3CD) banks.push_back(l.b);
      if (machine == "paradise" && l.kind == "out" && l.a == 0x3CE && l.b == 0x09) banks.push_back(next.b);
      if (machine == "trident" && l.kind == "out" && l.a == 0x3C4 && l.b == 0x0E) banks.push_back(next.b);
      // ATI: index B2h read back, then written as one word that keeps bits 0 and 5-7.
      if (machine == "ati" && l.kind == "in" && l.a == 0x1CF && next.kind == "out" && next.a == 0x1CE) {
        EXPECT_EQ(next.b & 0xFF, 0xB2u);
        EXPECT_EQ((next.b >> 8) & 0xE1, l.b & 0xE1);
        banks.push_back(next.b >> 8 & 0x1E);
      }
    }
    if (banks.size() > 5) banks.erase(banks.begin(), banks.end() - 5);
    EXPECT_EQ(banks, card.banks);
  }
  // The shipped 320x200 picture sits in the top-left corner.
  const RunResult r = run_vun("tseng", pc::testing::read_file(issue_dir() + "/vun2.exe"), {"/tng"},
                              "1.0 shot s.png\n1.1 key space\n");
  expect_shot_equals(r, "s.png", picture_builder::issue_picture(2), 640, 480, through_dac);
}

TEST(Vun, PlainAdapterAfterASuperVgaOptionReadsThePlainTable) {
  // "/PAR" then "/VGA": mode 13h with its 2-byte line table, drawn as such.
  const IndexedImage image = picture_builder::issue_picture(7);
  const RunResult r = run_vun("vga", pc::testing::read_file(issue_dir() + "/vun7.exe"), {"/PAR", "/VGA"},
                              "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.trace_lines("int 10 ax=005f").empty());
  expect_shot_equals(r, "s.png", image, 320, 200, through_dac);
}

TEST(Vun, PlanarDepth4OnTheEgaThroughMapMasks) {
  const IndexedImage image = pattern_image(640, 350, 16);
  const RunResult r = run_vun("ega", picture_file(image, 4), {}, "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // After the mode set: map mask 1, 2, 4, 8 for the planes of each line, then 0Fh.
  const auto t = trace_from(r, "int 10 ax=0010", "int 16 ax=0000");
  std::vector<unsigned> masks;
  for (size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i].kind == "out" && t[i].a == 0x3C4 && t[i].b == 0x02 && t[i + 1].a == 0x3C5) masks.push_back(t[i + 1].b);
  ASSERT_GE(masks.size(), 350u * 5);
  const std::vector<unsigned> drawn(masks.end() - 350 * 5, masks.end());
  for (size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i], (std::vector<unsigned>{1, 2, 4, 8, 0x0F})[i % 5]) << i;
  expect_shot_equals(r, "s.png", image, 640, 350,
                     [](const IndexedImage& im, uint8_t i) { return ega_rgb(ega_colour(im.palette[i])); });
}

TEST(Vun, SixteenAndTwoColourPicturesOnTheVga) {
  // Depth 4: mode 12h, DAC 0-15 from the palette, palette registers 0-15 pointing at them.
  const IndexedImage image = pattern_image(640, 350, 16);
  RunResult r = run_vun("vga", picture_file(image, 4), {}, "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0012").size(), 1u);
  EXPECT_EQ(r.trace_lines("int 10 ax=1010").size(), 16u);
  expect_shot_equals(r, "s.png", image, 640, 480, through_dac);
  // Depth 1: mode 12h and no palette call; set bits show in the BIOS's colour 15.
  const IndexedImage bits = pattern_image(640, 480, 2);
  r = run_vun("vga", picture_file(bits, 1), {}, "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.trace_lines("int 10 ax=10").empty());
  expect_shot_equals(r, "s.png", bits, 640, 480,
                     [](const IndexedImage&, uint8_t i) { return i ? 0xFFFFFFu : 0u; });
}

uint32_t mono(const IndexedImage&, uint8_t i) { return i ? 1u : 0u; }

void expect_bits_shown(const RunResult& r, const IndexedImage& image, int width, int height) {
  pc::testing::Image s;
  ASSERT_TRUE(r.shot("s.png", s)) << r.err;
  ASSERT_EQ(s.width, width);
  ASSERT_EQ(s.height, height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(s.at(x, y) != 0, mono(image, image.at(x, y)) != 0) << x << "," << y;
}

TEST(Vun, Depth1OnCgaAndHercules) {
  const IndexedImage cga_image = pattern_image(640, 200, 2);
  RunResult r = run_vun("cga", picture_file(cga_image, 1), {}, "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0006").size(), 1u);
  expect_bits_shown(r, cga_image, 640, 200);

  const IndexedImage herc_image = pattern_image(720, 348, 2);
  r = run_vun("hercules", picture_file(herc_image, 1, Compression::raw), {}, "1.0 shot s.png\n1.1 key space\n");
  EXPECT_EQ(r.status, 0) << r.err;
  expect_bits_shown(r, herc_image, 720, 348);
  // Graphics set up by hand, then text mode by hand and the BIOS's mode 7.
  std::vector<std::string> config;
  for (const TraceLine& l : trace_from(r, "int 21 ax=6200", "int 10 ax=0007"))
    if (l.kind == "out" && (l.a == 0x3BF || l.a == 0x3B8)) config.push_back(std::to_string(l.a) + ":" + std::to_string(l.b));
  EXPECT_EQ(config, (std::vector<std::string>{"959:1", "952:2", "952:10", "959:0", "952:32", "952:40"}));
  EXPECT_GT(time_of(r, "int 10 ax=0007"), 1.1);
  EXPECT_TRUE(r.trace_lines("int 10 ax=0006").empty());
}

TEST(Vun, InappropriateCardLeavesTheScreenAlone) {
  const std::string file = pc::testing::read_file(issue_dir() + "/vun1.exe");
  for (const char* machine : {"cga", "ega", "hercules", "mcga"}) {
    SCOPED_TRACE(machine);
    const RunResult r = run_vun(machine, file, {}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Inappropriate video card.\r\n");
    // No mode set, no register of a mode set-up, palette or bank touched.
    for (const std::string& line : r.trace_lines("int 10 ax=00")) ADD_FAILURE() << line;
    for (const TraceLine& l : trace_from(r, "int 21 ax=6200")) {
      if (l.kind != "out") continue;
      for (unsigned port : {0x3B8u, 0x3BFu, 0x3C4u, 0x3C5u, 0x3C8u, 0x3C9u, 0x3CEu, 0x3CFu, 0x3D8u}) {
        EXPECT_NE(l.a, port) << std::hex << l.a;
      }
    }
  }
}

TEST(Vun, NoGraphicsCardPrintsTheHelp) {
  // No adapter at all; a monochrome card alone (no Hercules sync); an EGA on a monochrome
  // display in mode 7, polled as a Hercules card.
  const std::string file = picture_file(pattern_image(64, 8, 2), 1);
  for (const char* machine : {"none", "mda", "ega-mono"}) {
    SCOPED_TRACE(machine);
    const RunResult r = run_vun(machine, file, {}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(kNoCardText.substr(0, kNoCardText.size() - 1)) +
                         std::string(help_text().substr(0, help_text().size() - 1)));
  }
}

TEST(Vun, HelpAndVersion) {
  const std::string file = pc::testing::read_file(issue_dir() + "/vun1.exe");
  const std::string help(help_text().substr(0, help_text().size() - 1));
  const std::string version(version_text().substr(0, version_text().size() - 1));
  RunResult r = run_vun("vga", file, {"?"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, help + version);
  r = run_vun("vga", file, {"/ver", "/DIS"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, version);
  EXPECT_TRUE(r.trace_lines("int 10 ax=0013").empty());
}

TEST(Vun, TimedWaitLasts18Ticks) {
  const std::string file = pc::testing::read_file(issue_dir() + "/vun3.exe");
  const RunResult r = run_vun("vga", file, {"/W1"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  const double hooked = time_of(r, "int 21 ax=251c", 0), unhooked = time_of(r, "int 21 ax=251c", 1);
  ASSERT_GT(unhooked, 0);
  EXPECT_GT(unhooked - hooked, 17 * kTickSeconds);
  EXPECT_LE(unhooked - hooked, 18 * kTickSeconds + 0.001);
  EXPECT_TRUE(r.trace_lines("int 16 ax=0000").empty());
  EXPECT_GT(time_of(r, "int 10 ax=0003"), unhooked);
}

TEST(Vun, KeyEndsTheTimedWaitOnlyWithKeyAndStaysInTheBuffer) {
  const std::string file = pc::testing::read_file(issue_dir() + "/vun5.exe");
  // Through DOS exec by the picture's own name; the parent then finds the key.
  RunResult r = run_vun("vga", file, {"/W10", "/KEY"}, "2.0 key a\n", "selfpic_key_probe");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "key 1e61\n");
  double unhooked = time_of(r, "int 21 ax=251c", 1);
  EXPECT_GT(unhooked, 2.0);
  EXPECT_LE(unhooked, 2.0 + kTickSeconds + 0.001);

  r = run_vun("vga", file, {"/W10"}, "2.0 key a\n", "selfpic_key_probe");
  EXPECT_EQ(r.out, "key 1e61\n");
  unhooked = time_of(r, "int 21 ax=251c", 1);
  EXPECT_GT(unhooked, 180 * kTickSeconds - 0.01);

  // Without options (as the gallery starts it) the key is taken and text mode 3 is set.
  r = run_vun("vga", file, {}, "2.0 key a\n", "selfpic_key_probe");
  EXPECT_EQ(r.out, "no key\n");
  EXPECT_EQ(r.trace_lines("int 10 ax=0003").size(), 1u);
}

TEST(Vun, DisLeavesTheGraphicsMode) {
  const RunResult r = run_vun("vga", pc::testing::read_file(issue_dir() + "/vun6.exe"), {"/W1", "/DIS"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0013").size(), 1u);
  EXPECT_TRUE(r.trace_lines("int 10 ax=0003").empty());
}

}  // namespace
}  // namespace vun

namespace vun {
namespace {

TEST(Vun, HostStartNeedsALoadablePictureFile) {
  pc::testing::RunOptions o;
  o.program = "vun";
  RunResult r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.err, "usage: vun FILE [options]\n");
  o.args = {"MISSING.EXE"};
  r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("vun: cannot open"), std::string::npos) << r.err;
  o.args = {"TEXT.EXE"};
  o.files = {{"TEXT.EXE", "MZ not a program"}};
  r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("vun: "), std::string::npos) << r.err;
  o.args = {"/tmp"};  // a directory is refused, not read
  o.files.clear();
  r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("vun: cannot open '/tmp': not a readable file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vun
