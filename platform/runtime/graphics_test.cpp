/*
 * Checks the driver file format on plain bytes first, then the whole library on a booted machine.
 * The machine tests share a fixture that makes a temporary drive C:, writes driver files to it and
 * installs BIOS, video and DOS. Each test boots the card it wants, starts graphics, and then
 * compares video memory, the BIOS mode and the result codes with values worked out by hand.
 */
#include "platform/runtime/graphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace pc::graphics {
namespace {

using Bytes = std::vector<uint8_t>;

bool decodes(const std::string& bytes, DriverFile& file) {
  return decode_driver_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file);
}
bool decodes(const Bytes& bytes, DriverFile& file) { return decode_driver_file(bytes.data(), bytes.size(), file); }

TEST(GraphicsDriverFile, StandardDriversReadBack) {
  for (int16_t driver : {kDriverCga, kDriverEga}) {
    DriverFile original = standard_driver(driver);
    DriverFile read;
    ASSERT_TRUE(decodes(encode_driver_file(original), read)) << driver;
    EXPECT_EQ(read.driver, driver);
    // The counts must agree before the loop indexes both lists.
    ASSERT_EQ(read.modes.size(), original.modes.size());
    for (size_t i = 0; i < read.modes.size(); ++i) {
      EXPECT_EQ(read.modes[i].mode, original.modes[i].mode);
      EXPECT_EQ(read.modes[i].bios_mode, original.modes[i].bios_mode);
      EXPECT_EQ(read.modes[i].width, original.modes[i].width);
      EXPECT_EQ(read.modes[i].height, original.modes[i].height);
    }
  }
  DriverFile cga = standard_driver(kDriverCga);
  EXPECT_EQ(cga.modes[0].bios_mode, 4);   // mode 0: 320x200 four colours, palette 0
  EXPECT_EQ(cga.modes[0].palette, 0);
  EXPECT_EQ(cga.modes[1].bios_mode, 6);   // mode 4: 640x200 two colours
  EXPECT_EQ(standard_driver(kDriverEga).modes[0].bios_mode, 0x10);
  EXPECT_STREQ(driver_file_name(kDriverCga), "CGA.BGI");
  EXPECT_STREQ(driver_file_name(kDriverEga), "EGAVGA.BGI");
  EXPECT_EQ(driver_file_name(7), nullptr);
}

TEST(GraphicsDriverFile, DamagedFilesAreRefused) {
  std::string encoded = encode_driver_file(standard_driver(kDriverCga));
  const Bytes good(encoded.begin(), encoded.end());
  // Makes the checksum fit the changed bytes, so that a case is refused for the field it damages
  // and not for its sum.
  auto fix_sum = [](Bytes b) {
    uint16_t sum = 0;
    for (size_t i = 0; i + 2 < b.size(); ++i) sum = uint16_t(sum + b[i]);
    b[b.size() - 2] = uint8_t(sum & 0xFF);
    b[b.size() - 1] = uint8_t(sum >> 8);
    return b;
  };
  // With keep_sum the checksum is worked out again after the patch; without it the old sum stays
  // and no longer fits.
  auto patched = [&](size_t at, uint8_t value, bool keep_sum) {
    Bytes b = good;
    b.at(at) = value;
    return keep_sum ? fix_sum(b) : b;
  };
  Bytes longer = good;
  longer.push_back(0);
  // 14 bytes are a header and a checksum with no entries, the shortest length that passes the
  // first size check, so it is the zero count that gets refused.
  Bytes no_modes(good.begin(), good.begin() + 14);
  no_modes[10] = 0;
  // Offsets from 12 on are fields of the first mode entry: +3 is the high byte of the width, +4
  // the low byte of the height, +6 the layout. "Too wide" turns 320 (0140h) into 0440h = 1088. The
  // flipped mode byte turns 04h into 44h, which no field check refuses, so only the checksum
  // catches it.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes()},
      {"cut short", Bytes(good.begin(), good.end() - 1)},
      {"a byte too many", longer},
      {"wrong magic", patched(0, 'X', true)},
      {"wrong version", patched(8, 2, true)},
      {"checksum", patched(good.size() - 1, uint8_t(good.back() ^ 1), false)},
      {"flipped mode byte", patched(13, uint8_t(good[13] ^ 0x40), false)},
      {"no modes", fix_sum(no_modes)},
      {"unknown layout", patched(12 + 6, 9, true)},
      {"too wide", patched(12 + 3, 4, true)},
      {"zero height", patched(12 + 4, 0, true)},  // 200 lines: C8h 00h
  };
  for (const Case& c : cases) {
    DriverFile file;
    EXPECT_FALSE(decodes(c.bytes, file)) << c.what;
  }
}

}  // namespace
}  // namespace pc::graphics

// ---- the library on a machine of its own ----
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/video/video.h"

namespace pc::graphics {
namespace {

// Tests call boot themselves, because the card and the presence of driver files differ between
// them.
class GraphicsOnMachine : public ::testing::Test {
 protected:
  void boot(DisplayCard card, bool with_drivers = true) {
    // An array and not a pointer to a literal, since mkdtemp writes the final name into it.
    char pattern[] = "/tmp/vpc-graphics-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (with_drivers) {
      write("CGA.BGI", encode_driver_file(standard_driver(kDriverCga)));
      write("EGAVGA.BGI", encode_driver_file(standard_driver(kDriverEga)));
    }
    Profile profile;
    profile.window = false;
    profile.card = card;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir_.c_str());
    m_ = Machine::boot(profile);
    // The library sets modes through INT 10h and reads its driver files through DOS, so these have
    // to be in place before a test starts graphics.
    install_bios(*m_);
    install_video(*m_);
    install_dos(*m_);
    std::string error;
    ASSERT_TRUE(start_dos_process(*m_, "graphics_test", "", error)) << error;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // The machine goes first, so that its drive is no longer in use when the directory is removed.
  // The error code form of remove_all does not throw on a failure.
  void TearDown() override {
    m_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // One pixel of the 640x200 two-colour mode, read from video memory.
  static int cga_hi_pixel(int x, int y) {
    // Works out the address without the library's help. For x 630 the byte is 78 in its line and
    // the shift is 7 - 6 = 1.
    uint8_t b = peek8(0xB800, uint16_t((y >> 1) * 80 + (y & 1) * 0x2000 + x / 8));
    return b >> (7 - x % 8) & 1;
  }
  // The BIOS data area keeps the current video mode at 0040:0049.
  static uint8_t bios_mode() { return peek8(0x40, 0x49); }

  std::string dir_;
  std::unique_ptr<Machine> m_;
};

TEST_F(GraphicsOnMachine, StartResultsAndClose) {
  boot(DisplayCard::vga);
  // Mode 7 is not in the CGA file, so the file is found and decoded and only the mode lookup
  // fails.
  int16_t driver = kDriverCga, mode = 7;
  init_graph(driver, mode, "");
  EXPECT_EQ(graph_result(), kResultInvalidMode);
  EXPECT_FALSE(graphics_active());
  // The failed start has put its result code into `driver`, so it is set anew before each try.
  driver = 9;
  mode = 0;
  init_graph(driver, mode, "");
  EXPECT_EQ(graph_result(), kResultInvalidDriver);
  driver = kDriverEga;
  mode = kEgaMode640x350;
  init_graph(driver, mode, "C:\\NOWHERE");
  EXPECT_EQ(graph_result(), kResultFileNotFound);
  EXPECT_EQ(driver, kResultFileNotFound);
  EXPECT_EQ(bios_mode(), 3);  // a failed start leaves the screen alone
  // `mode` still holds the EGA mode, as a failure changes only `driver`.
  driver = kDriverEga;
  init_graph(driver, mode, "C:\\");
  EXPECT_EQ(graph_result(), kResultOk);
  EXPECT_EQ(bios_mode(), 0x10);
  EXPECT_EQ(get_max_x(), 639);
  EXPECT_EQ(get_max_y(), 349);
  // Started again while running: straight into the new mode, and back to text at the close.
  driver = kDriverCga;
  mode = kCgaMode640x200;
  init_graph(driver, mode, "");
  EXPECT_EQ(bios_mode(), 6);
  EXPECT_EQ(get_max_y(), 199);
  set_graph_mode(kCgaMode320x200Palette0);
  EXPECT_EQ(bios_mode(), 4);
  EXPECT_EQ(get_max_x(), 319);
  close_graph();
  EXPECT_EQ(bios_mode(), 3);
  // Mode 1 is set behind the library's back: a second close that still acted would bring back mode
  // 3.
  Regs r;
  r.ax = 0x0001;
  intr(0x10, r);
  close_graph();  // a second close does nothing
  EXPECT_EQ(bios_mode(), 1);
}

TEST_F(GraphicsOnMachine, BarsLinesAndTextAreClippedToTheScreen) {
  boot(DisplayCard::cga);
  int16_t driver = kDriverCga, mode = kCgaMode640x200;
  init_graph(driver, mode, "");
  ASSERT_EQ(graph_result(), kResultOk);
  set_fill_style_solid(1);
  bar(630, 195, 700, 260);  // both corners inside the screen are included
  EXPECT_EQ(cga_hi_pixel(630, 195), 1);
  EXPECT_EQ(cga_hi_pixel(639, 199), 1);
  EXPECT_EQ(cga_hi_pixel(629, 195), 0);
  EXPECT_EQ(cga_hi_pixel(630, 194), 0);
  // Nothing spilled past the last line into the gap after the odd bank's last byte.
  EXPECT_EQ(peek8(0xB800, 0x3F40), 0);
  bar(3, 5, 3, 5);  // a single pixel
  EXPECT_EQ(cga_hi_pixel(3, 5), 1);
  EXPECT_EQ(cga_hi_pixel(4, 5), 0);
  EXPECT_EQ(cga_hi_pixel(2, 5), 0);
  set_color(1);
  // Both ends lie outside but the line crosses the screen, so it must not be rejected as a whole.
  line(-50, 10, 700, 10);
  for (int x : {0, 1, 319, 638, 639}) EXPECT_EQ(cga_hi_pixel(x, 10), 1) << x;
  EXPECT_EQ(cga_hi_pixel(0, 9), 0);
  line(900, 0, 900, 199);  // wholly outside
  // Both distances are 0; the pixel still shows because the loop plots before it tests for the
  // end.
  line(20, 30, 20, 30);
  EXPECT_EQ(cga_hi_pixel(20, 30), 1);
  // Column 4 of the first block would be x 640, and the second block starts at 644, where the text
  // stops.
  out_text_xy(636, 100, "\xDB\xDB");  // full blocks: only the first four columns of one show
  for (int y = 100; y < 108; ++y) {
    for (int x = 636; x < 640; ++x) EXPECT_EQ(cga_hi_pixel(x, y), 1) << x << "," << y;
  }
  EXPECT_EQ(cga_hi_pixel(635, 100), 0);
  set_color(0);
  out_text_xy(-4, 196, "\xDB");
  for (int x = 0; x < 4; ++x) EXPECT_EQ(cga_hi_pixel(x, 196), 0);
  close_graph();
}

TEST_F(GraphicsOnMachine, FourColourLinesStopAtTheRightEdge) {
  boot(DisplayCard::cga);
  int16_t driver = kDriverCga, mode = kCgaMode320x200Palette0;
  init_graph(driver, mode, "");
  ASSERT_EQ(graph_result(), kResultOk);
  EXPECT_EQ(get_max_x(), 319);
  // Columns 320 to 400 lie past the screen: not a bit of video memory changes, not even the
  // next line's first byte or the gap between the banks.
  set_color(3);
  for (int16_t x = 320; x <= 400; ++x) line(x, 0, x, 199);
  // 4000h bytes take in both banks and the 192 unused bytes after each.
  for (uint16_t offset = 0; offset < 0x4000; ++offset) ASSERT_EQ(peek8(0xB800, offset), 0) << offset;
  // A line across the edge stops at x 319: line 50 ends at byte 25*80+79, line 52 starts next.
  line(300, 50, 400, 50);
  // x 300 is the first pixel of byte 300 / 4 = 75, so byte 74 stays clear. Colour 3 sets both bits
  // of a pixel, which makes a full byte FFh.
  EXPECT_EQ(peek8(0xB800, 25 * 80 + 74), 0x00);
  EXPECT_EQ(peek8(0xB800, 25 * 80 + 75), 0xFF);
  EXPECT_EQ(peek8(0xB800, 25 * 80 + 79), 0xFF);
  EXPECT_EQ(peek8(0xB800, 26 * 80), 0x00);
  // No fill colour has been set, so the bar uses 3, the highest colour, given by the mode start.
  bar(300, 60, 400, 60);
  EXPECT_EQ(peek8(0xB800, 30 * 80 + 79), 0xFF);
  EXPECT_EQ(peek8(0xB800, 31 * 80), 0x00);
  // The last column is the low two bits of each line's last byte, in both banks.
  line(319, 0, 319, 199);
  set_color(2);
  line(0, 1, 0, 1);
  EXPECT_EQ(peek8(0xB800, 79), 0x03);
  EXPECT_EQ(peek8(0xB800, 0x2000 + 79), 0x03);
  EXPECT_EQ(peek8(0xB800, 99 * 80 + 79), 0x03);
  EXPECT_EQ(peek8(0xB800, 0x2000 + 99 * 80 + 79), 0x03);
  EXPECT_EQ(peek8(0xB800, 80), 0);
  EXPECT_EQ(peek8(0xB800, 0x2000), 0x80);  // colour 2 at x 0 of line 1
  close_graph();
}

TEST_F(GraphicsOnMachine, EgaBarsReachAllFourPlanes) {
  boot(DisplayCard::ega);
  int16_t driver = kDriverEga, mode = kEgaMode640x350;
  init_graph(driver, mode, "");
  ASSERT_EQ(graph_result(), kResultOk);
  // 0Bh is 1011 in binary, so plane 2 must stay clear.
  set_fill_style_solid(0x0B);  // planes 0, 1 and 3
  // The bar straddles two bytes on the last line: x 4 to 7 are the low half of the first, x 8 to
  // 11 the high half of the second.
  bar(4, 349, 11, 349);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    // A read returns one plane at a time, so each is selected before its two bytes are compared.
    out8(0x3CE, 4);  // read map select
    out8(0x3CF, plane);
    uint8_t expect = (0x0B >> plane & 1) ? 0xFF : 0x00;
    EXPECT_EQ(peek8(0xA000, uint16_t(349 * 80)), uint8_t(expect & 0x0F)) << int(plane);
    EXPECT_EQ(peek8(0xA000, uint16_t(349 * 80 + 1)), uint8_t(expect & 0xF0)) << int(plane);
  }
  close_graph();
}

TEST_F(GraphicsOnMachine, MissingAndDamagedDriverFiles) {
  boot(DisplayCard::vga, false);
  int16_t driver = kDriverCga, mode = kCgaMode640x200;
  init_graph(driver, mode, "");
  EXPECT_EQ(graph_result(), kResultFileNotFound);
  std::string bytes = encode_driver_file(standard_driver(kDriverCga));
  // Changes the mode number of the first entry from 0 to 1 and leaves the checksum as it was.
  bytes[12] ^= 1;
  write("CGA.BGI", bytes);
  driver = kDriverCga;
  init_graph(driver, mode, "");
  EXPECT_EQ(graph_result(), kResultInvalidDriver);
  // This file is intact and its checksum is right; it is refused because it holds driver number 3
  // where 1 was asked for.
  write("CGA.BGI", encode_driver_file(standard_driver(kDriverEga)));  // another driver's file
  driver = kDriverCga;
  init_graph(driver, mode, "");
  EXPECT_EQ(graph_result(), kResultInvalidDriver);
  // None of the three failed starts has touched the text mode.
  EXPECT_EQ(bios_mode(), 3);
}

}  // namespace
}  // namespace pc::graphics
