#include "platform/mouse/mouse.h"

#include <gtest/gtest.h>

#include "platform/machine/cpu.h"

namespace pc {
namespace {

constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaRowsMinusOne = 0x484;

// A device that has something to do every 10 ms, so that a waiting program has a next event.
class Ticker : public TimedDevice {
 public:
  uint64_t next_event_clocks() const override { return next_; }
  void advance_to(uint64_t now) override {
    while (next_ <= now) next_ += clocks_from_ms(10);
  }

 private:
  uint64_t next_ = clocks_from_ms(10);
};

std::unique_ptr<Machine> machine_with(DisplayCard card, uint8_t mode, bool mouse = true) {
  Profile profile;
  profile.window = false;
  profile.card = card;
  profile.mouse = mouse;
  auto m = Machine::boot(profile);
  m->write8(kBdaVideoMode, mode);
  install_mouse(*m);
  return m;
}

Regs mouse_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  intr(0x33, r);
  return r;
}

struct ModeCase {
  const char* what;
  DisplayCard card;
  uint8_t mode;
  uint8_t rows_minus_one;
  uint16_t max_x, max_y;     // reported at the far corner
  uint16_t at_13_x, at_13_y; // reported after a move to (13, 13)
};

TEST(MouseDriver, CoordinatesFollowTheMode) {
  const ModeCase cases[] = {
      {"mode 13h doubles x", DisplayCard::vga, 0x13, 24, 638, 199, 12, 13},
      {"CGA 320x200", DisplayCard::cga, 0x04, 0, 638, 199, 12, 13},
      {"CGA 640x200", DisplayCard::cga, 0x06, 0, 639, 199, 13, 13},
      {"EGA 320x200x16", DisplayCard::ega, 0x0D, 24, 638, 199, 12, 13},
      {"EGA 640x350", DisplayCard::ega, 0x10, 24, 639, 349, 13, 13},
      {"VGA 640x480", DisplayCard::vga, 0x12, 24, 639, 479, 13, 13},
      {"Paradise 640x480x256", DisplayCard::paradise, 0x5F, 24, 639, 479, 13, 13},
      {"80x25 text", DisplayCard::vga, 0x03, 24, 632, 192, 8, 8},
      {"80x50 text", DisplayCard::vga, 0x03, 49, 632, 392, 8, 8},
      {"80x43 text", DisplayCard::ega, 0x03, 42, 632, 336, 8, 8},
      {"40x25 text", DisplayCard::cga, 0x01, 0, 624, 192, 0, 8},
      {"CGA ignores the EGA row count", DisplayCard::cga, 0x03, 49, 632, 192, 8, 8},
      {"MDA text", DisplayCard::mda, 0x07, 0, 632, 192, 8, 8},
      {"Hercules graphics page 0", DisplayCard::hercules, 0x06, 0, 719, 347, 13, 13},
      {"Hercules text", DisplayCard::hercules, 0x07, 0, 632, 192, 8, 8},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Profile profile;
    profile.window = false;
    profile.card = c.card;
    auto m = Machine::boot(profile);
    m->write8(kBdaVideoMode, c.mode);
    m->write8(kBdaRowsMinusOne, c.rows_minus_one);
    install_mouse(*m);
    Regs reset = mouse_call(0x00);
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_EQ(reset.bx, 2);
    mouse_move_to(*m, 5000, 5000);
    Regs far_corner = mouse_call(0x03);
    EXPECT_EQ(far_corner.cx, c.max_x);
    EXPECT_EQ(far_corner.dx, c.max_y);
    mouse_move_to(*m, 13, 13);
    Regs at = mouse_call(0x03);
    EXPECT_EQ(at.cx, c.at_13_x);
    EXPECT_EQ(at.dx, c.at_13_y);
    mouse_move_to(*m, -5, -5);
    Regs origin = mouse_call(0x03);
    EXPECT_EQ(origin.cx, 0);
    EXPECT_EQ(origin.dx, 0);
  }
}

TEST(MouseDriver, ResetCentresAndHidesAndSetPositionClamps) {
  auto m = machine_with(DisplayCard::ega, 0x10);
  mouse_call(0x01);
  Regs reset = mouse_call(0x00);
  EXPECT_EQ(reset.ax, 0xFFFF);
  Regs at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 320);
  EXPECT_EQ(at.dx, 175);
  MouseCursor cursor;
  ASSERT_TRUE(mouse_cursor(*m, cursor));
  EXPECT_FALSE(cursor.visible);
  mouse_call(0x04, 0, 50, 30);
  at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 50);
  EXPECT_EQ(at.dx, 30);
  mouse_call(0x04, 0, 900, 0xFFFF);  // past the right edge, above the top (-1)
  at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 639);
  EXPECT_EQ(at.dx, 0);
}

TEST(MouseDriver, ShowAndHideNest) {
  auto m = machine_with(DisplayCard::vga, 0x13);
  MouseCursor cursor;
  auto visible = [&] { return mouse_cursor(*m, cursor) && cursor.visible; };
  EXPECT_FALSE(visible());
  mouse_call(0x01);
  EXPECT_TRUE(visible());
  mouse_call(0x01);  // never above 0: one hide hides it again
  mouse_call(0x02);
  EXPECT_FALSE(visible());
  mouse_call(0x02);
  mouse_call(0x01);
  EXPECT_FALSE(visible());
  mouse_call(0x01);
  EXPECT_TRUE(visible());
  EXPECT_FALSE(cursor.text_mode);
  EXPECT_EQ(cursor.screen_width, 640);
}

TEST(MouseDriver, PressAndReleaseCountsPerButton) {
  auto m = machine_with(DisplayCard::vga, 0x12);
  mouse_call(0x00);
  mouse_move_to(*m, 100, 40);
  mouse_button(*m, MouseButton::left, true);
  EXPECT_EQ(mouse_call(0x03).bx, 1);
  mouse_move_to(*m, 110, 45);
  mouse_button(*m, MouseButton::left, false);
  mouse_button(*m, MouseButton::left, true);  // second press, at 110,45
  mouse_button(*m, MouseButton::right, true);
  EXPECT_EQ(mouse_call(0x03).bx, 3);
  mouse_button(*m, MouseButton::middle, true);
  EXPECT_EQ(mouse_call(0x03).bx, 7);
  mouse_button(*m, MouseButton::middle, false);

  Regs left = mouse_call(0x05, 0);
  EXPECT_EQ(left.ax, 3);  // buttons down now
  EXPECT_EQ(left.bx, 2);
  EXPECT_EQ(left.cx, 110);
  EXPECT_EQ(left.dx, 45);
  EXPECT_EQ(mouse_call(0x05, 0).bx, 0);  // counted since the last question
  Regs right = mouse_call(0x05, 1);
  EXPECT_EQ(right.bx, 1);
  Regs middle_up = mouse_call(0x06, 2);
  EXPECT_EQ(middle_up.bx, 1);
  EXPECT_EQ(middle_up.cx, 110);
  Regs left_up = mouse_call(0x06, 0);
  EXPECT_EQ(left_up.bx, 1);
  EXPECT_EQ(left_up.cx, 110);
  EXPECT_EQ(mouse_call(0x05, 7).bx, 0);  // no such button

  mouse_button(*m, MouseButton::left, true);  // already down: not a new press
  EXPECT_EQ(mouse_call(0x05, 0).bx, 0);
  mouse_call(0x00);  // reset clears the counts
  EXPECT_EQ(mouse_call(0x06, 1).bx, 0);
}

// A press and its release that come between two polls (a click of no length) are both seen:
// the press is reported until the program has seen it, where it was made; then the release
// and any move that came meanwhile follow.
TEST(MouseDriver, AClickBetweenTwoPollsIsNeverLost) {
  auto m = machine_with(DisplayCard::vga, 0x12);
  mouse_call(0x00);
  mouse_move_to(*m, 100, 40);
  mouse_button(*m, MouseButton::left, true);
  mouse_button(*m, MouseButton::left, false);
  mouse_move_to(*m, 300, 200);
  Regs first = mouse_call(0x03);
  EXPECT_EQ(first.bx, 1);
  EXPECT_EQ(first.cx, 100);
  EXPECT_EQ(first.dx, 40);
  Regs second = mouse_call(0x03);
  EXPECT_EQ(second.bx, 0);
  EXPECT_EQ(second.cx, 300);
  EXPECT_EQ(mouse_call(0x06, 0).bx, 1);  // one release, counted when it was given
  EXPECT_EQ(mouse_call(0x05, 0).bx, 1);

  // Counted for function 5, a press is seen: its release follows at once.
  mouse_button(*m, MouseButton::right, true);
  mouse_button(*m, MouseButton::right, false);
  Regs presses = mouse_call(0x05, 1);
  EXPECT_EQ(presses.bx, 1);
  EXPECT_EQ(mouse_call(0x03).bx, 0);
  // Two clicks before any poll: both presses count, the button ends up.
  for (int i = 0; i < 2; ++i) {
    mouse_button(*m, MouseButton::left, true);
    mouse_button(*m, MouseButton::left, false);
  }
  EXPECT_EQ(mouse_call(0x05, 0).bx, 2);
  EXPECT_EQ(mouse_call(0x03).bx, 0);
  // A reset gives the waiting release: the button is not left down.
  mouse_button(*m, MouseButton::middle, true);
  mouse_button(*m, MouseButton::middle, false);
  mouse_call(0x00);
  EXPECT_EQ(mouse_call(0x03).bx, 0);
}

TEST(MouseDriver, LimitsAreOrderedAndKeepThePositionInside) {
  auto m = machine_with(DisplayCard::vga, 0x12);
  mouse_call(0x00);
  mouse_call(0x07, 0, 500, 100);  // given the wrong way round
  mouse_call(0x08, 0, 50, 60);
  Regs at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 320);
  EXPECT_EQ(at.dx, 60);
  mouse_move_to(*m, 0, 479);
  at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 100);
  EXPECT_EQ(at.dx, 60);
  mouse_move_fraction(*m, 1.0, 0.0);
  at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 500);
  EXPECT_EQ(at.dx, 50);
}

TEST(MouseDriver, ModeChangeGivesTheNewScreen) {
  auto m = machine_with(DisplayCard::vga, 0x12);
  mouse_call(0x00);
  mouse_move_to(*m, 600, 400);
  m->write8(kBdaVideoMode, 0x03);
  Regs at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 600);
  EXPECT_EQ(at.dx, 192);
  mouse_move_fraction(*m, 0.5, 1.0);
  at = mouse_call(0x03);
  EXPECT_EQ(at.cx, 320);
  EXPECT_EQ(at.dx, 192);
}

TEST(MouseDriver, MotionCountersAndRatio) {
  auto m = machine_with(DisplayCard::vga, 0x12);
  mouse_call(0x00);
  mouse_call(0x0B);
  mouse_move_to(*m, 330, 250);  // from 320,240
  Regs motion = mouse_call(0x0B);
  EXPECT_EQ(int16_t(motion.cx), 10);
  EXPECT_EQ(int16_t(motion.dx), 20);
  mouse_call(0x0F, 0, 16, 8);
  mouse_move_to(*m, 320, 240);
  motion = mouse_call(0x0B);
  EXPECT_EQ(int16_t(motion.cx), -20);
  EXPECT_EQ(int16_t(motion.dx), -10);
}

TEST(MouseDriver, PollingWithoutChangeIsWaiting) {
  auto m = machine_with(DisplayCard::vga, 0x13);
  Ticker ticker;
  m->add_timed(&ticker);
  mouse_call(0x00);
  for (int i = 0; i < 10000; ++i) mouse_call(0x03);
  // Ten thousand busy polls cost well under a second; as a wait they run to many ticks.
  EXPECT_GT(m->now_seconds(), 10.0);
  uint64_t before = m->now();
  mouse_move_to(*m, 10, 10);
  mouse_call(0x03);
  EXPECT_LT(m->now() - before, clocks_from_ms(1));
}

TEST(MouseDriver, NoMouseLeavesTheVectorNull) {
  auto m = machine_with(DisplayCard::vga, 0x03, false);
  EXPECT_TRUE(m->vector(0x33).is_null());
  Regs reset = mouse_call(0x00);
  EXPECT_EQ(reset.ax, 0);  // a null vector answers nothing
  MouseCursor cursor;
  EXPECT_FALSE(mouse_cursor(*m, cursor));
}

}  // namespace
}  // namespace pc
