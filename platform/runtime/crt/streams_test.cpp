// Streams and handles: open modes and their DOS calls, text translation on writing,
// switching between reading and writing, the buffers, and bad requests that must fail with
// their DOS error and leave host memory alone.
#include "platform/runtime/crt/streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/heap.h"
#include "platform/runtime/crt/test_machine.h"

namespace crt {
namespace {

using testing::TestMachine;

// A buffer in the data segment.
char* near_text(const char* text) {
  // The extra byte holds the NUL. The block stays allocated, so callers may pass it to write()
  // without keeping track of it.
  char* p = static_cast<char*>(malloc(unsigned(std::strlen(text) + 1)));
  std::strcpy(p, text);
  return p;
}

// Collects characters as the stream gives them, so in text mode a CR LF arrives as one LF. The
// loop also stops on a failed read, because fgetc answers kEof for both; callers tell the two
// apart with feof and ferror. Keeping c as an int separates byte 255 from kEof.
std::string read_all(Stream* f) {
  std::string s;
  for (int c; (c = fgetc(f)) != kEof;) s.push_back(char(c));
  return s;
}

TEST(CrtStreams, OpenModesMakeTheirDosCallsAndKeepTheirFiles) {
  TestMachine pc;
  struct Case {
    const char* mode;
    const char* before;   // the file before, nullptr: none
    const char* written;  // what the test writes through the stream
    const char* after;    // the file after
    const char* call;     // the DOS open or create of the mode
  };
  // The same mode can need different DOS calls: "a" on an existing file opens it (3d01), while
  // "ab" with no file before must create it (3c00). "r+b" starts at byte 0 without truncating, so
  // XY replaces only "ab" and "cdef" survives.
  const Case cases[] = {
      {"w", "old contents", "new\n", "new\r\n", "ax=3c00"},
      {"wb", nullptr, "new\n", "new\n", "ax=3c00"},
      {"a", "old\r\n", "more\n", "old\r\nmore\r\n", "ax=3d01"},
      {"ab", nullptr, "first", "first", "ax=3c00"},
      {"r+b", "abcdef", "XY", "XYcdef", "ax=3d02"},
      {"w+t", "gone", "x\ny", "x\r\ny", "ax=3c00"},
      {"a+", "keep", "!", "keep!", "ax=3d02"},
  };
  for (const Case& c : cases) {
    // Each case reuses one name, so the last case's file has to go first; otherwise the case with
    // no file before would open one instead of creating it.
    std::remove((pc.dir + "/CASE.TXT").c_str());
    if (c.before) pc.put_file("CASE.TXT", c.before);
    // The trace keeps growing over the cases. Searching from its present length stops an earlier
    // case's identical call, such as the ax=3c00 of "w", from satisfying this one.
    const size_t calls = pc.trace().size();
    Stream* f = fopen("case.txt", c.mode);
    ASSERT_NE(f, nullptr) << c.mode;
    EXPECT_NE(pc.trace().find(c.call, calls), std::string::npos) << c.mode;
    EXPECT_GE(fputs(c.written, f), 0) << c.mode;
    EXPECT_EQ(fclose(f), 0) << c.mode;
    // The contents are compared only after fclose, since written characters may wait in the
    // stream's buffer until then.
    EXPECT_EQ(pc.file("CASE.TXT"), c.after) << c.mode;
  }
  EXPECT_EQ(fopen("missing.txt", "r"), nullptr);
  EXPECT_EQ(doserrno(), 2);
  // CASE.TXT still exists from the last case, so these opens can fail only because of the mode
  // text. The access letter has to come first, which is why "br" is refused.
  for (const char* bad : {"", "x", "rw", "r+q", "br"}) {
    EXPECT_EQ(fopen("case.txt", bad), nullptr) << bad;
    EXPECT_EQ(doserrno(), kErrInvalidAccess) << bad;
  }
}

TEST(CrtStreams, ReadingAndWritingOneStreamInTurn) {
  TestMachine pc;
  pc.put_file("MIX.TXT", "0123456789");
  Stream* f = fopen("MIX.TXT", "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fgetc(f), '0');
  EXPECT_EQ(fgetc(f), '1');
  EXPECT_EQ(fputc('x', f), 'x');  // written at position 2, after the buffered read
  EXPECT_EQ(ftell(f), 3);
  // The x must not disturb what follows it: reading resumes at position 3, not where DOS's own
  // file position stood after the buffered read.
  EXPECT_EQ(fgetc(f), '3');
  EXPECT_EQ(ungetc('3', f), '3');
  // Putting '3' back returns the position from 4 to 3, so Y lands at 3 and Z at 4, and the file
  // becomes 01xYZ56789.
  EXPECT_EQ(fputs("YZ", f), 0);  // the put-back character's place is written over
  EXPECT_EQ(fseek(f, -2, kSeekEnd), 0);
  EXPECT_EQ(read_all(f), "89");
  EXPECT_EQ(fclose(f), 0);
  EXPECT_EQ(pc.file("MIX.TXT"), "01xYZ56789");
}

TEST(CrtStreams, LargeBlocksAndStreamsWithoutAHeapBuffer) {
  TestMachine pc;
  std::string data;
  // Since 7 and 256 share no factor, the pattern runs through every byte value, including CR, LF
  // and 1Ah, which binary mode must pass unchanged.
  for (int i = 0; i < 3000; ++i) data.push_back(char(i * 7));
  uint8_t* block = static_cast<uint8_t*>(malloc(3000));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, data.data(), data.size());
  // Taking the rest of the heap leaves the streams their one-byte buffers.
  std::vector<void*> rest;
  for (int round = 0; round < 2; ++round) {
    Stream* f = fopen("BIG.BIN", "wb");
    EXPECT_EQ(fwrite(block, 1, 700, f), 700u);
    // The result counts items, not bytes: 23 items of 100 bytes follow the first 700 bytes, making
    // 3000.
    EXPECT_EQ(fwrite(block + 700, 100, 23, f), 23u);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(pc.file("BIG.BIN"), data);
    // Clearing the block ensures that the later comparison sees bytes fread delivered, not those
    // left from writing.
    std::memset(block, 0, 3000);
    f = fopen("BIG.BIN", "rb");
    EXPECT_EQ(fgetc(f), uint8_t(data[0]));
    // The fgetc before it leaves the stream part-way through its buffer, so this read must first
    // use what is waiting there and then go on to DOS for the rest.
    EXPECT_EQ(fread(block + 1, 1, 2999, f), 2999u);
    EXPECT_EQ(fread(block, 1, 1, f), 0u);
    EXPECT_TRUE(feof(f));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 1, 2999), data.substr(1));
    // Byte 0 was read through fgetc and is still zero in the block, so the full pattern is
    // restored for the next round's writes.
    std::memcpy(block, data.data(), data.size());
    EXPECT_EQ(fclose(f), 0);
    while (void* p = malloc(16)) rest.push_back(p);
  }
}

TEST(CrtStreams, PositionsAndPutBackFollowCRules) {
  TestMachine pc;
  pc.put_file("POS.TXT", "ab\r\ncd");
  Stream* f = fopen("POS.TXT", "r");
  EXPECT_EQ(ungetc(kEof, f), kEof);
  EXPECT_EQ(ungetc('z', f), 'z');  // before any read: one position back stays at 0
  EXPECT_EQ(ungetc('y', f), kEof) << "one character only";
  EXPECT_EQ(ftell(f), 0);
  EXPECT_EQ(fgetc(f), 'z');
  EXPECT_EQ(fgetc(f), 'a');
  // The position is 1 after 'a', so -5 would land at -4. The refused seek must leave the position
  // at 1.
  EXPECT_EQ(fseek(f, -5, kSeekCur), -1);
  EXPECT_EQ(doserrno(), kErrSeek);
  EXPECT_EQ(ftell(f), 1);
  // The file has 6 bytes, so this lands on offset 3, between the CR and its LF.
  EXPECT_EQ(fseek(f, -3, kSeekEnd), 0);
  EXPECT_EQ(fgetc(f), '\n') << "the LF of a CR LF pair, seen on its own";
  EXPECT_EQ(fgetc(f), 'c');
  EXPECT_EQ(fseek(f, 100, kSeekSet), 0);
  EXPECT_EQ(fgetc(f), kEof);
  EXPECT_TRUE(feof(f));
  EXPECT_EQ(ungetc('q', f), 'q');
  EXPECT_FALSE(feof(f));
  EXPECT_EQ(fseek(f, 0, 3), -1);
  EXPECT_EQ(doserrno(), kErrInvalidFunction);
  EXPECT_EQ(fclose(f), 0);
}

TEST(CrtStreams, AFailedReadIsAnErrorNotTheEnd) {
  TestMachine pc;
  pc.put_file("DISK.TXT", "abc");
  Stream* f = fopen("DISK.TXT", "r");
  // The next DOS read meets a critical error, which DOS's own handler fails (error 83).
  pc::dos::CriticalHook& hook = pc::dos::state(*pc.m).critical;
  std::strcpy(hook.operation, "read");
  std::strcpy(hook.name, "*");
  // Only one operation fails, so the reads further down can succeed.
  hook.remaining = 1;
  EXPECT_EQ(fgetc(f), kEof);
  EXPECT_TRUE(ferror(f));
  EXPECT_FALSE(feof(f));
  EXPECT_EQ(doserrno(), 83);
  // The failed read consumed nothing, so the whole file is still to come.
  EXPECT_EQ(read_all(f), "abc") << "the error stays noted; reading goes on";
  EXPECT_TRUE(feof(f));
  EXPECT_TRUE(ferror(f));
  fclose(f);
}

TEST(CrtStreams, AFullDiskGivesShortCountsOfTheCallersBytes) {
  TestMachine pc;
  pc::dos::state(*pc.m).disk_free = 1000;
  uint8_t* block = static_cast<uint8_t*>(malloc(4000));
  std::memset(block, 'x', 4000);
  Stream* f = fopen("FULL.BIN", "wb");
  // Only 1000 of the 4000 bytes fit on the disk, and fwrite reports those with the stream's error
  // state set.
  EXPECT_EQ(fwrite(block, 1, 4000, f), 1000u);
  EXPECT_TRUE(ferror(f));
  fclose(f);
  EXPECT_EQ(pc.file("FULL.BIN"), std::string(1000, 'x'));
  // In text mode the count is of the caller's bytes: the CR that DOS took last is not one.
  std::remove((pc.dir + "/FULL.BIN").c_str());
  pc::dos::state(*pc.m).disk_free = 5;
  const int h = open("FULL.TXT", kAccessWrite | kOpenCreate | kOpenTruncate);
  // The text would go out as seven bytes, a CR LF b CR LF c, but only five fit: a CR LF b CR. Of
  // the caller's characters, a, LF and b went out whole, giving 3.
  EXPECT_EQ(write(h, near_text("a\nb\nc"), 5), 3);
  EXPECT_EQ(doserrno(), 0) << "DOS reports a full disk by the count alone";
  close(h);
  EXPECT_EQ(pc.file("FULL.TXT"), "a\r\nb\r");
}

TEST(CrtStreams, BadRequestsFailWithTheirDosErrorAndTouchNothing) {
  TestMachine pc;
  pc.put_file("IN.TXT", "some text\n");
  Stream* f = fopen("IN.TXT", "r");
  Stream* closed = fopen("IN.TXT", "r");
  ASSERT_TRUE(f && closed);
  fclose(closed);
  char host[16] = "untouched";
  char* near = static_cast<char*>(malloc(16));
  const uint32_t top = near_top();
  // Exactly eight bytes remain from here to the top of the data segment, so the requests for nine
  // below overrun it by one.
  char* last = reinterpret_cast<char*>(near_bytes(uint16_t(top - 8), 8));
  alignas(8) uint8_t fake_bytes[64] = {};  // a stream-sized record outside the table
  Stream* fake = reinterpret_cast<Stream*>(fake_bytes);
  // Points inside a real stream but not at its start, so checking that an address lies among the
  // streams is not enough.
  Stream* misaligned = reinterpret_cast<Stream*>(reinterpret_cast<char*>(f) + 2);
  struct Case {
    const char* what;
    std::function<bool()> fails;
    uint16_t error;
  };
  // In the wrapping case, 0x100 x 0x101 is 0x10100, which cut to 16 bits would be a
  // harmless-looking 0x100; the product has to be checked before it is narrowed.
  const Case cases[] = {
      {"fread into host memory", [&] { return fread(host, 1, 4, f) == 0; }, kErrInvalidBlock},
      {"fread past the data segment", [&] { return fread(last, 1, 9, f) == 0; }, kErrInvalidBlock},
      {"fread whose size x count wraps", [&] { return fread(near, 0x100, 0x101, f) == 0; }, kErrInvalidBlock},
      {"fgets into host memory", [&] { return fgets(host, 8, f) == nullptr; }, kErrInvalidBlock},
      {"fgets past the data segment", [&] { return fgets(last, 9, f) == nullptr; }, kErrInvalidBlock},
      {"fwrite from host memory", [&] { return fwrite(host, 1, 4, standard_output()) == 0; }, kErrInvalidBlock},
      {"a closed stream", [&] { return fgetc(closed) == kEof; }, kErrInvalidHandle},
      {"a stream of no table", [&] { return fgetc(fake) == kEof; }, kErrInvalidHandle},
      {"a pointer into a stream", [&] { return ftell(misaligned) == -1; }, kErrInvalidHandle},
      {"a null stream", [&] { return fputc('x', nullptr) == kEof; }, kErrInvalidHandle},
      {"fclose twice", [&] { return fclose(closed) == kEof; }, kErrInvalidHandle},
      {"writing a stream opened for reading", [&] { return fputc('x', f) == kEof; }, 5},
      {"a name longer than a DOS path", [&] { return !fopen(std::string(200, 'A').c_str(), "r"); }, kErrPathNotFound},
      {"a handle that is not open", [&] { return write(9, near, 1) == -1; }, kErrInvalidHandle},
      {"setmode of a handle that is not open", [&] { return setmode(12, kModeBinary) == -1; }, kErrInvalidHandle},
  };
  for (const Case& c : cases) {
    // Clearing the error makes each case prove that it set its own, not that one was left over.
    set_doserrno(0);
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(doserrno(), c.error) << c.what;
  }
  EXPECT_STREQ(host, "untouched");
  // Several cases used this stream, and none may have moved it; the fgets after this shows it
  // still reads from the start.
  EXPECT_EQ(ftell(f), 0) << "nothing was read";
  EXPECT_EQ(fgets(near, 16, f), near);
  EXPECT_STREQ(near, "some text\n");
}

TEST(CrtStreams, HandlesKeepTheirModeAndExitClosesOnlyTheProgramsOwn) {
  TestMachine pc;
  EXPECT_EQ(fileno(standard_output()), 1);
  EXPECT_EQ(handle_flags(1), kHandleOpen | kHandleText);
  EXPECT_EQ(handle_flags(4), kHandleOpen);
  const int h = open("RAW.BIN", kAccessWrite | kOpenCreate | kOpenTruncate | kOpenBinary);
  ASSERT_EQ(h, kFirstProgramHandle);
  EXPECT_EQ(handle_flags(h), kHandleOpen);
  char* text = near_text("a\nb\n");
  EXPECT_EQ(write(h, text, 4), 4);
  // setmode returns the mode that was in force before. From here the same four characters take six
  // bytes in the file, yet write still answers 4.
  EXPECT_EQ(setmode(h, kModeText), kModeBinary);
  EXPECT_EQ(write(h, text, 4), 4) << "the caller's bytes, not the CRs";
  EXPECT_EQ(write(h, text, 0), 0);
  const int device = open("NUL", kAccessWrite);
  EXPECT_EQ(handle_flags(device), kHandleOpen | kHandleText | kHandleDevice);
  close_open_handles();
  EXPECT_EQ(handle_flags(h), 0);
  EXPECT_EQ(handle_flags(device), 0);
  EXPECT_EQ(handle_flags(2), kHandleOpen | kHandleText) << "standard handles are DOS's";
  EXPECT_EQ(pc.file("RAW.BIN"), "a\nb\na\r\nb\r\n");
  const std::string trace = pc.trace();
  // Handles 5 and 6 are the file and the device opened above; each must get its own DOS close
  // (3Eh), beyond having its flags cleared.
  EXPECT_NE(trace.find("int 21 ax=3e00 bx=0005"), std::string::npos);
  EXPECT_NE(trace.find("int 21 ax=3e00 bx=0006"), std::string::npos);
}

TEST(CrtStreams, CreateUniqueOpensANewFileAndWritesItsNameAfterTheFolder) {
  TestMachine pc;
  char* folder = static_cast<char*>(malloc(16));
  std::strcpy(folder, "");
  const int h = create_unique(folder, kOpenBinary);
  ASSERT_GE(h, kFirstProgramHandle);
  EXPECT_EQ(handle_flags(h), kHandleOpen);
  // The name is added in place, so the caller's buffer needs room after the folder text for eight
  // characters and the NUL.
  EXPECT_EQ(std::strlen(folder), 8u);
  char* text = near_text("a\n");
  EXPECT_EQ(write(h, text, 2), 2);
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(pc.file(folder), "a\n");
  std::strcpy(folder, "none\\");
  EXPECT_EQ(create_unique(folder, kOpenBinary), -1);
  EXPECT_EQ(doserrno(), kErrPathNotFound);
  // A failed create must leave the folder text as the caller gave it, with no partial name behind
  // it.
  EXPECT_STREQ(folder, "none\\");
}

}  // namespace
}  // namespace crt
