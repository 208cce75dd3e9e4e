// The buffered file and the IFF group reader in-process, over small files written here and
// pictures of the fixture writers, checked against the chunk reader of the test oracles.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/heap.h"
#include "player/dos_services.h"
#include "player/iff_reader.h"
#include "player/memory.h"
#include "player/player_testing.h"
#include "player/read_buffer.h"
#include "tools/media/format_checks.h"
#include "tools/media/iff_writer.h"

namespace play {

// An empty result means that the file passed; the corpus test at the end compares with it, so that
// any other text becomes the failure message.
std::string check_iff_file(const std::string& drive_c, const uint8_t* data, size_t size, bool with_buffer);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The size field counts the data alone, not the pad byte: three bytes of data make a 12-byte chunk
// of size 3. With pad false an odd chunk stays unpadded, which the corpus uses as malformed input.
Bytes chunk(const std::string& id, const Bytes& data, bool pad = true) {
  Bytes c = text(id) + be32(uint32_t(data.size())) + data;
  if (pad && data.size() % 2) c.push_back(0);
  return c;
}
// The type counts as data of the form, so an empty form has size 4.
Bytes form(const std::string& type, const Bytes& body) { return chunk("FORM", text(type) + body); }

// The test client: lists the chunks of the form it is given, reading `want` bytes of each
// (all of them when want is -1), and keeps what it read.
struct Listing {
  std::string log;
  std::vector<Bytes> data;
  int32_t want = -1;
};
// The client procs are plain functions that get only a context, so their results go through this
// pointer; SetUp must set it before list_form runs.
Listing* listing = nullptr;

// The id holds the file's four bytes in memory order, so a copy of them is the text.
std::string id_text(IffResult id) {
  std::string s(4, ' ');
  std::memcpy(s.data(), &id, 4);
  return s;
}

// Ends the walk at the first negative result, since ids and errors share one return value.
IffResult list_form(IffContext& found) {
  auto* group = new (crt::malloc(sizeof(IffContext))) IffContext{};
  auto* bytes = static_cast<uint8_t*>(crt::malloc(2048));
  IffResult r = open_group(found, *group);
  while (r >= 0) {
    r = next_form_chunk(*group);
    if (r < 0) break;
    listing->log += id_text(r) + ":" + std::to_string(group->chunk_size) + " ";
    const int32_t want = listing->want < 0 ? group->chunk_size : listing->want;
    const IffResult read = want <= 2048 ? read_chunk_bytes(*group, bytes, want) : kIffOk;
    if (read < 0) {
      listing->log += "read " + std::to_string(read) + " ";
      // A short chunk leaves r as the id, so the walk goes on; another error goes into r, and the
      // continue then ends the loop at its condition.
      if (read != kIffShortChunk) r = read;
      continue;
    }
    // A chunk over 2048 bytes is not read and adds an empty entry, which keeps the data in step
    // with the log.
    listing->data.emplace_back(bytes, bytes + (want <= 2048 ? want : 0));
  }
  close_group(*group);
  crt::free(bytes);
  crt::free(group);
  // The end of the group is how a whole walk ends, so it counts as success; other errors reach the
  // caller unchanged.
  return r == kIffEndOfGroup ? kIffFinished : r;
}
const IffClientProcs kPictureProcs{reject_group, reject_group, list_form, reject_group};

struct IffReader : ::testing::Test {
  testing::PlayerMachine pc;
  Listing found;
  void SetUp() override { listing = &found; }
  void TearDown() override { listing = nullptr; }

  IffResult read(const Bytes& file, bool buffered = true) {
    pc.put_file("PIC.LBM", std::string(file.begin(), file.end()));
    const int handle = open_file("PIC.LBM", kOpenRead);
    EXPECT_GT(handle, 0);
    if (buffered) open_read_buffer(0);
    const IffResult result = read_iff_file(handle, &kPictureProcs);
    // The buffer is closed while the handle is still open; the call is made even when no buffer
    // was opened.
    close_read_buffer(handle);
    close_file(handle);
    return result;
  }
};

TEST_F(IffReader, ResultsOfMalformedFiles) {
  struct Case {
    const char* what;
    Bytes file;
    IffResult result;
    const char* log;
  };
  const Bytes body = chunk("DATA", text("abcd"));
  // An id with 80h as its fourth byte is negative as a result, because that byte is the highest of
  // the little-endian value. The cut header leaves 4 bytes where a chunk header needs 8, after
  // DATA has already been logged.
  const std::vector<Case> cases = {
      {"7 bytes", text("FORM") + Bytes{0, 0, 0}, kIffNotIffFile, ""},
      {"8 bytes of FORM size 0: no room for the type", text("FORM") + be32(0), kIffShortChunk, ""},
      {"PROP first", chunk("PROP", text("ILBM")), kIffNotIffFile, ""},
      {"another id first", chunk("ILBM", text("ILBM")), kIffNotIffFile, ""},
      {"top-level LIST", chunk("LIST", text("ILBM") + body), kIffBadForm, ""},
      {"top-level CAT", chunk("CAT ", text("ILBM") + body), kIffBadForm, ""},
      {"odd form size", text("FORM") + be32(5) + text("ILBMx") + Bytes{0}, kIffMangledFile, ""},
      {"chunk past its form", text("FORM") + be32(20) + text("ILBM") + text("DATA") + be32(100) + Bytes(8, 1),
       kIffMangledFile, ""},
      {"fourth id byte 80h", form("ILBM", chunk("DAT\x80", text("ab"))), kIffMangledFile, ""},
      {"id of four zero bytes", form("ILBM", Bytes(4, 0) + be32(2) + text("ab")), kIffMangledFile, ""},
      {"PROP inside the form", form("ILBM", chunk("PROP", text("ILBM"))), kIffMangledFile, ""},
      {"header cut inside the form", form("ILBM", body + text("NEXT")), kIffMangledFile, "DATA:4 "},
      {"a pad byte after an odd chunk", form("ILBM", chunk("ODD1", text("abc")) + chunk("NEXT", text("xy"))),
       kIffFinished, "ODD1:3 NEXT:2 "},
      {"an empty form", form("PBM ", {}), kIffFinished, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // list_form appends, so the log of the case before must go first.
    found = Listing{};
    EXPECT_EQ(read(c.file), c.result);
    EXPECT_EQ(found.log, c.log);
  }
}

// Steps through the calls by hand to see the context after the error: the form's 20 bytes less 4
// for the type and 8 for the chunk header leave 8, and the chunk size is cut from 100 to that.
TEST_F(IffReader, AChunkPastItsFormIsCutToWhatTheFormHasLeft) {
  pc.put_file("PIC.LBM", "");
  const Bytes file = text("FORM") + be32(20) + text("ILBM") + text("DATA") + be32(100) + Bytes(8, 1);
  pc.put_file("CUT.LBM", std::string(file.begin(), file.end()));
  const int handle = open_file("CUT.LBM", kOpenRead);
  IffContext& top = player_data().iff.file_context;
  top = IffContext{};
  top.file = int16_t(handle);
  top.bound = int32_t(file.size());
  ASSERT_EQ(next_chunk(top), kIdForm);
  auto* group = new (crt::malloc(sizeof(IffContext))) IffContext{};
  ASSERT_EQ(open_group(top, *group), kIffOk);
  EXPECT_EQ(next_form_chunk(*group), kIffMangledFile);
  // The unary plus hands the macro a value instead of a reference to the field.
  EXPECT_EQ(+group->chunk_size, 8);
  EXPECT_EQ(+group->chunk_id, kIffMangledFile);
  close_file(handle);
}

// TENB has 10 bytes and NEXT has 2, so both reads of 20 fail with kIffShortChunk, -8; that NEXT is
// still found shows that the walk kept its place.
TEST_F(IffReader, AskingForMoreThanTheChunkHasConsumesNothing) {
  found.want = 20;
  EXPECT_EQ(read(form("ILBM", chunk("TENB", text("0123456789")) + chunk("NEXT", text("xy")))), kIffFinished);
  EXPECT_EQ(found.log, "TENB:10 read -8 NEXT:2 read -8 ");
}

TEST_F(IffReader, PicturesOfTheFixtureWritersWalkAsTheOracleReadsThem) {
  media::IndexedImage image;
  image.width = 37;
  image.height = 9;
  // With only 333 pixels the picture data fits the 2048 bytes that list_form can read; a larger
  // chunk would come back empty and fail the comparison.
  image.pixels.resize(size_t(image.width) * image.height);
  std::mt19937 random(4);
  for (uint8_t& p : image.pixels) p = uint8_t(random());
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
  media::IffOptions ilbm;
  ilbm.cycles = {{16384, 1, 10, 20}};
  ilbm.grab = std::make_pair(uint16_t(3), uint16_t(4));
  ilbm.extra = {{"ANNO", media::Bytes{'o', 'd', 'd'}}};
  media::IffOptions pbm;
  pbm.pbm = true;
  pbm.compress = false;
  pbm.tiny = true;
  for (const media::IffOptions& options : {ilbm, pbm}) {
    const media::Bytes file = media::write_iff(image, options);
    ASSERT_FALSE(file.empty());
    std::string type, error;
    std::vector<media::checks::IffChunk> expected;
    ASSERT_TRUE(media::checks::read_iff_chunks(file, type, expected, error)) << error;
    // The same listing must come from reads through the buffer and from direct DOS reads.
    for (bool buffered : {true, false}) {
      found = Listing{};
      EXPECT_EQ(read(Bytes(file.begin(), file.end()), buffered), kIffFinished);
      ASSERT_EQ(found.data.size(), expected.size());
      std::string log;
      for (size_t i = 0; i < expected.size(); ++i) {
        log += expected[i].id + ":" + std::to_string(expected[i].data.size()) + " ";
        EXPECT_TRUE(found.data[i] == Bytes(expected[i].data.begin(), expected[i].data.end())) << expected[i].id;
      }
      EXPECT_EQ(found.log, log);
    }
  }
}

TEST_F(IffReader, WithLittleDosMemoryNoBufferIsTakenAndEveryReadGoesToDos) {
  // Leave about 4 KB of DOS memory: the smallest buffer and its 4096-byte reserve do not fit.
  pc::Regs r;
  // DOS function 48h with BX = FFFFh asks for more paragraphs than there are, so it fails and
  // returns the size of the largest free block in BX.
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  pc::intr(0x21, r);
  const uint16_t largest = r.bx;
  ASSERT_GT(largest, 0x0100);
  r = pc::Regs{};
  r.ax = 0x4800;
  // Takes all but 100h paragraphs of the largest block, which leaves 4096 bytes of it.
  r.bx = uint16_t(largest - 0x0100);
  pc::intr(0x21, r);
  ASSERT_FALSE(r.carry());
  open_read_buffer(0);
  EXPECT_EQ(player_data().read_buffer.segment, 0);
  close_read_buffer(0);
  found = Listing{};
  EXPECT_EQ(read(form("ILBM", chunk("ODD1", text("abc")) + chunk("NEXT", text("xy")))), kIffFinished);
  EXPECT_EQ(found.log, "ODD1:3 NEXT:2 ");
}

TEST_F(IffReader, TheBufferTakesTheLargestSizeThatLeavesItsReserve) {
  open_read_buffer(0);
  EXPECT_EQ(player_data().read_buffer.size, 16384);
  close_read_buffer(0);
  EXPECT_EQ(player_data().read_buffer.segment, 0);
}

TEST_F(IffReader, ASeekToExactlyTheBufferedEndStaysInsideTheBuffer) {
  std::string bytes(3000, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  pc.put_file("DATA.BIN", bytes);
  const int handle = open_file("DATA.BIN", kOpenRead);
  open_read_buffer(0);
  char* to = player_data().dos.text;
  ASSERT_EQ(buffered_read(handle, to, 10), 10);  // the buffer now holds all 3000 bytes
  const ReadBuffer& b = player_data().read_buffer;
  ASSERT_EQ(b.fill, 3000);
  const size_t calls = pc.trace().size();
  EXPECT_EQ(buffered_seek(handle, 2990, kSeekCurrent), 0);
  EXPECT_EQ(b.pos, b.fill);  // empty, and no DOS call made
  EXPECT_EQ(pc.trace().size(), calls);
  // Past the buffered bytes the DOS seek counts from the reader's place.
  EXPECT_EQ(buffered_seek(handle, -3000, kSeekCurrent), 0);
  // The place was 3000, so going back 3000 reaches byte 0; after that byte is read, the seek of 5
  // goes from 1 to 6, where the file holds 42.
  uint8_t byte = 0;
  EXPECT_EQ(read_buffered_byte(handle, byte), 1);
  EXPECT_EQ(byte, uint8_t(bytes[0]));
  EXPECT_EQ(buffered_seek(handle, 5, kSeekCurrent), 0);
  EXPECT_EQ(read_buffered_byte(handle, byte), 1);
  EXPECT_EQ(byte, uint8_t(bytes[6]));
  // A read of at least the buffer's size, with the buffer empty, goes straight to DOS.
  EXPECT_EQ(buffered_seek(handle, 0, kSeekStart), 0);
  EXPECT_EQ(b.pos, b.fill);
  close_read_buffer(handle);
  close_file(handle);
}

TEST_F(IffReader, ExactReadsAndTheFixedChunkConversions) {
  pc.put_file("DATA.BIN", "abcdef");
  const int handle = open_file("DATA.BIN", kOpenRead);
  char* to = player_data().dos.text;
  EXPECT_EQ(read_exact(handle, to, 4), 0);
  EXPECT_EQ(read_exact(handle, to, 4), -1);  // only two left
  close_file(handle);

  uint8_t bmhd[20];
  // Each byte starts as its own index, so the result shows where it came from: 1, 0 is a swapped
  // pair, while 8 to 11 stay as they were.
  for (int i = 0; i < 20; ++i) bmhd[i] = uint8_t(i);
  convert_bmhd(bmhd);
  const uint8_t expected[20] = {1, 0, 3, 2, 5, 4, 7, 6, 8, 9, 10, 11, 13, 12, 14, 15, 17, 16, 19, 18};
  EXPECT_EQ(std::memcmp(bmhd, expected, 20), 0);
  uint8_t dpps[110];
  for (int i = 0; i < 110; ++i) dpps[i] = uint8_t(i);
  convert_dpps(dpps);
  EXPECT_EQ(dpps[0], 1);
  EXPECT_EQ(dpps[2], 5);    // a 32-bit field at 2
  EXPECT_EQ(dpps[5], 2);
  EXPECT_EQ(dpps[18], 19);  // 16-bit fields at 18-24
  EXPECT_EQ(dpps[26], 29);  // 32-bit fields from 26 on
  // The last field takes bytes 106 to 109, as 26 + 21 * 4 = 110 is the whole array.
  EXPECT_EQ(dpps[106], 109);
  EXPECT_EQ(dpps[109], 106);
}

TEST(IffReaderFuzzCorpus, MalformedAndRandomFilesKeepTheReadersPromises) {
  std::vector<Bytes> files = {
      {}, text("FORM"), text("FORM") + be32(0), text("FORM") + be32(0xFFFFFFFF) + text("ILBM"),
      form("ILBM", form("ILBM", form("PBM ", chunk("BODY", text("x"))))),
      form("ILBM", chunk("BMHD", Bytes(20, 0)) + text("BODY") + be32(0x7FFFFFFF)),
      form("ILBM", chunk("ODD1", text("abc"), false) + chunk("NEXT", text("xy"))),
  };
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    // Indexes 4 to 6 are the last three of the fixed files; changed copies are pushed behind them
    // and never shift them. None of the three is empty, so the modulo below has a divisor.
    Bytes f = files[size_t(4 + i % 3)];
    for (int k = 0; k < 3; ++k) f[random() % f.size()] = uint8_t(random());
    // The new length runs from 0 to three bytes more than before, with zeros in the added bytes,
    // so a file is cut, kept or given a tail.
    f.resize(random() % (f.size() + 4));
    files.push_back(f);
  }
  testing::PlayerMachine pc;
  for (size_t i = 0; i < files.size(); ++i)
    for (bool buffered : {true, false})
      EXPECT_EQ(check_iff_file(pc.dir, files[i].data(), files[i].size(), buffered), "") << "file " << i;
}

}  // namespace
}  // namespace play
