// The stream layer's fuzz entry over files made to sit on its edges: CR LF pairs split by
// the 512-byte buffer, lone CRs at the end, Ctrl-Z first, last and in the middle, every
// mode and buffer form, and random programs over random files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/runtime/crt/test_machine.h"

namespace crt {
std::string check_stream_file(const std::string& drive_c, const uint8_t* data, size_t size);

namespace {

TEST(StreamsFuzzCorpus, EdgeFilesReadAsTheModelSays) {
  std::vector<std::string> files = {
      "", "\r", "\n", "\r\n", "\x1A", "a\x1A", "\x1A" "b", "\r\r\n\n", "\r\x1A\n", std::string(1, '\0'),
      std::string(511, 'x') + "\r\n" + "tail", std::string(510, 'x') + "\r\n\r\n", std::string(511, 'x') + "\r",
      std::string(512, 'x') + "\x1A" + "after", std::string(1023, '\r') + "\n", std::string(2000, '\n'),
  };
  // Programs that lean on one operation each, and one of every operation in turn.
  std::vector<std::string> programs;
  for (uint8_t op = 0; op < 8; ++op) programs.push_back(std::string(16, char(op | 0x78)));
  programs.push_back("\x00\x01\x02\x03\x04\x05\x06\x07\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10");
  std::mt19937 random(9);
  for (int i = 0; i < 40; ++i) {
    std::string f(random() % 1500, 0);
    for (char& ch : f) ch = "ab\r\n\r\x1A\x80"[random() % 7];
    files.push_back(f);
    std::string p(16, 0);
    for (char& ch : p) ch = char(random());
    programs.push_back(p);
  }
  testing::TestMachine pc;
  for (uint8_t mode = 0; mode < 4; ++mode)
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string input = std::string(1, char(mode)) + programs[i % programs.size()] + files[i];
      const std::string failure =
          check_stream_file(pc.dir, reinterpret_cast<const uint8_t*>(input.data()), input.size());
      EXPECT_EQ(failure, "") << "mode " << int(mode) << ", file " << i;
    }
}

}  // namespace
}  // namespace crt
