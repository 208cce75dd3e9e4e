#include "menu/menu_loop.h"

#include "platform/machine/cpu.h"
#include "platform/runtime/graphics.h"

namespace menu {

namespace {
constexpr uint8_t kMouseInterrupt = 0x33;
constexpr char kNoMouseMessage[] = "Az eg\x82r sajnos nem install\xA0lhat\xA2! (nincs!)";
}  // namespace

MouseState poll_mouse() {
  pc::Regs r;
  r.ax = 3;
  pc::intr(kMouseInterrupt, r);
  return MouseState{r.bx, r.cx, r.dx};
}

void set_up_mouse() {
  pc::Regs r;
  // A null vector means no driver: the reset is not issued.
  bool present = pc::peek16(0, kMouseInterrupt * 4) != 0 || pc::peek16(0, kMouseInterrupt * 4 + 2) != 0;
  if (present) {
    r.ax = 0;
    pc::intr(kMouseInterrupt, r);
  }
  if (!present || r.ax == 0) {
    pc::graphics::out_text_xy(1, 1, kNoMouseMessage);
    halt(0);
  }
  r = pc::Regs{};
  r.ax = 1;
  pc::intr(kMouseInterrupt, r);
  r = pc::Regs{};
  r.ax = 4;
  r.cx = 50;
  r.dx = 30;
  pc::intr(kMouseInterrupt, r);
  (void)poll_mouse();
}

HitResult poll_menu(std::span<const MenuHotspot> table, SelectedArticle& selected) {
  for (;;) {
    MouseState mouse = poll_mouse();
    if (!(mouse.buttons & kButtonLeft)) continue;
    HitResult hit = hit_test_menu(table, mouse, selected);
    if (hit == HitResult::quit) return hit;
    // Every poll with the button down tests again: dragging onto a title selects it.
    if (selected.name[0] != '0' || selected.name[1] != '\0') return HitResult::article;
  }
}

void halt(int status) {
  pc::Regs r;
  r.ax = uint16_t(0x4C00 | (status & 0xFF));
  pc::intr(0x21, r);
  pc::machine().end_process(status);  // only when no DOS answered the exit call
}

}  // namespace menu
