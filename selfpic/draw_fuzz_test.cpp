// The fuzz target's check over a small corpus: shipped-style data, damaged headers, and
// random bytes.
#include <gtest/gtest.h>

#include <random>

#include "selfpic/draw_check.h"

namespace vun {
namespace {

// Builds the layout check_draw reads: the adapter choice, the header, then the picture data.
std::vector<uint8_t> input(uint8_t adapter_choice, PictureHeader h, std::vector<uint8_t> data) {
  std::vector<uint8_t> bytes(1 + kPictureHeaderBytes);
  bytes[0] = adapter_choice;
  header_to_bytes(h, bytes.data() + 1);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST(DrawFuzzCorpus, EveryStoreStaysInsideItsLine) {
  std::vector<std::vector<uint8_t>> corpus;
  // Covers each entry of check_draw's adapter list. Where an adapter cannot show the depth,
  // check_draw returns "" before drawing.
  for (uint8_t adapter = 0; adapter < 8; ++adapter) {
    corpus.push_back(input(adapter, drawing_header(320, 200, 320, 8, 2), {0xFF, 0x11, 0xC1, 0xC0, 0x05}));
    corpus.push_back(input(adapter, drawing_header(320, 200, 320, 8, 0), {1, 2, 3}));
    corpus.push_back(input(adapter, drawing_header(640, 480, 80, 1, 2), {0xC0, 0xC0, 0xFF}));  // zero-count runs
    corpus.push_back(input(adapter, drawing_header(8000, 600, 8000, 4, 2), {0xFF, 0xAA, 0x3F}));
    corpus.push_back(input(adapter, drawing_header(8191, 1000, 8191, 8, 0), {0xFE}));  // wider than any screen
    corpus.push_back(input(adapter, drawing_header(3, 0xFFFF, 0, 0, 2), {0x10}));  // depth 0, no bytes
    // Depth 3 makes a line (17 + 7) / 8 = 3 bytes per plane, whatever bytes_per_line says.
    corpus.push_back(input(adapter, drawing_header(17, 3, 0xFFFF, 3, 7), {}));
  }
  // The fixed seed gives the same inputs on every run, so a reported input number can be found
  // again.
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    // At least a whole header, since check_draw passes shorter inputs without drawing.
    std::vector<uint8_t> bytes(1 + kPictureHeaderBytes + random() % 300);
    for (uint8_t& b : bytes) b = uint8_t(random());
    corpus.push_back(bytes);
  }
  for (size_t i = 0; i < corpus.size(); ++i) EXPECT_EQ(check_draw(corpus[i].data(), corpus[i].size()), "") << "input " << i;
}

}  // namespace
}  // namespace vun
