#include "platform/mouse/mouse.h"

#include <algorithm>
#include <cmath>

#include "platform/bios/bda.h"
#include "platform/video/hardware.h"

namespace pc {

namespace {

constexpr uint8_t kMouseVector = 0x33;
constexpr uint32_t kBdaVideoMode = bda::at(bda::kVideoMode);
constexpr uint32_t kBdaRowsMinusOne = bda::at(bda::kRowsMinusOne);
constexpr uint16_t kDriverPresent = 0xFFFF;
constexpr uint16_t kButtonCount = 2;
constexpr int kButtons = 3;
constexpr int16_t kDefaultMickeysPer8X = 8;    // function 0Fh defaults
constexpr int16_t kDefaultMickeysPer8Y = 16;

// The driver's state, shared by every process of the machine.
struct MouseRegs {
  uint8_t mode = 0;                 // video mode the limits were set for
  bool mode_known = false;
  int16_t x = 0, y = 0;             // driver coordinates, inside the limits
  uint8_t buttons = 0;              // bit 0 left, bit 1 right, bit 2 middle
  int16_t cursor_level = -1;        // shown when 0 (function 01h raises, 02h lowers)
  uint16_t presses[kButtons] = {};
  uint16_t releases[kButtons] = {};
  int16_t press_x[kButtons] = {}, press_y[kButtons] = {};
  int16_t release_x[kButtons] = {}, release_y[kButtons] = {};
  int16_t min_x = 0, max_x = 639, min_y = 0, max_y = 199;
  int16_t mickeys_per_8_x = kDefaultMickeysPer8X;
  int16_t mickeys_per_8_y = kDefaultMickeysPer8Y;
  int32_t mickeys_x = 0, mickeys_y = 0;   // motion since the last function 0Bh
  bool changed = false;             // moved or a button changed since the last function 03h
  // A press and its release may come between two polls (a click of no length). The press
  // stays reported until the program has seen it: function 03h returned it, or function 05h
  // counted it for that button; its release waits meanwhile, and moves wait behind it.
  uint8_t unseen_presses = 0;       // button bits pressed and not yet seen
  uint8_t held_releases = 0;        // button bits whose release waits
  bool move_held = false;
  int16_t held_x = 0, held_y = 0;   // where the mouse went meanwhile (last move)
  uint16_t text_cursor_type = 0;    // function 0Ah, kept for the asking
  uint16_t text_screen_mask = 0xFFFF, text_cursor_mask = 0x7700;
};

// What the current video mode looks like to the driver.
struct ModeGeometry {
  int width = 640, height = 200;    // coordinate range
  int unit_x = 1, unit_y = 1;       // reported positions are multiples of these
  bool text = false;
};

ModeGeometry geometry_of_mode(Machine& m, uint8_t mode) {
  ModeGeometry g;
  DisplayCard card = displayed_card(m);
  // Hercules graphics: the program marks it in the mode byte (6 = page 0, 5 = page 1).
  if ((card == DisplayCard::hercules || card == DisplayCard::incolor) && (mode == 5 || mode == 6)) {
    g.width = 720;
    g.height = 348;
    return g;
  }
  switch (mode) {
    case 0x04: case 0x05: case 0x09: case 0x0D: case 0x13:  // 320-pixel modes: x counted twice
      g.unit_x = 2;
      return g;
    case 0x40: case 0x74:  // the AT&T and Toshiba 640x400 modes
      if (!is_cga_family(card)) break;
      g.height = 400;
      return g;
    case 0x06: case 0x0E:
      return g;
    case 0x0F: case 0x10:
      g.height = 350;
      return g;
    case 0x11: case 0x12:
    case 0x5F: case 0x62: case 0x5D: case 0x2E:  // the super-VGA 640x480x256 modes
      g.height = 480;
      return g;
    default:
      break;
  }
  // Text modes (and anything the driver does not know, as a real one treats it).
  g.text = true;
  g.unit_x = (mode == 0 || mode == 1) ? 16 : 8;
  g.unit_y = 8;
  int rows = 25;
  if (is_ega_vga_family(card)) {
    int value = m.read8(kBdaRowsMinusOne) + 1;
    if (value >= 25 && value <= 60) rows = value;
  }
  g.height = rows * 8;
  return g;
}

MouseRegs& regs_of(Machine& m) { return m.record<MouseRegs>("mouse"); }

void clamp_position(MouseRegs& r) {
  r.x = std::clamp(r.x, r.min_x, r.max_x);
  r.y = std::clamp(r.y, r.min_y, r.max_y);
}

void set_full_screen_limits(MouseRegs& r, const ModeGeometry& g) {
  r.min_x = 0;
  r.max_x = int16_t(g.width - 1);
  r.min_y = 0;
  r.max_y = int16_t(g.height - 1);
  clamp_position(r);
}

// A mode set since the driver last looked gives the new mode's whole screen as the limits.
ModeGeometry follow_mode(Machine& m, MouseRegs& r) {
  uint8_t mode = m.read8(kBdaVideoMode);
  ModeGeometry g = geometry_of_mode(m, mode);
  if (!r.mode_known || r.mode != mode) {
    r.mode = mode;
    r.mode_known = true;
    set_full_screen_limits(r, g);
  }
  return g;
}

uint16_t reported_x(const MouseRegs& r, const ModeGeometry& g) { return uint16_t(r.x - r.x % g.unit_x); }
uint16_t reported_y(const MouseRegs& r, const ModeGeometry& g) { return uint16_t(r.y - r.y % g.unit_y); }

void reset_driver(Machine& m, MouseRegs& r) {
  r.mode_known = false;
  ModeGeometry g = follow_mode(m, r);
  set_full_screen_limits(r, g);
  r.x = int16_t(g.width / 2);
  r.y = int16_t(g.height / 2);
  r.cursor_level = -1;
  // Releases that waited for an unseen press are given now (the buttons are up).
  r.buttons = uint8_t(r.buttons & ~r.held_releases);
  r.unseen_presses = r.held_releases = 0;
  r.move_held = false;
  for (int b = 0; b < kButtons; ++b) {
    r.presses[b] = r.releases[b] = 0;
    r.press_x[b] = r.press_y[b] = r.release_x[b] = r.release_y[b] = 0;
  }
  r.mickeys_per_8_x = kDefaultMickeysPer8X;
  r.mickeys_per_8_y = kDefaultMickeysPer8Y;
  r.mickeys_x = r.mickeys_y = 0;
  r.changed = true;
}

// Functions 05h and 06h: a count and the position of the last event of one button.
void report_button_events(Machine& m, MouseRegs& r, Regs& regs, uint16_t* counts, int16_t* xs, int16_t* ys) {
  unsigned button = regs.bx;
  regs.ax = r.buttons;
  if (button >= kButtons) {
    regs.bx = regs.cx = regs.dx = 0;
    return;
  }
  if (counts[button] == 0) {
    // An empty poll: a loop that asks only this is waiting for input.
    m.idle(IdleReason::input);
    regs.ax = r.buttons;
  }
  regs.bx = counts[button];
  regs.cx = uint16_t(xs[button]);
  regs.dx = uint16_t(ys[button]);
  counts[button] = 0;
}

void apply_move(Machine& m, MouseRegs& r, int x, int y) {
  follow_mode(m, r);
  int16_t nx = int16_t(std::clamp(x, int(r.min_x), int(r.max_x)));
  int16_t ny = int16_t(std::clamp(y, int(r.min_y), int(r.max_y)));
  if (nx == r.x && ny == r.y) return;
  r.mickeys_x += (nx - r.x) * r.mickeys_per_8_x / 8;
  r.mickeys_y += (ny - r.y) * r.mickeys_per_8_y / 8;
  r.x = nx;
  r.y = ny;
  r.changed = true;
  m.input_arrived();
}

void apply_button(Machine& m, MouseRegs& r, int b, bool down) {
  ModeGeometry g = follow_mode(m, r);
  uint8_t bit = uint8_t(1u << b);
  if (bool(r.buttons & bit) == down) return;
  r.buttons = uint8_t(down ? r.buttons | bit : r.buttons & ~bit);
  if (down) {
    if (r.presses[b] != 0xFFFF) ++r.presses[b];
    r.press_x[b] = int16_t(reported_x(r, g));
    r.press_y[b] = int16_t(reported_y(r, g));
    r.unseen_presses |= bit;
  } else {
    if (r.releases[b] != 0xFFFF) ++r.releases[b];
    r.release_x[b] = int16_t(reported_x(r, g));
    r.release_y[b] = int16_t(reported_y(r, g));
  }
  r.changed = true;
  m.input_arrived();
}

// The program has seen the presses of `buttons`: the releases that waited for that follow,
// then the moves that waited behind them.
void presses_seen(Machine& m, MouseRegs& r, uint8_t buttons) {
  r.unseen_presses = uint8_t(r.unseen_presses & ~buttons);
  uint8_t due = uint8_t(r.held_releases & ~r.unseen_presses);
  for (int b = 0; b < kButtons; ++b)
    if (due >> b & 1) {
      r.held_releases = uint8_t(r.held_releases & ~(1u << b));
      apply_button(m, r, b, false);
    }
  if (r.held_releases == 0 && r.move_held) {
    r.move_held = false;
    apply_move(m, r, r.held_x, r.held_y);
  }
}

void set_limits(int16_t a, int16_t b, int16_t& lo, int16_t& hi) {
  lo = std::min(a, b);
  hi = std::max(a, b);
}

void int33(Machine& m, MouseRegs& r, Regs& regs) {
  ModeGeometry g = follow_mode(m, r);
  switch (regs.ax) {
    case 0x00:  // reset and status
      reset_driver(m, r);
      regs.ax = kDriverPresent;
      regs.bx = kButtonCount;
      break;
    case 0x01:  // show cursor
      if (r.cursor_level < 0) ++r.cursor_level;
      break;
    case 0x02:  // hide cursor
      if (r.cursor_level > -32767) --r.cursor_level;
      break;
    case 0x03:  // position and buttons
      if (!r.changed) m.idle(IdleReason::input);
      g = follow_mode(m, r);
      regs.bx = r.buttons;
      regs.cx = reported_x(r, g);
      regs.dx = reported_y(r, g);
      r.changed = false;
      presses_seen(m, r, r.buttons);
      break;
    case 0x04:  // set position
      r.x = int16_t(regs.cx);
      r.y = int16_t(regs.dx);
      clamp_position(r);
      r.changed = true;
      break;
    case 0x05: {  // press counts
      unsigned button = regs.bx;
      report_button_events(m, r, regs, r.presses, r.press_x, r.press_y);
      if (button < kButtons) presses_seen(m, r, uint8_t(1u << button));
      break;
    }
    case 0x06:  // release counts
      report_button_events(m, r, regs, r.releases, r.release_x, r.release_y);
      break;
    case 0x07:  // horizontal limits
      set_limits(int16_t(regs.cx), int16_t(regs.dx), r.min_x, r.max_x);
      clamp_position(r);
      break;
    case 0x08:  // vertical limits
      set_limits(int16_t(regs.cx), int16_t(regs.dx), r.min_y, r.max_y);
      clamp_position(r);
      break;
    case 0x0A:  // text cursor
      r.text_cursor_type = regs.bx;
      r.text_screen_mask = regs.cx;
      r.text_cursor_mask = regs.dx;
      break;
    case 0x0B:  // motion counters
      regs.cx = uint16_t(int16_t(std::clamp(r.mickeys_x, -32768, 32767)));
      regs.dx = uint16_t(int16_t(std::clamp(r.mickeys_y, -32768, 32767)));
      r.mickeys_x = r.mickeys_y = 0;
      break;
    case 0x0F:  // mickey to pixel ratio
      if (regs.cx) r.mickeys_per_8_x = int16_t(regs.cx);
      if (regs.dx) r.mickeys_per_8_y = int16_t(regs.dx);
      break;
    default:
      break;
  }
}

}  // namespace

void install_mouse(Machine& m) {
  if (!m.profile().mouse) {
    if (m.fresh()) m.set_vector(kMouseVector, FarPtr{});
    return;
  }
  MouseRegs* r = &regs_of(m);
  FarPtr entry = m.register_platform_handler("mouse.int33", [&m, r](Regs& regs) { int33(m, *r, regs); });
  if (m.fresh()) {
    m.set_vector(kMouseVector, entry);
    reset_driver(m, *r);
    r->changed = false;
  }
}

void mouse_move_to(Machine& m, int x, int y) {
  if (!m.profile().mouse) return;
  MouseRegs& r = regs_of(m);
  if (r.held_releases) {
    // The pointer stays where the unseen press was until its release has been given.
    r.move_held = true;
    r.held_x = int16_t(std::clamp(x, -32768, 32767));
    r.held_y = int16_t(std::clamp(y, -32768, 32767));
    return;
  }
  apply_move(m, r, x, y);
}

void mouse_move_fraction(Machine& m, double fx, double fy) {
  if (!m.profile().mouse) return;
  MouseRegs& r = regs_of(m);
  ModeGeometry g = follow_mode(m, r);
  fx = std::isfinite(fx) ? std::clamp(fx, 0.0, 1.0) : 0.0;
  fy = std::isfinite(fy) ? std::clamp(fy, 0.0, 1.0) : 0.0;
  mouse_move_to(m, int(fx * (g.width - 1) + 0.5), int(fy * (g.height - 1) + 0.5));
}

void mouse_button(Machine& m, MouseButton button, bool down) {
  if (!m.profile().mouse) return;
  MouseRegs& r = regs_of(m);
  int b = int(button);
  if (b >= kButtons) return;
  uint8_t bit = uint8_t(1u << b);
  if (!down && (r.unseen_presses & bit)) {
    r.held_releases |= bit;  // given once the program has seen the press
    return;
  }
  if (down && (r.held_releases & bit)) presses_seen(m, r, bit);  // pressed again: the last click ends here
  apply_button(m, r, b, down);
}

bool mouse_cursor(Machine& m, MouseCursor& cursor) {
  if (!m.profile().mouse) return false;
  MouseRegs& r = regs_of(m);
  ModeGeometry g = geometry_of_mode(m, m.read8(kBdaVideoMode));
  cursor.visible = r.cursor_level >= 0;
  cursor.text_mode = g.text;
  cursor.x = std::clamp(int(r.x), 0, g.width - 1);
  cursor.y = std::clamp(int(r.y), 0, g.height - 1);
  cursor.screen_width = g.width;
  cursor.screen_height = g.height;
  cursor.cell_width = g.text ? g.unit_x : 8;
  cursor.cell_height = 8;
  return true;
}

}  // namespace pc
