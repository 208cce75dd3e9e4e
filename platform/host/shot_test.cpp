#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/host/output.h"
#include "platform/host/testing.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The PNG's pixels as netpbm's independent reader gives them (P6; it gives P5 for a picture
// of greys, which the frames here are not), or empty when it is missing.
std::string netpbm_pixels(const std::string& path, int width, int height) {
  if (std::system("command -v pngtopnm >/dev/null 2>&1") != 0) return {};
  std::string out;
  if (std::FILE* p = popen(("pngtopnm '" + path + "'").c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  return out.compare(0, header.size(), header) == 0 ? out.substr(header.size()) : "bad header";
}

// Shots keep every pixel, whether the frame fits a palette (every display's does) or has more
// colours than one holds, at the palette's edge and on a frame of noise.
TEST(Shot, EveryPixelSurvivesWithAndWithoutAPalette) {
  const fs::path dir = fs::temp_directory_path() / ("vpc-shot-" + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    uint16_t width, height;
    uint32_t colours;  // distinct colours, 0 = noise
  };
  const Case cases[] = {{"one colour", 7, 5, 1}, {"a full palette", 64, 8, 256}, {"one colour more", 257, 3, 257},
                        {"noise", 640, 480, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f;
    f.width = c.width;
    f.height = c.height;
    uint32_t s = 2463534242u;
    for (uint32_t i = 0; i < uint32_t(c.width) * c.height; ++i) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      f.pixels.push_back(c.colours ? ((i % c.colours) * 0x010307u + 0x102030) & 0xFFFFFF : s & 0xFFFFFF);
    }
    const std::string path = (dir / "shot.png").string();
    std::string error;
    ASSERT_TRUE(write_png(path, f, error)) << error;
    testing::Image image;
    ASSERT_TRUE(testing::read_png(path, image));
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels, f.pixels);
    const std::string netpbm = netpbm_pixels(path, c.width, c.height);
    if (netpbm.empty()) continue;
    ASSERT_EQ(netpbm.size(), f.pixels.size() * 3);
    for (size_t i = 0; i < f.pixels.size(); ++i)
      ASSERT_EQ(uint32_t(uint8_t(netpbm[i * 3])) << 16 | uint32_t(uint8_t(netpbm[i * 3 + 1])) << 8 |
                    uint8_t(netpbm[i * 3 + 2]),
                f.pixels[i])
          << "pixel " << i;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pc
