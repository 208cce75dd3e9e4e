// The ANM reader and page ring in-process: the header's rates and cycles as open_anm keeps
// them, and the frames the ring decodes into the screen, record by record, against
// ffmpeg's ANM decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/display.h"
#include "player/play_list.h"
#include "player/player_testing.h"
#include "tools/media/anm_writer.h"
#include "tools/media/frame_sets.h"
#include "tools/media/oracles.h"

namespace play {
namespace {

using Bytes = std::vector<uint8_t>;

std::array<media::Rgb8, 256> grey_palette() {
  std::array<media::Rgb8, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
  return palette;
}

Bytes anm_file(const media::AnmFile& anm) {
  Bytes file;
  std::string error;
  EXPECT_TRUE(media::write_anm(anm, file, error)) << error;
  return file;
}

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
  media::AnmFile anm = media::animation_from_frames(media::moving_frames(2, 1), grey_palette(), 10, false);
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
  for (const CycleRange& range : player_data().cycling.live_cycle_ranges) EXPECT_EQ(range.rate | range.low | range.high, 0);
}

TEST(AnmReader, FramesToRecordsWithAndWithoutTheLoopDelta) {
  media::AnmFile anm = media::animation_from_frames(media::moving_frames(5, 1), grey_palette(), 10, true);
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
    media::AnmFile anm = media::animation_from_frames(c.frames, grey_palette(), 10, c.loop);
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

}  // namespace
}  // namespace play
