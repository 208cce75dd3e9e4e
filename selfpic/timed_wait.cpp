/*
 * Times the pause after a picture by hooking the BIOS timer tick, then puts the screen back in
 * text. The main flow and the tick handler share one state: the flow sets the countdown and idles
 * until it reads zero, while the handler counts it down. The previous vector is saved before
 * hooking and restored afterwards.
 */
#include "selfpic/timed_wait.h"

#include "platform/machine/cpu.h"
#include "selfpic/display_modes.h"
#include "selfpic/options.h"
#include "selfpic/picture_layout.h"

namespace vun {

namespace {

constexpr uint8_t kTickHook = 0x1C;
constexpr uint16_t kHerculesConfig = 0x3BF;
constexpr uint8_t kMonoTextBlink = 0x20;
constexpr uint16_t kBlankCell = 0x0720;
constexpr uint16_t kTextClearWords = 0x2000;

// Shared by the main flow and the tick handler; each access is one word.
struct WaitState {
  uint16_t tick_countdown = 0;
  bool key_ends_wait = false;
  pc::FarPtr saved_tick_vector;
};
WaitState g_wait;

// INT 16h function 01h only peeks, clearing the zero flag when a key waits.
bool key_waiting() {
  pc::Regs r;
  r.ax = 0x0100;
  pc::intr(0x16, r);
  return !r.zero();
}

void timer_tick_handler(pc::Regs&) {
  pc::sti();  // keyboard and other interrupts are served meanwhile
  if (g_wait.tick_countdown == 0) return;
  // Setting 1 lets the decrement below reach zero on this same tick.
  if (g_wait.key_ends_wait && key_waiting()) g_wait.tick_countdown = 1;
  --g_wait.tick_countdown;
}

pc::FarPtr get_vector(uint8_t n) {
  pc::Regs r;
  r.ax = uint16_t(0x3500 | n);
  pc::intr(0x21, r);
  return {r.bx, r.es};
}

void set_vector(uint8_t n, pc::FarPtr handler) {
  pc::Regs r;
  r.ax = uint16_t(0x2500 | n);
  r.ds = handler.segment;
  r.dx = handler.offset;
  pc::intr(0x21, r);
}

}  // namespace

void wait_seconds(uint16_t seconds, bool key_ends_wait) {
  g_wait.key_ends_wait = key_ends_wait;
  pc::cli();
  g_wait.saved_tick_vector = get_vector(kTickHook);
  pc::sti();
  const pc::FarPtr handler = pc::make_handler(timer_tick_handler);
  pc::cli();
  set_vector(kTickHook, handler);
  pc::sti();
  // 10 seconds give 180 ticks; up to 3640 seconds fit in the word.
  g_wait.tick_countdown = uint16_t(seconds * ticks_per_second);
  while (g_wait.tick_countdown != 0) pc::idle();
  pc::cli();
  set_vector(kTickHook, g_wait.saved_tick_vector);
  pc::sti();
}

void restore_text_mode(uint16_t adapter, bool no_text_restore) {
  if (no_text_restore) return;
  pc::Regs r;
  if (adapter == kAdapterHercules) {
    // The BIOS does not know Hercules graphics, so the card leaves it by hand before the mode 7
    // call.
    pc::out8(kHerculesConfig, 0x00);
    program_mono_crtc(kMonoTextBlink, kMonoTextCrtcTable, kBlankCell, kTextClearWords);
    r.ax = 0x0007;
  } else {
    r.ax = 0x0003;
  }
  pc::intr(0x10, r);
}

}  // namespace vun
