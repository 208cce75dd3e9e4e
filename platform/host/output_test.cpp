/*
 * Tests the text dump and PNG writers against fixed expectations and, where installed, against
 * outside programs. The independent readers matter because a matching mistake in the project's own
 * writer and reader would cancel out. Files go into a temporary folder that lives as long as its
 * test.
 */
#include "platform/host/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/host/testing.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Collects the command's standard output. Its exit status is dropped, so a command that fails
// shows up as empty or short text.
std::string run_command(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// The folder name depends on the process id alone, so tests in one process share it; removing it
// at the end gives the next test an empty folder.
class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("vpc-output-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

TEST(TextDump, CodePage437AgreesWithIconv) {
  if (std::system("command -v iconv >/dev/null 2>&1") != 0) GTEST_SKIP() << "iconv is missing";
  TempDir dir;
  std::string bytes, mine;
  for (int c = 0x20; c < 0x100; ++c) {
    if (c == 0x7F) continue;  // iconv reads DEL as a control code; the screen shows a house
    bytes += char(c);
    append_cp437_as_utf8(uint8_t(c), mine);
  }
  ASSERT_TRUE(testing::write_file(dir / "cp437.bin", bytes));
  // The / binds tighter than the +, so the full path of the file is appended to the command.
  EXPECT_EQ(mine, run_command("iconv -f CP437 -t UTF-8 " + dir / "cp437.bin"));
  // and back, as `type` uses it
  for (size_t at = 0, i = 0; at < mine.size(); ++i) EXPECT_EQ(cp437_from_utf8(mine, at), uint8_t(bytes[i]));
}

TEST(TextDump, RowsAreTrimmedAndControlCellsShowTheirGlyphs) {
  TextScreen s;
  s.columns = 6;
  s.rows = 4;
  // 24 cells are 6 columns by 4 rows; 0x0720 is a blank (0x20) with attribute 07.
  s.cells.assign(24, 0x0720);
  auto put = [&](int row, const char* text) {
    for (int i = 0; text[i]; ++i) s.cells[size_t(row) * 6 + i] = uint16_t(0x1F00 | uint8_t(text[i]));
  };
  put(0, " Abc");
  put(1, "\xC9\xCD\xBB\x01");
  s.cells[6 + 4] = 0x0700;  // NUL cells show blank
  // The literal is split because "\x821" would be read as one longer hex escape.
  put(3, "\x82" "1 2");
  // This NUL lies between '1' and '2' and must stay as a blank, while the one at the end of row 1
  // is trimmed.
  s.cells[18 + 2] = 0x0700;
  EXPECT_EQ(text_dump(s), " Abc\n╔═╗☺\n\né1 2\n");
  s.cells.resize(5);  // a screen without its cells gives nothing rather than reading past them
  EXPECT_EQ(text_dump(s), "");
}

TEST(Shot, PngHoldsTheFrameAtItsOwnSize) {
  TempDir dir;
  Frame f;
  f.width = 5;
  f.height = 3;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) f.pixels.push_back(uint32_t(x * 40 + 1) << 16 | uint32_t(y * 90 + 2) << 8 | uint32_t(x * y + 3));
  std::string error;
  ASSERT_TRUE(write_png(dir / "f.png", f, error)) << error;
  testing::Image image;
  ASSERT_TRUE(testing::read_png(dir / "f.png", image));
  ASSERT_EQ(image.width, 5);
  ASSERT_EQ(image.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.at(x, y), f.pixels[size_t(y) * 5 + x]) << x << "," << y;

  // An independent reader sees an 8-bit RGB picture with the same bytes.
  if (std::system("command -v pngtopnm >/dev/null 2>&1") == 0) {
    std::string ppm = run_command("pngtopnm " + dir / "f.png");
    std::string header = "P6\n5 3\n255\n";
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // 15 pixels of 3 bytes make 45.
    ASSERT_EQ(ppm.size(), header.size() + 45);
    for (size_t i = 0; i < 15; ++i) {
      uint32_t p = f.pixels[i];
      EXPECT_EQ(uint8_t(ppm[header.size() + i * 3]), uint8_t(p >> 16));
      EXPECT_EQ(uint8_t(ppm[header.size() + i * 3 + 1]), uint8_t(p >> 8));
      EXPECT_EQ(uint8_t(ppm[header.size() + i * 3 + 2]), uint8_t(p));
    }
  }
  if (std::system("command -v identify >/dev/null 2>&1") == 0) {
    std::string what = run_command("identify -format '%w %h %[bit-depth] %[channels]' " + dir / "f.png");
    EXPECT_EQ(what.substr(0, 8), "5 3 8 sr");  // "srgb"
  }
}

TEST(Shot, EmptyOrShortFramesAreRefused) {
  TempDir dir;
  Frame f;
  std::string error;
  EXPECT_FALSE(write_png(dir / "empty.png", f, error));
  f.width = 4;
  f.height = 4;
  // One pixel short of 4 x 4; the refusal must come before a file is created.
  f.pixels.resize(15);
  EXPECT_FALSE(write_png(dir / "short.png", f, error));
  EXPECT_FALSE(fs::exists(dir / "short.png"));
  // Now the frame is complete, so the missing folder is what makes the write fail.
  f.pixels.resize(16);
  EXPECT_FALSE(write_png(dir / "no/such/folder/x.png", f, error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  // A stream that cannot take the bytes (a full disk) fails the write.
  f.width = 640;
  f.height = 480;
  f.pixels.assign(640 * 480, 0);
  for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = uint32_t(i * 2654435761u);  // does not compress
  // Linux's /dev/full opens normally but fails each write with "no space left".
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  error.clear();
  EXPECT_FALSE(write_png_file(full, f, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pc
