/*
 * Drives the transfer routines on an emulated PC and checks the bytes that reach memory and files.
 * The file tests open a handle through crt, pass it to the read and write routines, then look at
 * the return value, the data, the trace of DOS calls or the recorded DOS error. The test of moves
 * works on one near block and one far area whose contents carry over from step to step, so its
 * order matters.
 */
#include "viewer/transfers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/crt/handles.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::near_copy;
using testing::ViewerPc;

// Adding i >> 8 makes each run of 256 bytes differ from the one before: byte 0 is 0, byte 256 is 1
// and byte 1024 is 4, so a kilobyte piece put in the wrong place shows.
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char(i * 13 + (i >> 8)));
  return s;
}

// The counts of the DOS reads (3Fh) in the trace after `from`.
std::vector<unsigned> read_counts(const std::string& trace, size_t from) {
  std::vector<unsigned> counts;
  // These are the counts asked for, not the bytes received: the four hex digits after "cx=", so
  // 0400 gives 1024.
  for (size_t at = trace.find("int 21 ax=3f00", from); at != std::string::npos;
       at = trace.find("int 21 ax=3f00", at + 1))
    counts.push_back(unsigned(std::stoul(trace.substr(trace.find("cx=", at) + 3, 4), nullptr, 16)));
  return counts;
}

TEST(Transfers, VideoMemoryGoesThroughTheBounceBufferInKilobytes) {
  ViewerPc pc;
  set_video_mode_by_letter('L');
  const std::string data = pattern(4096);
  pc.put_file("DATA.BIN", data);
  struct Case {
    uint16_t count;
    std::vector<unsigned> reads;
  } cases[] = {{2048, {0x400, 0x400}}, {1024, {0x400}}, {1025, {0x400, 1}}};
  for (const Case& c : cases) {
    // Opened anew for each case, so that reading starts at file offset 0 and compares with data[0]
    // on.
    const int handle = crt::open("DATA.BIN", crt::kOpenBinary);
    // DOS keeps handles 0 to 4 for the standard devices.
    ASSERT_GE(handle, 5);
    // Taken after the open, so that only the reads of this read_far are counted.
    const size_t before = pc.trace().size();
    EXPECT_EQ(read_far(uint16_t(handle), 0xA000, 0x0100, c.count), 0);
    EXPECT_EQ(read_counts(pc.trace(), before), c.reads) << c.count;
    for (uint16_t i = 0; i < c.count; ++i) ASSERT_EQ(char(pc::peek8(0xA000, uint16_t(0x100 + i))), data[i]) << i;
    crt::close(handle);
  }
  // Conventional memory: one call; nothing at all for no bytes.
  const int handle = crt::open("DATA.BIN", crt::kOpenBinary);
  const uint16_t segment = uint16_t(data_segment() + 0x800);
  size_t before = pc.trace().size();
  // Leaves the file position at 3000 of 4096; the 1096 bytes left are too few for the 2000 asked
  // for at the end.
  EXPECT_EQ(read_far(uint16_t(handle), segment, 0, 3000), 0);
  EXPECT_EQ(read_counts(pc.trace(), before), (std::vector<unsigned>{3000}));
  before = pc.trace().size();
  // A DOS write of zero bytes sets the file's length to the current position, so a count of 0 must
  // not reach DOS.
  EXPECT_EQ(write_far(uint16_t(handle), 0xB800, 0, 0), 0);
  EXPECT_EQ(read_exact(uint16_t(handle), near_copy("x"), 0), 0);
  EXPECT_EQ(pc.trace().find("int 21", before), std::string::npos);
  // A read that comes short (the file ends) fails.
  EXPECT_EQ(read_far(uint16_t(handle), segment, 0, 2000), 1);
}

TEST(Transfers, WritesOfBothKindsOfMemoryArriveWhole) {
  ViewerPc pc;
  set_video_mode_by_letter('L');
  for (uint16_t i = 0; i < 1500; ++i) pc::poke8(0xA000, i, uint8_t(i * 3));
  const int handle = crt::open("OUT.BIN", crt::kAccessWrite | crt::kOpenCreate | crt::kOpenTruncate | crt::kOpenBinary);
  ASSERT_GE(handle, 5);
  // 1500 is no multiple of the bounce buffer's 1024, so a partial piece of 476 bytes has to arrive
  // too.
  EXPECT_EQ(write_far(uint16_t(handle), 0xA000, 0, 1500), 0);
  const uint16_t segment = uint16_t(data_segment() + 0x800);
  for (uint16_t i = 0; i < 10; ++i) pc::poke8(segment, i, uint8_t('a' + i));
  EXPECT_EQ(write_far(uint16_t(handle), segment, 0, 10), 0);
  EXPECT_EQ(write_exact(uint16_t(handle), near_copy("end"), 3), 0);
  crt::close(handle);
  const std::string file = pc.file("OUT.BIN");
  ASSERT_EQ(file.size(), 1513u);
  for (size_t i = 0; i < 1500; ++i) ASSERT_EQ(uint8_t(file[i]), uint8_t(i * 3)) << i;
  EXPECT_EQ(file.substr(1500), "abcdefghijend");
}

TEST(Transfers, AShortWriteFailsAndLeavesTheRecordedCodeClear) {
  // Less room than the 300 bytes written below; DOS reports a full disk by a short count, not by
  // an error.
  ViewerPc pc({.disk_free = 100});
  const int handle = crt::open("FULL.BIN", crt::kAccessWrite | crt::kOpenCreate | crt::kOpenTruncate | crt::kOpenBinary);
  ASSERT_GE(handle, 5);
  const uint16_t buffer = near_alloc_or_die(300);
  EXPECT_EQ(write_exact(uint16_t(handle), buffer, 300), 1);
  EXPECT_EQ(crt::doserrno(), 0);
  EXPECT_EQ(write_far(uint16_t(handle), uint16_t(data_segment() + 0x800), 0, 300), 1);
  EXPECT_EQ(crt::doserrno(), 0);
}

TEST(Transfers, ACriticalErrorOnReadFails) {
  // Set only while the machine is constructed, and removed at once so that later tests do not
  // inherit it.
  setenv("VPC_CRITICAL", "read:DATA.BIN", 1);
  ViewerPc pc;
  unsetenv("VPC_CRITICAL");
  pc.put_file("DATA.BIN", pattern(100));
  const int handle = crt::open("DATA.BIN", crt::kOpenBinary);
  ASSERT_GE(handle, 5);
  EXPECT_EQ(read_exact(uint16_t(handle), near_alloc_or_die(10), 10), 1);
  EXPECT_EQ(crt::doserrno(), 0);
}

TEST(Transfers, RecordedCodesNoMoreFilesIsNoFailure) {
  ViewerPc pc;
  struct Case {
    uint16_t code;
    uint16_t failed;
  } cases[] = {{0, 0}, {kErrNoMoreFiles, 0}, {2, 1}, {kErrDiskFull, 1}, {83, 1}};
  for (const Case& c : cases) {
    crt::set_doserrno(c.code);
    EXPECT_EQ(io_failed(), c.failed) << c.code;
    // Cleared after codes that pass as well as after those that fail.
    EXPECT_EQ(crt::doserrno(), 0);
  }
}

TEST(Transfers, OverlappingMovesAndParagraphArithmetic) {
  ViewerPc pc;
  const uint16_t block = near_alloc_or_die(200);
  uint8_t* b = near_bytes(block, 200);
  std::memcpy(b + 100, "ABCDEFG", 7);
  // Source and destination share five bytes; an upward copy would read bytes it had already
  // overwritten and leave ABABABA.
  near_move(uint16_t(block + 100), uint16_t(block + 102), 7);
  EXPECT_EQ(std::memcmp(b + 102, "ABCDEFG", 7), 0);
  near_move(uint16_t(block + 102), uint16_t(block + 99), 7);
  EXPECT_EQ(std::memcmp(b + 99, "ABCDEFG", 7), 0);
  near_move(uint16_t(block + 99), uint16_t(block + 99), 7);
  EXPECT_EQ(std::memcmp(b + 99, "ABCDEFG", 7), 0);

  const uint16_t far = uint16_t(data_segment() + 0x800);
  for (uint16_t i = 0; i < 64; ++i) pc::poke8(far, i, uint8_t(i));
  far_move(0x0010, far, 0x0000, uint16_t(far + 1), 16);  // both 1 paragraph up: nothing moves
  for (uint16_t i = 0; i < 64; ++i) ASSERT_EQ(pc::peek8(far, i), i);
  far_move(0x0000, far, 0x0003, far, 20);  // overlapping, upwards in memory
  for (uint16_t i = 0; i < 20; ++i) ASSERT_EQ(pc::peek8(far, uint16_t(3 + i)), i);
  // After the move, offset 3 holds 0, 1, 2, 3 while offset 0 holds 0, 1, 2, 0, so a read from the
  // wrong offset shows.
  copy_from_far({3, far}, block, 4);
  EXPECT_EQ(std::memcmp(b, "\0\1\2\3", 4), 0);
  copy_to_far({0x30, far}, uint16_t(block + 99), 7);
  EXPECT_EQ(pc::peek8(far, 0x30), 'A');
  // Low byte first: 'A' at 0x30 and 'B' at 0x31 make 0x4241.
  EXPECT_EQ(peek_far_word({0x30, far}), 'A' | 'B' << 8);
  EXPECT_EQ(peek_far_byte({0x36, far}), 'G');

  EXPECT_EQ(bytes_to_paragraphs(0), 0u);
  EXPECT_EQ(bytes_to_paragraphs(1), 1u);
  EXPECT_EQ(bytes_to_paragraphs(16), 1u);
  EXPECT_EQ(bytes_to_paragraphs(17), 2u);
  // Adding 15 before dividing would overflow 32 bits here and give 0.
  EXPECT_EQ(bytes_to_paragraphs(0xFFFFFFFF), 0x10000000u);
  const ParagraphAddress p = linear_to_paragraph(0x12345);
  EXPECT_EQ(p.paragraph, 0x1234);
  EXPECT_EQ(p.offset, 5);
  // Offset 0x11 is one paragraph and one byte, rounded up to two paragraphs, which move into the
  // segment.
  EXPECT_EQ(align_to_paragraph({0x11, 0x2000}).segment, 0x2002);
  EXPECT_EQ(align_to_paragraph({0x11, 0x2000}).offset, 0);
  EXPECT_EQ(align_to_paragraph({0, 0x2000}).segment, 0x2000);
}

}  // namespace
}  // namespace vumex
