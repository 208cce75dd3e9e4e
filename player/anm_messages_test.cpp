// play run headless on damaged and refused animation files: the header tests, the file
// errors, and the faults of the page ring and the frame step with their reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "player/fixtures_testing.h"
#include "player/player_testing.h"
#include "tools/media/bytes.h"

namespace play {
namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;
using testing::anm_file;
using testing::anm_of_records;
using testing::as_text;
using testing::Bytes;
using testing::one_byte_record;
using testing::play_run;
using testing::record_with_body;

constexpr char kBanner[] = "VORKAL NEWS #04 animation player\r\n";

RunResult play_file(const Bytes& file, std::map<std::string, std::string> env = {}) {
  RunOptions o = play_run({"x.anm"}, std::move(env));
  o.files.push_back({"X.ANM", as_text(file)});
  return run_headless(o);
}

Bytes three_frames() {
  return anm_file(anm_of_records({one_byte_record(0, 1), one_byte_record(1, 2), one_byte_record(2, 3)}));
}

TEST(AnmMessages, EachRefusedHeaderValueIsAnInvalidAnimFile) {
  struct Mutation {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Mutation> refused = {
      {"magic", 2, {'X'}},
      {"the magic's blank", 3, {0}},
      {"largest number of pages 255", 4, {0xFF, 0x00}},
      {"300 pages", 6, {0x2C, 0x01}},
      {"records above 65535", 0x0A, {0x01, 0x00}},
      {"257 records a page", 0x0C, {0x01, 0x01}},
      {"page table at 501h", 0x0E, {0x01, 0x05}},
      {"content type", 0x13, {'X'}},
      {"width 321", 0x14, {0x41, 0x01}},
      {"height 240", 0x16, {0xF0, 0x00}},
      {"pixel type 1", 0x1C, {1}},
      {"compression 2", 0x1D, {2}},
      {"other records 1", 0x1E, {1}},
      {"bitmap type 0", 0x1F, {0}},
      {"a page of 257 records", 0x502, {0x01, 0x01}},
      {"a page of 65521 bytes", 0x504, {0xF1, 0xFF}},
      {"256 records and 65520 bytes in one page", 0x502, {0x00, 0x01, 0xF0, 0xFF}},
  };
  for (const Mutation& m : refused) {
    SCOPED_TRACE(m.name);
    Bytes file = three_frames();
    std::copy(m.bytes.begin(), m.bytes.end(), file.begin() + ptrdiff_t(m.at));
    const RunResult r = play_file(file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Invalid anim file \"c:\\x.anm\"\n");
    EXPECT_EQ(r.err, "");
  }
  // The fields the reader does not test, and compression 0, play.
  for (const Mutation& m : {Mutation{"variant", 0x18, {9}}, Mutation{"record types", 0x20, {7, 7}},
                            Mutation{"compression 0", 0x1D, {0}}, Mutation{"reserved", 0x50, {1}}}) {
    SCOPED_TRACE(m.name);
    Bytes file = three_frames();
    std::copy(m.bytes.begin(), m.bytes.end(), file.begin() + ptrdiff_t(m.at));
    const RunResult r = play_file(file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner);
  }
}

TEST(AnmMessages, FilesThatCannotBeOpenedOrReadWhole) {
  // Opened for reading and writing: a read-only file is not found.
  {
    pc::testing::RunOptions o = play_run({"x.anm"});
    const std::string dir = ::testing::TempDir() + "/play-readonly";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/X.ANM";
    pc::testing::write_file(path, as_text(three_frames()));
    ::chmod(path.c_str(), 0444);
    o.drive_c = dir;
    const RunResult r = run_headless(o);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Can't find file \"c:\\x.anm\"\n");
  }
  EXPECT_EQ(run_headless(play_run({"none.anm"})).out, "Can't find file \"c:\\none.anm\"\n");
  // A "$" ends the printed path, in a name or in a folder's.
  EXPECT_EQ(run_headless(play_run({"ab$cd.anm"})).out, "Can't find file \"c:\\ab\"\n");
  {
    pc::testing::RunOptions o = play_run({"a$b\\nosuch.anm"});
    const std::string dir = ::testing::TempDir() + "/play-dollar";
    std::filesystem::create_directories(dir + "/A$B");
    o.drive_c = dir;
    const RunResult r = run_headless(o);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Can't find file \"c:\\a\"\n");
  }
  // Shorter than its page table.
  const Bytes file = three_frames();
  EXPECT_EQ(play_file(Bytes(file.begin(), file.begin() + 0xAFF)).out, "Disk error while reading file \"c:\\x.anm\"\n");
  // A critical error on the first read (the harness fails the first reads it counts).
  EXPECT_EQ(play_file(file, {{"VPC_CRITICAL", "read:X.ANM"}}).out, "Disk error while reading file \"c:\\x.anm\"\n");
  // A page that ends early is a short page read, reported at once.
  const RunResult r = play_file(Bytes(file.begin(), file.end() - 1));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Program Bug: LP2\n");
}

TEST(AnmMessages, FaultsOfTheFrameStepAreReportedByTheForeground) {
  media::RunSkipDumpWriter past_end;
  past_end.add_skip(64000).skip(1).end();
  media::RunSkipDumpWriter dump_past_end;
  const uint8_t two[2] = {5, 6};
  dump_past_end.add_skip(63999).dump(two, 2).end();
  const Bytes raw_short(2 + 63999, 0);  // type 0 and one byte too few
  const auto with_records = [](std::vector<Bytes> records) { return anm_file(anm_of_records(std::move(records))); };
  struct Case {
    const char* name;
    Bytes file;
    const char* out;
  };
  std::vector<Case> cases = {
      {"a body of one byte", with_records({one_byte_record(0, 1), record_with_body({0x01})}), "Program Bug: LP8\n"},
      {"a raw body of 63999 bytes", with_records({record_with_body(raw_short)}), "Program Bug: LP9\n"},
      {"a delta without its end", with_records({record_with_body({0x01, 0x00, 0x01, 0x07})}), "Program Bug: LPA\n"},
      {"a delta of two bytes", with_records({record_with_body({0x01, 0x00, 0x00, 0x00})}), "Program Bug: LPA\n"},
      {"a delta whose dump reads past its end", with_records({record_with_body({0x01, 0x00, 0x7F, 0x80, 0x00, 0x00})}),
       "Program Bug: LPA\n"},
      {"a delta that skips past the frame", with_records({media::delta_record(past_end.bytes())}),
       "Program Bug: LPC\n"},
      {"a delta that writes past the frame", with_records({media::delta_record(dump_past_end.bytes())}),
       "Program Bug: LPC\n"},
      {"an extra block longer than the record", with_records({Bytes{0x42, 0x01, 0x10, 0x00, 0x01, 0x00}}),
       "Program Bug: LPB\n"},
      {"body type 2", with_records({one_byte_record(0, 1), record_with_body({0x02, 0x00, 0x80, 0x00, 0x00})}),
       "Unrecognized delta type in file \"c:\\x.anm\"\n"},
  };
  {
    // Record sizes in the page that reach past the page table's byte count.
    Bytes file = with_records({one_byte_record(0, 1), one_byte_record(1, 2)});
    media::set_le16(file, 0x504, 10);  // the table's bytes of page 0, of 2 × 10
    cases.push_back({"sizes past the page's bytes", file, "Program Bug: LPB\n"});
  }
  {
    // No page at all; pages that leave out the first record.
    Bytes none = with_records({one_byte_record(0, 1)});
    media::set_le16(none, 6, 0);
    cases.push_back({"no pages", none, "Program Bug: LP6\n"});
    Bytes gap = with_records({one_byte_record(0, 1)});
    media::set_le16(gap, 0x500, 1);  // page 0 begins with record 1
    cases.push_back({"no page holds record 0", gap, "Program Bug: LP6\n"});
    // The table's entries past the page count are not consulted: record 1 is in no page.
    media::AnmFile two_pages = anm_of_records({one_byte_record(0, 1), one_byte_record(1, 2)});
    two_pages.records_per_page = 1;
    Bytes beyond = anm_file(two_pages);
    media::set_le16(beyond, 6, 1);
    cases.push_back({"a page past the count", beyond, "Program Bug: LP6\n"});
  }
  {
    // The first frame's record lies in a page, but not below the header's record count.
    Bytes file = with_records({one_byte_record(0, 1)});
    media::set_le16(file, 0x08, 0);
    cases.push_back({"a record past the count", file, "Program Bug: LP7\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = play_file(c.file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // The report follows the restored display and timer.
    EXPECT_LT(r.trace.rfind("int 10 ax=0003"), r.trace.rfind("int 21 ax=09"));
  }
}

// Ten records in pages of three, the header counting 8 records and 10 frames: the fetching
// wraps after record 7, so the page of record 9 is never read. Frame 10 is reported at once
// instead of waited for.
TEST(AnmMessages, AFramePastTheRecordCountIsReportedNotWaitedFor) {
  media::AnmFile anm = anm_of_records({}, 10);
  for (uint16_t i = 0; i < 10; ++i) anm.records.push_back(one_byte_record(i, uint8_t(i + 1)));
  anm.records_per_page = 3;
  anm.frames = 10;
  Bytes file = anm_file(anm);
  media::set_le16(file, 0x08, 8);
  const RunResult r = play_file(file, {{"VPC_LIMIT", "10"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Program Bug: LP7\n");
  EXPECT_EQ(r.err, "");
  // At 10 frames a second frame 10 is due 0.9 s after the first; the report comes with it.
  const std::vector<std::string> opens = r.trace_lines("int 21 ax=3d02");
  const std::vector<std::string> exits = r.trace_lines(" exit ");
  ASSERT_FALSE(opens.empty());
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_LT(std::stod(exits[0]) - std::stod(opens[0]), 1.9);
}

TEST(AnmMessages, ARecordWithoutItsMarkIsTheBadRecordLineWithStatus1) {
  const Bytes good = one_byte_record(0, 1);  // 42 00 01 00, skip-less dump, end: 9 bytes
  Bytes bad = one_byte_record(1, 2);
  bad[0] = 0x43;
  const RunResult r = play_file(anm_file(anm_of_records({good, bad})));
  EXPECT_EQ(r.status, 1);
  // Frame 2, the record at 8 + 2 × 2 + 9 = 15h in its page; header part, body size and body
  // offset still those of record 0.
  ASSERT_EQ(good.size(), 9u);
  EXPECT_EQ(r.out, "BadB frame:2 id:43 exN:2 recN:10 bodyN:7, addrs:15 e, rec data:43 1 181\r\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace play
