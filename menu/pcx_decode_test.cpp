/*
 * Checks the header tests and the run-length decoder against an in-memory file, then sends
 * malformed pictures through the fuzz entry. FakeFile stands behind the PcxInput callbacks, keeps
 * the read position and logs the size of each request, so a test can see both the decoded bytes
 * and how the file was read. Each test builds its own file and decoder, so no state passes between
 * them.
 */
#include "menu/pcx_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Defined in menu/pcx_picture_fuzz.cpp, which must be linked in for the corpus test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace menu {
namespace {

struct FakeFile {
  std::vector<uint8_t> data;
  size_t position = 0;
  std::vector<uint16_t> requests;  // sizes asked for
};

bool fake_at_end(void* c) {
  auto* f = static_cast<FakeFile*>(c);
  return f->position >= f->data.size();
}

uint16_t fake_read(void* c, uint8_t* out, uint16_t count) {
  auto* f = static_cast<FakeFile*>(c);
  f->requests.push_back(count);
  // position advances only by n, which is capped at what is left, so this subtraction cannot wrap.
  size_t n = std::min<size_t>(count, f->data.size() - f->position);
  std::memcpy(out, f->data.data() + f->position, n);
  f->position += n;
  return uint16_t(n);
}

// Starts a fresh decoder at the file's current position and asks for exactly count bytes; a count
// beyond the data brings in the zeros handed out after the end.
std::vector<uint8_t> decode(FakeFile& file, size_t count) {
  PcxInput input{&file, fake_at_end, fake_read};
  PcxDecoder d;
  reset_pcx_decoder(d);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(next_pcx_byte(d, input));
  return out;
}

PcxHeader header_with(uint8_t version, uint8_t encoding, uint8_t bpp, uint8_t planes) {
  PcxHeader h;
  h.bytes[0] = 0x55;  // the manufacturer byte is not looked at
  h.bytes[1] = version;
  h.bytes[2] = encoding;
  h.bytes[3] = bpp;
  h.bytes[65] = planes;
  return h;
}

TEST(PcxHeaderTests, VersionEncodingAndDepth) {
  // Both tests run on every case, so the two results are independent: version 6 still passes the
  // depth test. Driver 3 takes depths 0 and 1, while drivers 1 and 2 refuse depth 1.
  struct Case {
    uint8_t version, encoding, bpp, planes;
    int16_t driver;
    int16_t version_result;
    int depth_result;
  } cases[] = {
      {5, 1, 1, 4, 3, 0, 0},
      {0, 0, 0, 4, 3, 0, 0},
      {6, 1, 1, 4, 3, kPcxBadVersion, 0},
      {5, 2, 1, 4, 3, kPcxBadVersion, 0},
      {5, 1, 2, 4, 3, 0, kExitPictureDepthMismatch},
      {5, 1, 4, 1, 3, 0, kExitPictureDepthMismatch},
      {5, 1, 8, 1, 3, 0, kExitPictureDepthMismatch},
      {5, 1, 1, 5, 3, 0, kExitPictureDepthMismatch},  // more planes than the buffers hold
      {5, 1, 1, 255, 3, 0, kExitPictureDepthMismatch},
      {5, 1, 1, 1, 1, 0, kExitPictureDepthMismatch},  // one bit with the CGA driver
      {5, 1, 2, 1, 1, 0, 0},
      {5, 1, 8, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    PcxHeader h = header_with(c.version, c.encoding, c.bpp, c.planes);
    EXPECT_EQ(check_pcx_version(h), c.version_result) << int(c.version) << "/" << int(c.encoding);
    EXPECT_EQ(check_pcx_depth(h, c.driver), c.depth_result) << int(c.bpp) << "/" << int(c.planes);
  }
}

TEST(PcxHeaderTests, LastLineAndCopyBytes) {
  PcxHeader h;
  auto set_y = [&](int16_t y_min, int16_t y_max) {
    h.bytes[6] = uint8_t(y_min);
    h.bytes[7] = uint8_t(uint16_t(y_min) >> 8);
    h.bytes[10] = uint8_t(y_max);
    h.bytes[11] = uint8_t(uint16_t(y_max) >> 8);
  };
  set_y(0, 349);
  EXPECT_EQ(pcx_last_line(h, 349), 349);
  set_y(0, 479);
  EXPECT_EQ(pcx_last_line(h, 349), 349);
  set_y(10, 109);
  EXPECT_EQ(pcx_last_line(h, 349), 99);
  set_y(5, 2);
  EXPECT_LT(pcx_last_line(h, 349), 0);
  set_y(-100, 100);
  // The fields are signed, so 100 - (-100) gives 200, below the limit of 349.
  EXPECT_EQ(pcx_last_line(h, 349), 200);
  h.bytes[66] = 40;
  EXPECT_EQ(pcx_copy_bytes(h, 639), 40);
  h.bytes[66] = 0x90;
  h.bytes[67] = 0x01;
  // 0190h is 400 bytes per line, cut to the (639 + 1) / 8 = 80 that fit on the screen.
  EXPECT_EQ(pcx_copy_bytes(h, 639), 80);
}

TEST(PcxDecoderTest, RunCounts) {
  FakeFile f;
  f.data = {0xC0, 0x11, 0xC1, 0x22, 0x33, 0xC3, 0xC5, 0x44};
  // The terms follow the coded runs: the first five make the 262 bytes the file holds, and the
  // last 3 are asked for past its end.
  std::vector<uint8_t> out = decode(f, 256 + 1 + 1 + 3 + 1 + 3);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[size_t(i)], 0x11) << i;  // C0h: 256 copies
  EXPECT_EQ(out[256], 0x22);  // C1h: one copy
  EXPECT_EQ(out[257], 0x33);
  EXPECT_EQ(out[258], 0xC5);  // a run of a byte with its top bits set
  EXPECT_EQ(out[259], 0xC5);
  EXPECT_EQ(out[260], 0xC5);
  EXPECT_EQ(out[261], 0x44);
  // Past the end of the file every byte is 0.
  EXPECT_EQ(out[262], 0);
  EXPECT_EQ(out[264], 0);
}

TEST(PcxDecoderTest, RunsContinueIntoTheNextPlaneAndLine) {
  FakeFile f;
  // Two planes of 3 bytes: plane 0 is 01 then a run of 4 x AA that spills into plane 1.
  f.data = {0x01, 0xC4, 0xAA, 0x02, 0x03};
  PcxInput input{&f, fake_at_end, fake_read};
  PcxDecoder d;
  reset_pcx_decoder(d);
  uint8_t planes[2][3] = {};
  // Plane 0 takes 01 AA AA, which leaves rep_count at 2; those two copies open plane 1 before 02
  // is read.
  decode_pcx_line(d, input, 2, 3, [&](uint8_t p, uint16_t i, uint8_t b) { planes[p][i] = b; });
  EXPECT_EQ(planes[0][0], 0x01);
  EXPECT_EQ(planes[0][2], 0xAA);
  EXPECT_EQ(planes[1][0], 0xAA);
  EXPECT_EQ(planes[1][1], 0xAA);
  EXPECT_EQ(planes[1][2], 0x02);
  uint8_t next[2][3] = {};
  // The decoder goes on without a reset: 03 is still in its buffer, and the request after it finds
  // the end of the file.
  decode_pcx_line(d, input, 2, 3, [&](uint8_t p, uint16_t i, uint8_t b) { next[p][i] = b; });
  EXPECT_EQ(next[0][0], 0x03);
  EXPECT_EQ(next[0][1], 0x00);  // the file has ended
}

TEST(PcxDecoderTest, ReadsBlocksOf512AndKeepsTheShortLastBlock) {
  FakeFile f;
  // The values stay below C0h, so each byte stands for itself and the output must equal the file.
  for (int i = 0; i < 600; ++i) f.data.push_back(uint8_t(i % 0xC0));
  std::vector<uint8_t> out = decode(f, 700);
  // The second block brings 600 - 512 = 88 bytes and shrinks buf_size to 88; byte 601 then meets
  // the end test before any read.
  ASSERT_EQ(f.requests.size(), 2u);  // the file ended: no request after it
  EXPECT_EQ(f.requests[0], 512);
  EXPECT_EQ(f.requests[1], 512);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(out[size_t(i)], uint8_t(i % 0xC0)) << i;
  EXPECT_EQ(out[650], 0);
}

TEST(PcxDecoderTest, FailedReadEndsTheData) {
  FakeFile f;
  f.data = {0x07};
  // The end test keeps answering false, so only the read of 0 bytes can end the data. Neither
  // lambda looks at the file, so its 07 must not appear.
  PcxInput input{&f, [](void*) { return false; }, [](void*, uint8_t*, uint16_t) -> uint16_t { return 0; }};
  PcxDecoder d;
  reset_pcx_decoder(d);
  EXPECT_EQ(next_pcx_byte(d, input), 0);
  EXPECT_TRUE(d.at_end);
}

// The fuzz entry over malformed pictures: every one must be read without a fault.
TEST(PcxFuzzCorpus, MalformedPicturesAreReadSafely) {
  // Version and encoding are fixed at accepted values, so the arguments alone decide how far a
  // picture gets. The 16-bit fields are stored low byte first, as PcxHeader reads them.
  auto header = [](uint8_t bpp, uint8_t planes, uint16_t bytes_per_line, int16_t y_min, int16_t y_max) {
    std::string h(128, '\0');
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = char(bpp);
    h[6] = char(uint16_t(y_min) & 0xFF);
    h[7] = char(uint16_t(y_min) >> 8);
    h[10] = char(uint16_t(y_max) & 0xFF);
    h[11] = char(uint16_t(y_max) >> 8);
    h[65] = char(planes);
    h[66] = char(bytes_per_line & 0xFF);
    h[67] = char(bytes_per_line >> 8);
    return h;
  };
  // The two inputs under 128 bytes, the nine planes and the 8-bit depth are turned away before
  // decoding. The 65535-byte lines cost the most: 4 x 65535 x 350 is about 92 million decoder
  // calls, nearly all past the end of the data.
  std::vector<std::string> corpus = {
      "",
      std::string(127, '\x0A'),
      header(1, 4, 80, 0, 349),                              // no data at all
      header(1, 4, 80, 0, 349) + std::string(1, '\xC0'),     // a run count as the last byte
      header(1, 4, 65535, 0, 349) + std::string(100, '\xFF'),  // huge lines
      header(1, 4, 0, 0, 349),                               // no bytes per line
      header(1, 0, 80, 0, 349) + "abc",                      // no planes
      header(1, 4, 80, 300, -300),                           // negative height
      header(1, 4, 80, -32768, 32767),                       // height that wraps
      header(1, 4, 10, 0, 10000) + std::string(5000, '\xC1'),
      header(1, 9, 80, 0, 349),                              // too many planes
      header(8, 1, 640, 0, 349),                             // wrong depth
      header(0, 3, 81, 0, 2) + std::string(600, '\xC0'),     // 256-copy runs everywhere
  };
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
}  // namespace menu
