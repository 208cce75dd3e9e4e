#include "selfpic/line_draw.h"

#include <gtest/gtest.h>

#include <map>

#include "selfpic/memory_line_io.h"
#include "selfpic/options.h"

namespace vun {
namespace {

constexpr uint16_t kImage = 0x1000;

struct Fixture {
  MemoryLineIo io;
  DrawJob job;
  LineLayout layout = LineLayout::linear;

  Fixture(uint16_t adapter, PictureHeader header, const std::vector<uint8_t>& data) {
    const ModeSetup setup = *mode_setup(adapter, header.depth);
    layout = setup.layout;
    job.header = header;
    job.geometry = setup.geometry;
    job.banked = is_banked_adapter(adapter);
    job.image_segment = kImage;
    io.put_line_table(kImage, setup.layout, setup.geometry);
    io.put(pc::linear(kImage, kDataOffset), data);
  }
  uint32_t data_start() const { return pc::linear(kImage, kDataOffset); }
  // Video memory as the stores left it, by linear frame address (bank x 64 KB + offset).
  std::map<uint32_t, uint8_t> frame() const {
    std::map<uint32_t, uint8_t> f;
    for (const auto& s : io.stores) f[(s.bank == 0xFFFF ? 0 : uint32_t(s.bank) << 16) + s.offset] = s.value;
    return f;
  }
};

TEST(DecodeRleLine, RunsLiteralsAndSurplusDropped) {
  // Line 0: a run of 3 x 07h, a literal 09h, then a run of 5 of which 1 fits; line 1 starts
  // with the next code byte.
  const std::vector<uint8_t> data = {0xC3, 0x07, 0x09, 0xC5, 0x0A, 0x01, 0xC2, 0xC0, 0x02, 0x03};
  Fixture f(kAdapterVga, drawing_header(5, 2, 5, 8, 2), data);
  EXPECT_EQ(draw_picture(f.io, f.job), 2);
  const auto frame = f.frame();
  const std::vector<uint8_t> line0 = {7, 7, 7, 9, 10};
  const std::vector<uint8_t> line1 = {1, 0xC0, 0xC0, 2, 3};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(frame.at(uint32_t(x)), line0[size_t(x)]) << x;
    EXPECT_EQ(frame.at(uint32_t(320 + x)), line1[size_t(x)]) << x;
  }
  EXPECT_EQ(f.io.stores.size(), 10u);
  EXPECT_EQ(f.io.highest_read, f.data_start() + data.size() - 1);
}

TEST(DecodeRleLine, LineOfNoBytesStillReadsOneCode) {
  // bytes_per_line 0: the line-end test follows the code, so each line consumes one code
  // (a run with its value byte, or a literal) and stores nothing.
  const std::vector<uint8_t> data = {0xC5, 0x07, 0x11, 0xC0, 0x22};
  Fixture f(kAdapterVga, drawing_header(0, 3, 0, 8, 2), data);
  EXPECT_EQ(draw_picture(f.io, f.job), 3);
  EXPECT_TRUE(f.io.stores.empty());
  EXPECT_EQ(f.io.highest_read, f.data_start() + data.size() - 1);
}

TEST(DecodeRleLine, WiderThanTheScreenStoresVisibleBytesOnly) {
  // 800 bytes a line in runs of 50, on the 80-byte EGA line: 80 stored, all 32 codes read.
  std::vector<uint8_t> data;
  for (int line = 0; line < 2; ++line)
    for (int run = 0; run < 16; ++run) data.insert(data.end(), {uint8_t(0xC0 | 50), uint8_t(line * 16 + run)});
  Fixture f(kAdapterVga, drawing_header(800, 2, 800, 1, 2), data);
  draw_picture(f.io, f.job);
  ASSERT_EQ(f.io.stores.size(), 160u);
  EXPECT_EQ(f.io.stores[79].value, 1);  // bytes 50-79 of line 0 come from its second run
  EXPECT_EQ(f.io.stores[80].offset, 80);
  EXPECT_EQ(f.io.stores[80].value, 16);  // line 1 starts with its own first run
  EXPECT_EQ(f.io.highest_read, f.data_start() + data.size() - 1);
}

TEST(DrawPicture, StopsAtTheScreensLastLine) {
  // 250 raw lines of 320 bytes in mode 13h: 200 drawn, the rest never read.
  Fixture f(kAdapterVga, drawing_header(320, 250, 320, 8, 0), {});
  EXPECT_EQ(draw_picture(f.io, f.job), 200);
  EXPECT_EQ(f.io.stores.size(), 200u * 320);
  EXPECT_EQ(f.io.highest_read, f.data_start() + 200 * 320 - 1);
}

TEST(DrawPicture, HeightZeroDrawsNothing) {
  Fixture f(kAdapterVga, drawing_header(320, 0, 320, 8, 2), {});
  EXPECT_EQ(draw_picture(f.io, f.job), 0);
  EXPECT_TRUE(f.io.stores.empty());
}

TEST(DrawPicture, PlanarLinesGoThroughTheMapMask) {
  // Depth 4, width 16: each plane line is 2 bytes, coded as one run.
  std::vector<uint8_t> data;
  for (int line = 0; line < 3; ++line)
    for (int plane = 0; plane < 4; ++plane) data.insert(data.end(), {0xC2, uint8_t(line * 4 + plane)});
  Fixture f(kAdapterEga, drawing_header(16, 3, 2, 4, 2), data);
  draw_picture(f.io, f.job);
  const std::vector<uint8_t> masks_per_line = {1, 2, 4, 8, 0x0F};
  ASSERT_EQ(f.io.masks.size(), 15u);
  for (size_t i = 0; i < f.io.masks.size(); ++i) EXPECT_EQ(f.io.masks[i], masks_per_line[i % 5]) << i;
  ASSERT_EQ(f.io.stores.size(), 3u * 4 * 2);
  for (size_t i = 0; i < f.io.stores.size(); ++i) {
    const size_t line = i / 8;
    EXPECT_EQ(f.io.stores[i].offset, line * 80 + i % 2) << i;  // every plane to the same offset
    EXPECT_EQ(f.io.stores[i].value, i / 2) << i;
  }
}

TEST(DrawPicture, RawPlanarLinesStepByPlaneLine) {
  // Raw depth 4, width 320 on the EGA: 40 bytes a plane line (not 80), 160 bytes a line.
  std::vector<uint8_t> data(2 * 160);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i / 40);
  Fixture f(kAdapterEga, drawing_header(320, 2, 40, 4, 0), data);
  draw_picture(f.io, f.job);
  ASSERT_EQ(f.io.stores.size(), 2u * 4 * 40);
  for (size_t i = 0; i < f.io.stores.size(); ++i) {
    EXPECT_EQ(f.io.stores[i].value, i / 40) << i;
    EXPECT_EQ(f.io.stores[i].offset, (i / 160) * 80 + i % 40) << i;
  }
}

TEST(DrawPicture, BankedLineCrossesIntoTheNextBank) {
  // 320x200 in 640x480: line 102 starts at FF00h of bank 0 and ends in bank 1.
  std::vector<uint8_t> data;
  for (int y = 0; y < 200; ++y)
    for (int run = 0; run < 10; ++run) data.insert(data.end(), {uint8_t(0xC0 | 32), uint8_t(y + run / 2)});
  Fixture f(kAdapterTseng, drawing_header(320, 200, 320, 8, 2), data);
  draw_picture(f.io, f.job);
  EXPECT_EQ(f.io.banks, (std::vector<uint8_t>{0, 1}));  // 200 lines of 640 bytes: two banks
  size_t line102 = 102 * 320;
  for (size_t i = line102; i < line102 + 320; ++i) {
    const auto& s = f.io.stores[i];
    const size_t x = i - line102;
    if (x < 256) {
      EXPECT_EQ(s.bank, 0);
      EXPECT_EQ(s.offset, 0xFF00 + x);
    } else {
      EXPECT_EQ(s.bank, 1);
      EXPECT_EQ(s.offset, x - 256);
    }
    EXPECT_EQ(s.value, uint8_t(102 + x / 64));
  }
  EXPECT_EQ(f.io.stores[103 * 320].offset, 0x0180);
  EXPECT_EQ(f.io.stores[103 * 320].bank, 1);
  // The whole picture lands in the top-left 320x200 of the 640-byte frame.
  const auto frame = f.frame();
  EXPECT_EQ(frame.size(), 200u * 320);
  EXPECT_EQ(frame.at(199 * 640 + 319), uint8_t(199 + 4));
}

TEST(DrawPicture, RawBankedLineCrossesByteByByte) {
  std::vector<uint8_t> data(200 * 320);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  Fixture f(kAdapterAti, drawing_header(320, 200, 320, 8, 0), data);
  draw_picture(f.io, f.job);
  const auto frame = f.frame();
  for (uint32_t y : {0u, 101u, 102u, 103u, 199u})
    for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(frame.at(y * 640 + x), uint8_t((y * 320 + x) * 7)) << y << "," << x;
}

TEST(DrawPicture, DataRunsPastSixtyFourKilobytes) {
  // Raw 320x200 in mode 13h reads 64000 bytes from 1DE0h, past the first 64 KB of the
  // image segment: the source pointer is normalised at every line.
  std::vector<uint8_t> data(200 * 320);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i / 320 + i % 320);
  Fixture f(kAdapterVga, drawing_header(320, 200, 320, 8, 0), data);
  draw_picture(f.io, f.job);
  const auto frame = f.frame();
  EXPECT_EQ(frame.at(199 * 320 + 5), uint8_t(199 + 5));
  EXPECT_EQ(frame.at(190 * 320 + 300), uint8_t(190 + 300));
}

TEST(DecodeRleLine, ZeroCountRunStoresNothingAndReadsItsValue) {
  const std::vector<uint8_t> data = {0xC0, 0x55, 0x01, 0xC0, 0xC0, 0x02};
  Fixture f(kAdapterVga, drawing_header(2, 1, 2, 8, 2), data);
  draw_picture(f.io, f.job);
  ASSERT_EQ(f.io.stores.size(), 2u);
  EXPECT_EQ(f.io.stores[0].value, 1);
  EXPECT_EQ(f.io.stores[1].value, 2);
}

TEST(DecodeRleLine, LineOfZeroCountRunsEnds) {
  // The whole image segment is C0h: on the machine this line would never end.
  Fixture f(kAdapterVga, drawing_header(320, 1, 320, 8, 2), {});
  for (uint32_t i = 0; i < 0x10000; ++i) f.io.memory[pc::linear(kImage, 0) + i] = 0xC0;
  draw_picture(f.io, f.job);
  EXPECT_TRUE(f.io.stores.empty());
  EXPECT_EQ(f.io.reads, 2 + 2 * kMaxEmptyRunsPerLine);  // its table entry, then the codes
}

}  // namespace
}  // namespace vun
