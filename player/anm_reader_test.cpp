// The ANM reader and page ring in-process: the header's rates and cycles as open_anm keeps
// them, and the frames the ring decodes into the screen, record by record, against
// ffmpeg's ANM decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/fixtures_testing.h"
#include "player/display.h"
#include "player/play_list.h"
#include "player/player_testing.h"
#include "tools/media/frame_sets.h"
#include "tools/media/oracles.h"

namespace play {

void set_up_anm_checks();
std::string check_anm_file(const std::string& drive_c, const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

using testing::anm_file;
using testing::test_palette;

// A machine in mode 13h with the player's blocks, and one animation item.
struct AnmMachine {
  testing::PlayerMachine pc;

  AnmMachine() {
    set_mode_13h();
    init_buffers();
    make_list_empty();
  }
  // Puts the file on drive C: and opens it as the current item; open_anm's result.
  int open(const Bytes& file) {
    pc.put_file("X.ANM", std::string(file.begin(), file.end()));
    add_item("X.ANM", 1, 0, 0, kPendingFlagsAtStart);
    return open_anm();
  }
  Bytes screen() const {
    Bytes shown(kFrameBytes);
    pc.m->read_block(pc::linear(kScreenSegment, 0), shown.data(), kFrameBytes);
    return shown;
  }
  // One due frame: pages are read until the one needed is resident, then the frame step.
  bool step() {
    const PageRing& g = player_data().anm.ring;
    for (int reads = 0; reads <= kMaxPageSlots && !find_slot_with_page(int16_t(g.page_needed), nullptr); ++reads)
      prefetch_next_page();
    frame_clock_step();
    return player_data().anm.deferred_fault.kind == FaultKind::none;
  }
};

TEST(AnmReader, FrameRatesBecomeFramePeriodsIn25000thsOfASecond) {
  AnmMachine am;
  for (auto [rate, reload] : {std::pair{70, 357}, {35, 714}, {30, 833}, {10, 2500}, {1, 25000}, {200, 125}, {0, 357}}) {
    set_anm_rate(uint16_t(rate));
    EXPECT_EQ(player_data().anm.frame_reload, reload) << rate;
    EXPECT_EQ(player_data().anm.frame_rate, rate ? rate : 70);
  }
}

TEST(AnmReader, OldVersionCycleRatesAreConvertedAndOldFilesHaveNoCycles) {
  struct Case {
    uint16_t rate, converted;
  };
  // (rate × 70 + 9) div 18, divided by 256 and kept to 64, times 256; a quotient above
  // 65280 reads as a small negative number (0), one that does not fit 16 bits saturates.
  const Case cases[] = {{0, 0},          {59, 0},           {66, 256},     {1000, 15 * 256}, {5000, 16384},
                        {16786, 16384},  {16787, 0},        {16851, 0},    {16852, 16384},   {65535, 16384}};
  media::AnmFile anm = media::animation_from_frames(media::moving_frames(2, 1), test_palette(), 10, false);
  anm.cycle_rate_version = 1;
  for (size_t i = 0; i < std::size(cases); ++i) anm.cycles[i] = {cases[i].rate, 2, uint8_t(i), uint8_t(i + 10)};
  {
    AnmMachine am;
    ASSERT_EQ(am.open(anm_file(anm)), 0);
    const CycleRange* live = player_data().cycling.live_cycle_ranges;
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(live[i].rate, cases[i].converted) << cases[i].rate;
      EXPECT_EQ(live[i].flags, 2);
      EXPECT_EQ(live[i].low, i);
    }
    EXPECT_EQ(player_data().anm.header.cycle_rate_version, 0);
  }
  // Frame count 0: count and rate come from the start of the cycle block, the ranges go.
  anm.cycle_rate_version = 0;
  anm.frames = 0;
  Bytes old_file = anm_file(anm);
  media::set_le16(old_file, 0x80, 2);   // the frame count's low word
  media::set_le16(old_file, 0x82, 0);
  media::set_le16(old_file, 0x84, 25);  // frames per second
  AnmMachine am;
  ASSERT_EQ(am.open(old_file), 0);
  EXPECT_EQ(player_data().anm.frames_to_play, 2);
  EXPECT_EQ(player_data().anm.frame_rate, 25);
  for (const CycleRange& range : player_data().cycling.live_cycle_ranges)
    EXPECT_EQ(range.rate | range.low | range.high, 0);
}

TEST(AnmReader, FramesToRecordsWithAndWithoutTheLoopDelta) {
  media::AnmFile anm = media::animation_from_frames(media::moving_frames(5, 1), test_palette(), 10, true);
  AnmMachine am;
  ASSERT_EQ(am.open(anm_file(anm)), 0);
  EXPECT_EQ(player_data().anm.frames_to_play, 5);  // 6 records, the last the loop delta
  EXPECT_TRUE(has_loop_delta());
  EXPECT_EQ(frame_to_record(0), 5);
  EXPECT_EQ(frame_to_record(1), 0);
  EXPECT_EQ(frame_to_record(5), 4);
  EXPECT_EQ(page_of_record(5), 0);
  EXPECT_EQ(page_of_record(6), -1);
}

TEST(AnmReader, ARecordOfNoBytesLeavesTheFrameAsItWas) {
  const std::vector<Bytes> frames = media::moving_frames(2, 6);
  media::AnmFile anm = media::animation_from_frames(frames, test_palette(), 70, false);
  anm.records.insert(anm.records.begin() + 1, Bytes{});  // its first byte is never looked at
  AnmMachine am;
  ASSERT_EQ(am.open(anm_file(anm)), 0);
  set_up_page_ring(1);
  for (const Bytes* shown : {&frames[0], &frames[0], &frames[1]}) {
    ASSERT_TRUE(am.step()) << player_data().anm.deferred_fault.code;
    EXPECT_TRUE(am.screen() == *shown);
  }
}

TEST(AnmReader, TheRingDecodesEveryRecordAsFfmpegDoes) {
  if (!media::oracles::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    bool loop;
    unsigned per_page;
  };
  const Case cases[] = {
      {"24 frames and the loop record", media::moving_frames(24, 1), true, 256},
      {"300 frames over 3 pages", media::moving_frames(300, 2), false, 100},
      {"100 noise frames, one record a page", media::noise_frames(100), false, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media::AnmFile anm = media::animation_from_frames(c.frames, test_palette(), 10, c.loop);
    anm.records_per_page = c.per_page;
    const Bytes file = anm_file(anm);
    std::vector<Bytes> oracle;
    std::string error;
    ASSERT_TRUE(media::oracles::ffmpeg_pal8_frames(file, "anm", kFrameBytes, oracle, error)) << error;
    ASSERT_GE(oracle.size(), c.frames.size());

    AnmMachine am;
    ASSERT_EQ(am.open(file), 0);
    set_up_page_ring(2);  // a second pass starts with the loop record
    for (size_t f = 0; f < oracle.size(); ++f) {
      ASSERT_TRUE(am.step()) << "frame " << f << ": " << player_data().anm.deferred_fault.code;
      ASSERT_TRUE(am.screen() == oracle[f]) << "frame " << f;
    }
  }
}

TEST(AnmReader, DamagedFilesEndInAReportOrPlayWithinTheirPages) {
  // The fuzz target's entry over files cut short and files with bytes changed in every part:
  // header, page table, page headers, size tables, record marks and bodies.
  std::vector<Bytes> files;
  media::AnmFile small = media::animation_from_frames(media::moving_frames(6, 3), test_palette(), 70, true);
  small.records_per_page = 2;
  small.records.insert(small.records.begin() + 2, media::raw_record(media::noise_frames(1)[0].data()));
  const Bytes whole = anm_file(small);
  files.push_back(whole);
  for (size_t cut : {size_t(0), size_t(7), size_t(0x80), size_t(0xB00), size_t(0xB08), whole.size() - 1})
    files.push_back(Bytes(whole.begin(), whole.begin() + ptrdiff_t(std::min(cut, whole.size()))));
  std::mt19937 random(17);
  const size_t parts[] = {0x00, 0x40, 0x500, 0xB00, 0xB08, 0xB10, 0xB20, 0x10B00, 0x20B00};
  for (int i = 0; i < 160; ++i) {
    Bytes file = whole;
    const size_t start = parts[size_t(i) % std::size(parts)];
    for (int k = 0; k < 1 + i % 4; ++k) {
      const size_t at = std::min(file.size() - 1, start + random() % 48);
      file[at] = uint8_t(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0x00 : random());
    }
    files.push_back(file);
  }
  testing::PlayerMachine pc;
  set_up_anm_checks();
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(check_anm_file(pc.dir, files[i].data(), files[i].size()), "") << "file " << i;
}

}  // namespace
}  // namespace play
