/*
 * Posts window events by hand and checks what the guest sees through INT 16h and INT 33h. The
 * machine has no real window, so the fixture installs the BIOS, the mouse and the reader itself.
 * Posted events wait in the queue until an interrupt or safe_point lets the reader run.
 */
#include "platform/host/host_input.h"

#include <gtest/gtest.h>

#include "platform/bios/bios.h"
#include "platform/machine/cpu.h"
#include "platform/mouse/mouse.h"

namespace pc {
namespace {

std::unique_ptr<Machine> machine_with_input() {
  Profile profile;
  profile.window = false;
  auto m = Machine::boot(profile);
  install_bios(*m);
  m->write8(0x449, 0x12);  // 640x480 graphics, for the mouse
  install_mouse(*m);
  install_host_input(*m);
  return m;
}

TEST(HostInput, WindowEventsReachTheKeyboardAndMouse) {
  auto m = machine_with_input();
  Regs r;
  r.ax = 0;
  intr(0x33, r);
  // Grey Up arrow: E0 48, E0 C8; then Q.
  for (uint8_t code : {0xE0, 0x48, 0xE0, 0xC8, 0x10, 0x90})
    ASSERT_TRUE(post_host_input(*m, {HostInputKind::scancode, code}));
  ASSERT_TRUE(post_host_input(*m, {HostInputKind::mouse_move, 0, false, 1.0f, 0.5f}));
  ASSERT_TRUE(post_host_input(*m, {HostInputKind::mouse_button, uint8_t(MouseButton::right), true}));
  Regs key;
  key.ax = 0x0000;
  intr(0x16, key);
  // Scan code 48h with no character; the E0 prefixes and releases give no keys of their own.
  EXPECT_EQ(key.ax, 0x4800);
  key.ax = 0x0000;
  intr(0x16, key);
  EXPECT_EQ(key.ax, 0x1071);
  r.ax = 3;
  intr(0x33, r);
  EXPECT_EQ(r.bx, 2);
  // The fraction 1.0 stops at the last column, 639, while 0.5 of 480 rows is 240.
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 240);
}

TEST(HostInput, AFullQueueDropsRatherThanOverwrites) {
  auto m = machine_with_input();
  int taken = 0;
  while (post_host_input(*m, {HostInputKind::mouse_move, 0, false, 0.5f, 0.5f}) && taken < 5000) ++taken;
  // A refused post ends the loop uncounted; 5000 only bounds it.
  EXPECT_EQ(taken, 1024);
  m->safe_point();  // the reader empties it
  EXPECT_TRUE(post_host_input(*m, {HostInputKind::mouse_move, 0, false, 0.5f, 0.5f}));
}

TEST(HostInput, ClosingTheWindowEndsTheMachineWithZero) {
  auto run = [] {
    auto m = machine_with_input();
    post_host_input(*m, {HostInputKind::close});
    m->safe_point();
    // Reached only if the machine fails to end, and then status 3 fails the test.
    std::_Exit(3);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "the window was closed");
}

}  // namespace
}  // namespace pc
