// Keys, mouse buttons and the viewing deadline in-process, and the wait before the first
// pass of a whole run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/services.h"
#include "platform/host/testing.h"
#include "platform/machine/cpu.h"
#include "platform/mouse/mouse.h"
#include "player/command_line.h"
#include "player/keys_mouse.h"
#include "player/play_control.h"
#include "player/fixtures_testing.h"
#include "player/play_list.h"
#include "player/player_testing.h"

namespace play {
namespace {

struct Input : ::testing::Test {
  testing::PlayerMachine pc;
  uint16_t a = 0, b = 0, c = 0;  // the items a.anm, b.pcx, c.anm

  void SetUp() override {
    make_list_empty();
    player_data().play_list.has_mouse = reset_mouse() != 0;
    for (const char* file_spec : {"a.anm", "b.pcx", "c.anm"}) add_item(file_spec, 0, 0, 0, kPendingFlagsAtStart);
    a = head_ref();
    b = item_at(a).next;
    c = tail_ref();
  }
  void key(uint16_t word) { pc::bios::key_buffer_put(*pc.m, word); }
  // One waiting poll with `item` current; the code acted on.
  int16_t wait_on(uint16_t item) {
    player_data().play_list.current_item = item;
    return poll_user_input(true);
  }
  uint16_t current() const { return player_data().play_list.current_item; }
};

TEST_F(Input, KeyCodesAreTheCharacterOrTheScanCodeTimes256) {
  for (uint16_t word : {0x011B, 0x3920, 0x4700, 0x7700}) key(word);
  EXPECT_EQ(key_ready(), -1);
  EXPECT_EQ(read_key_code(), 0x1B);
  EXPECT_EQ(read_key_code(), 0x20);
  EXPECT_EQ(read_key_code(), 0x4700);
  EXPECT_EQ(read_key_code(), 0x7700);
  EXPECT_EQ(key_ready(), 0);
}

TEST_F(Input, EachInputMovesThroughTheCircleOrEndsTheRun) {
  struct Case {
    uint16_t key;
    uint16_t* from;
    uint16_t* to;
  };
  const Case cases[] = {
      {0x4B00, &a, &c},  // Left on the first item: the last
      {0x4800, &b, &a},  // Up: the previous
      {0x4D00, &c, &a},  // Right on the last: the first
      {0x1C0D, &a, &b},  // Enter, like any other key: the next
      {0x7700, &c, &a},  // Ctrl-Home: the first
      {0x4700, &b, &b},  // Home: the same item again
      {0x3920, &b, &c},  // SPACE while waiting on a picture: the next
  };
  for (const Case& k : cases) {
    key(k.key);
    wait_on(*k.from);
    EXPECT_EQ(current(), *k.to) << std::hex << k.key;
    EXPECT_TRUE(player_data().control.jump_requested) << std::hex << k.key;
  }
  // SPACE while waiting on an animation goes on with it.
  key(0x3920);
  EXPECT_EQ(wait_on(a), 0);
  EXPECT_FALSE(player_data().control.jump_requested);
  key(0x011B);
  EXPECT_EQ(wait_on(a), 0x1B);
  EXPECT_TRUE(player_data().control.escape_requested);
}

TEST_F(Input, MouseButtonsAreTheLeftAndRightArrows) {
  EXPECT_EQ(buttons_to_key(kLeftPressed | kRightPressed), kKeyLeft);
  EXPECT_EQ(buttons_to_key(kRightPressed), kKeyRight);
  EXPECT_EQ(buttons_to_key(0), 0);
  pc::mouse_button(*pc.m, pc::MouseButton::right, true);
  pc::mouse_button(*pc.m, pc::MouseButton::right, false);
  key(0x4B00);
  // Waiting, the presses are asked for first; the key stays for the next poll.
  EXPECT_EQ(wait_on(b), kKeyRight);
  EXPECT_EQ(current(), c);
  EXPECT_EQ(wait_on(b), kKeyLeft);
  EXPECT_EQ(current(), a);
}

TEST_F(Input, TheViewingDeadlineInTicks) {
  auto set_ticks = [](uint32_t count) {
    pc::poke16(0x40, 0x6C, uint16_t(count));
    pc::poke16(0x40, 0x6E, uint16_t(count >> 16));
  };
  struct Case {
    const char* name;
    uint32_t start;
    uint16_t seconds;
    uint32_t last_early;  // the last tick before it has expired
    uint32_t later;       // a tick well after it
  };
  const Case cases[] = {
      {"5 s are 90 ticks", 100, 5, 189, 300},
      {"past a wrap of the low word", 65500, 5, 65589, 70000},
      {"past midnight", 0x1800B0 - 10, 5, 79, 2000},
      // Above 327 s the seconds are unsigned and the ticks stop at 65535, an hour.
      {"40000 s are an hour", 0, 40000, 65534, 65537},
      {"3641 s are an hour", 7, 3641, 65541, 65600},
      {"65535 s are an hour", 0x1800B0 - 5, 65535, 65529, 70000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    set_ticks(k.start);
    start_view_timer(k.seconds);
    EXPECT_TRUE(player_data().control.view.enabled);
    set_ticks(k.last_early);
    EXPECT_FALSE(view_time_expired());
    set_ticks(k.last_early + 1 == 0x1800B0 ? 0 : k.last_early + 1);
    EXPECT_TRUE(view_time_expired());
    // However far apart the polls fall, it stays expired.
    set_ticks(k.later);
    EXPECT_TRUE(view_time_expired());
  }
  start_view_timer(0);
  EXPECT_FALSE(view_time_expired());
}

TEST(WaitBeforeTheFirstPass, AKeyOrAClickEndsItAndEscEndsTheRun) {
  pc::testing::RunOptions o;
  o.program = "play";
  o.args = {"wait", "a.pcx"};
  o.env = {{"VPC_DISPLAY", "none"}};
  o.files.push_back({"A.PCX", testing::one_colour_pcx(16, 16, 3)});
  o.script = "0.5 key esc\n";
  pc::testing::RunResult r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "VORKAL NEWS #04 animation player\r\n");
  o.script = "0.5 click 10 10\n";
  r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "VORKAL NEWS #04 animation player\r\n");
  // With nothing pressed the run waits until the input is used up.
  o.script = "";
  r = pc::testing::run_headless(o);
  EXPECT_EQ(r.status, 124);
}

}  // namespace
}  // namespace play
