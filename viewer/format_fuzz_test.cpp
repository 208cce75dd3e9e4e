// The fuzz entries of the readers and the LZW encoder over corpora of malformed inputs:
// valid files cut short and with bytes changed, and streams of noise.
#include "viewer/format_fuzz.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"
#include "viewer/gif_test_support.h"

namespace vumex {
namespace {

using testing::Bytes;
using testing::ViewerPc;
using Check = std::string (*)(ViewerPc&, const uint8_t*, size_t);

// The file cut at every few bytes, and with one to four bytes changed at places of a
// fixed random choice, most of them in its first bytes where the header lies.
std::vector<Bytes> corpus(const Bytes& file, uint32_t seed, int changes = 120) {
  std::vector<Bytes> out;
  for (size_t cut = 0; cut < file.size(); cut += cut < 64 ? 1 : 37) out.emplace_back(file.begin(), file.begin() + long(cut));
  std::mt19937 random(seed);
  for (int i = 0; i < changes; ++i) {
    Bytes f = file;
    for (int k = 0, n = 1 + int(random() % 4); k < n; ++k) {
      const size_t span = random() % 2 ? std::min<size_t>(f.size(), 800) : f.size();
      f[random() % span] = uint8_t(random());
    }
    out.push_back(f);
  }
  return out;
}

void run_all(ViewerPc& pc, Check check, const std::vector<Bytes>& inputs, const char* what) {
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string failure = check(pc, inputs[i].data(), inputs[i].size());
    ASSERT_EQ(failure, "") << what << " input " << i << " of " << inputs[i].size() << " bytes";
  }
}

TEST(FormatFuzzCorpus, PicFiles) {
  ViewerPc pc;
  const Bytes indices = testing::random_indices(40 * 25, 16, 1);
  media::PlanarPicture p{40, 25, 1, 4, {}};
  p.data = testing::random_indices(p.plane_bytes() * 4, 256, 2);
  run_all(pc, fuzz::check_pic_reader, corpus(media::write_pic(p, {.palette_type = 5, .palette_data = Bytes(48, 3), .block_bytes = 100}), 1),
          "pic");
  media::PlanarPicture q{30, 20, 8, 1, testing::random_indices(600, 256, 3)};
  run_all(pc, fuzz::check_pic_reader, corpus(media::write_pic(q, {.raw = true}), 2), "raw pic");
  // A header of width or height 0: the reader gives a picture of no pixels, which is no fault.
  std::vector<Bytes> empty;
  for (const size_t field : {2, 4}) {
    Bytes f = media::write_pic(q, {.raw = true});
    f[field] = f[field + 1] = 0;
    empty.push_back(f);
  }
  run_all(pc, fuzz::check_pic_reader, empty, "pic of no pixels");
}

TEST(FormatFuzzCorpus, PcxFiles) {
  ViewerPc pc;
  for (auto [bits, planes] : {std::pair{1, 4}, std::pair{8, 1}, std::pair{2, 1}}) {
    const media::IndexedImage image = testing::indexed(37, 21, testing::random_indices(37 * 21, 1u << (bits * planes), 5), 256);
    run_all(pc, fuzz::check_pcx_reader, corpus(media::write_pcx(image, {.bits = bits, .planes = planes}), uint32_t(bits)), "pcx");
  }
}

TEST(FormatFuzzCorpus, GifFilesAndCodeStreams) {
  ViewerPc pc;
  const Bytes file = testing::giflib_file(testing::indexed(50, 30, testing::random_indices(1500, 256, 6), 256), {.colours = 256});
  std::vector<Bytes> inputs = corpus(file, 3, 200);
  for (auto& input : inputs)
    if (input.size() % 2) input.push_back(0x3B);  // whole files
  run_all(pc, fuzz::check_gif_reader, inputs, "gif");
  // Image data alone (odd sizes): a code size byte, then noise in sub-blocks, with and
  // without a terminator; codes past the table, cycles, strings past the stack.
  std::mt19937 random(4);
  std::vector<Bytes> streams;
  for (int i = 0; i < 300; ++i) {
    Bytes s = {uint8_t(1 + random() % 10)};
    for (int blocks = int(random() % 4); blocks >= 0; --blocks) {
      const uint8_t n = uint8_t(random());
      s.push_back(n);
      for (int k = 0; k < n; ++k) s.push_back(uint8_t(random() % 3 ? random() : 0xFF));
    }
    if (random() % 2) s.push_back(0);
    if (s.size() % 2 == 0) s.push_back(uint8_t(random()));
    streams.push_back(s);
  }
  run_all(pc, fuzz::check_gif_reader, streams, "gif data");
}

TEST(FormatFuzzCorpus, LzwEncoderInputs) {
  ViewerPc pc;
  std::mt19937 random(5);
  std::vector<Bytes> inputs;
  for (int i = 0; i < 60; ++i) {
    Bytes b(4 + random() % 300);
    for (auto& v : b) v = uint8_t(random() % (i % 3 ? 256 : 3));
    inputs.push_back(b);
  }
  run_all(pc, fuzz::check_lzw_encoder, inputs, "lzw encoder");
}

}  // namespace
}  // namespace vumex
