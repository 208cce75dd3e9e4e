// The DOS layer of the player in-process: critical errors answered and reported by the
// file calls, the console string service, and the arithmetic and byte-order helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host/testing.h"
#include "platform/machine/cpu.h"
#include "player/arithmetic.h"
#include "player/dos_services.h"
#include "player/player_testing.h"
#include "player/read_buffer.h"

namespace play {
namespace {

// A machine whose DOS raises a critical error on the first read of DATA.BIN.
struct CriticalRead : ::testing::Test {
  std::unique_ptr<testing::PlayerMachine> pc;
  void SetUp() override {
    setenv("VPC_CRITICAL", "read:DATA.BIN", 1);
    pc = std::make_unique<testing::PlayerMachine>();
    unsetenv("VPC_CRITICAL");
    pc->put_file("DATA.BIN", "0123456789");
    install_critical_error_handler();
  }
};

TEST_F(CriticalRead, AFileCallFailsAfterAnAnsweredCriticalErrorAndNothingStaysPending) {
  char* buffer = player_data().dos.text;
  const int handle = open_file("DATA.BIN", kOpenRead);
  ASSERT_GT(handle, 0);
  // DOS completed the read as ignored, but the call reports the failure.
  EXPECT_EQ(read_file(handle, near_far(buffer, 4), 4), -1);
  EXPECT_EQ(take_critical_error(), 0);
  EXPECT_EQ(read_file(handle, near_far(buffer, 4), 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "4567");
  EXPECT_NE(close_file(handle), -1);
  EXPECT_EQ(close_file(handle), -1);
}

// A DOS read of four bytes made directly, outside the file calls; true when DOS succeeded.
bool raw_read(int handle) {
  const pc::FarPtr at = near_far(player_data().dos.text, 4);
  pc::Regs r;
  r.ax = 0x3F00;
  r.bx = uint16_t(handle);
  r.cx = 4;
  r.ds = at.segment;
  r.dx = at.offset;
  pc::intr(0x21, r);
  return !r.carry();
}

TEST_F(CriticalRead, OutsideTheFileCallsTheErrorWaitsWithItsCodePlusOne) {
  const int handle = open_file("DATA.BIN", kOpenRead);
  EXPECT_TRUE(raw_read(handle));
  EXPECT_EQ(take_critical_error(), 3);  // "drive not ready" (2) + 1
  EXPECT_EQ(take_critical_error(), 0);
}

TEST_F(CriticalRead, ASeekAfterAnUnreportedCriticalErrorFailsOnceAndClearsIt) {
  const int handle = open_file("DATA.BIN", kOpenRead);
  raw_read(handle);
  EXPECT_EQ(seek_file(handle, 2, kSeekStart), -1);
  EXPECT_EQ(seek_file(handle, 2, kSeekStart), 2);
}

// What DOS writes to standard output while `body` runs.
template <class Body>
std::string standard_output_of(Body body) {
  std::fflush(stdout);
  char path[] = "/tmp/vpc-play-out-XXXXXX";
  const int fd = mkstemp(path);
  const int saved = dup(1);
  dup2(fd, 1);
  body();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  const std::string out = pc::testing::read_file(path);
  unlink(path);
  return out;
}

TEST(DosServices, AConsoleTextEndsAtADollarSign) {
  testing::PlayerMachine pc;
  EXPECT_EQ(standard_output_of([] {
              console_print("cost: 5$ each");
              console_print("\n");
            }),
            "cost: 5\n");
}

TEST(DosServices, DirectoriesAndDrives) {
  testing::PlayerMachine pc;
  pc.make_dir("ANIMS");
  EXPECT_EQ(get_drive(), 2);
  EXPECT_EQ(select_drive(2), 3);
  EXPECT_EQ(change_directory("anims"), 0);
  char directory[kDirectoryBytes];
  EXPECT_TRUE(get_directory(0, directory));
  EXPECT_STREQ(directory, "ANIMS");
  EXPECT_NE(change_directory("nowhere"), 0);
  EXPECT_EQ(change_directory("\\"), 0);
  EXPECT_TRUE(get_directory(0, directory));
  EXPECT_STREQ(directory, "");
}

TEST(Arithmetic, ScalingWithA32BitProduct) {
  struct Case {
    uint16_t a, b, c, plain, rounded;
  };
  const Case cases[] = {
      {4914, 60, 18, 16380, 16380},
      {1000, 3, 7, 428, 429},
      {65535, 65535, 65535, 65535, 65535},
      {65535, 2, 1, 0xFFFF, 0xFFFF},  // the quotient does not fit: FFFFh
      {5, 5, 0, 0xFFFF, 0xFFFF},      // no divisor
      {0, 9, 3, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scale_word(c.a, c.b, c.c), c.plain) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(scale_word_rounded(c.a, c.b, c.c), c.rounded) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(Arithmetic, ByteOrderReversal) {
  const uint8_t bytes[4] = {0x00, 0x00, 0x01, 0x02};
  uint32_t value = 0;
  std::memcpy(&value, bytes, 4);
  swap_long(value);
  EXPECT_EQ(value, 258u);
  uint16_t word = 0x1234;
  swap_word(word);
  EXPECT_EQ(word, 0x3412);
}

}  // namespace
}  // namespace play
