// The driver file reader's fuzz entry over damaged driver files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/runtime/graphics.h"

namespace pc::graphics {
void check_driver_file(const uint8_t* data, size_t size);

namespace {

// Puts the checksum right again after a change, so that the change itself is read.
std::string with_sum(std::string bytes) {
  bytes.resize(bytes.size() - 2);
  uint16_t sum = 0;
  for (char c : bytes) sum = uint16_t(sum + uint8_t(c));
  bytes += char(sum & 0xFF);
  bytes += char(sum >> 8);
  return bytes;
}

TEST(GraphicsFuzzCorpus, DamagedDriverFilesAreReadSafely) {
  const std::string cga = encode_driver_file(standard_driver(kDriverCga));
  const std::string ega = encode_driver_file(standard_driver(kDriverEga));
  std::vector<std::string> corpus = {"", "VPCGRDRV", cga, ega, cga + "x", ega.substr(0, ega.size() - 1),
                                     std::string(kDriverHeaderBytes + 2, '\0')};
  // Header and mode fields at their edges, each with a right checksum.
  const std::pair<size_t, char> changes[] = {
      {8, 0},   {8, 2},    {10, 0},  {10, 17},  {10, char(0xFF)}, {11, 1}, {14, 0},  {15, 0},  {14, char(0x81)},
      {15, 2},  {16, 0},   {17, 0},  {16, char(0xC9)}, {17, 3},   {18, 0}, {18, 4},  {18, char(0xFF)},
  };
  for (const std::string& base : {cga, ega})
    for (auto [at, value] : changes) {
      std::string f = base;
      f[at] = value;
      corpus.push_back(with_sum(f));
    }
  // The most modes a file may hold, one more, and the largest EGA mode.
  DriverFile full;
  full.driver = uint8_t(kDriverEga);
  full.modes.assign(kDriverMaxModes, standard_driver(kDriverEga).modes[0]);
  corpus.push_back(encode_driver_file(full));
  full.modes.push_back(full.modes[0]);
  corpus.push_back(encode_driver_file(full));
  full.modes.assign(1, {1, 0x10, 640, 800, uint8_t(Layout::ega_planar), 0xFF});
  corpus.push_back(encode_driver_file(full));
  std::mt19937 random(9);
  for (int round = 0; round < 2000; ++round) {
    std::string f = round % 2 ? cga : ega;
    for (int k = 0; k < 3; ++k) f[random() % f.size()] = char(random());
    corpus.push_back(round % 3 ? with_sum(f) : f);
  }
  for (const std::string& f : corpus) check_driver_file(reinterpret_cast<const uint8_t*>(f.data()), f.size());
}

}  // namespace
}  // namespace pc::graphics
