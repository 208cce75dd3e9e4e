#include "player/play_control.h"

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/play_list.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr uint32_t kMaxDeadlineTicks = 0xFFFF;

ControlState& control() { return player_data().control; }

uint16_t previous_item(uint16_t item) {
  return item == head_ref() ? tail_ref() : item_at(item).previous;
}
uint16_t next_item(uint16_t item) { return item == tail_ref() ? head_ref() : item_at(item).next; }

void jump_to(uint16_t item) {
  player_data().play_list.current_item = item;
  control().jump_requested = 1;
}

}  // namespace

uint16_t read_bios_ticks() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x1A, r);
  return r.dx;
}

void set_deadline(uint32_t hundredths) {
  ViewDeadline& view = control().view;
  // n seconds are n * 100 * 9 div 50 = 18 n ticks; longer than an hour is an hour.
  uint32_t ticks = hundredths * 9 / 50;
  if (ticks > kMaxDeadlineTicks) ticks = kMaxDeadlineTicks;
  view.start = read_bios_ticks();
  view.deadline = uint16_t(view.start + ticks);
}

void start_view_timer(uint16_t seconds) {
  control().view.enabled = seconds != 0;
  set_deadline(uint32_t(seconds) * 100);
}

bool view_time_expired() {
  ViewDeadline& view = control().view;
  if (!view.enabled) return false;
  const uint16_t now = read_bios_ticks();
  bool expired;
  if (view.deadline >= view.start)
    expired = now >= view.deadline || now < view.start;  // the count may have wrapped since
  else
    expired = view.deadline <= now && now < view.start;  // the deadline itself wrapped
  if (expired && now != view.deadline) view.deadline = now;
  return expired;
}

uint16_t buttons_to_key(ButtonPresses presses) {
  if (presses & kLeftPressed) return kKeyLeft;
  if (presses & kRightPressed) return kKeyRight;
  return 0;
}

int16_t poll_user_input(bool wait) {
  ControlState& c = control();
  const PlayListState& list = player_data().play_list;
  c.jump_requested = 0;
  const bool expired = wait ? false : view_time_expired();
  const bool paused = !wait;  // a SPACE now pauses; the next input ends the pause
  for (;;) {
    bool presses_taken = false;
    ButtonPresses presses = 0;
    if (wait) {
      if (list.has_mouse) {
        for (;;) {
          presses = read_button_presses();
          if (presses) {
            presses_taken = true;
            break;
          }
          if (key_ready()) break;
        }
      } else {
        while (!key_ready()) {
        }
      }
    }
    // A waiting key goes before button presses, which stay counted by the driver.
    uint16_t code = 0;
    if (!presses_taken && key_ready()) {
      code = read_key_code();
    } else if (list.has_mouse) {
      if (!presses_taken) presses = read_button_presses();
      code = buttons_to_key(presses);
    }
    if (code == 0) return expired ? -1 : 0;

    const uint16_t item = list.current_item;
    switch (code) {
      case kKeyEscape:
        c.escape_requested = 1;
        break;
      case kKeySpace:
        if (!wait) {
          // Pause: the item stays as it is until the next input (a picture's cycling hook
          // stays in place).
          stop_frame_clock();
          wait = true;
          continue;
        }
        if (item_at(item).type != kTypeAnm) {
          jump_to(next_item(item));
          break;
        }
        // The second SPACE of a pause goes on with the animation where it stopped.
        if (paused) start_frame_clock();
        return 0;
      case kKeyHome:
        c.jump_requested = 1;
        break;
      case kKeyUp:
      case kKeyLeft:
        jump_to(previous_item(item));
        break;
      case kKeyCtrlHome:
        jump_to(head_ref());
        break;
      default:
        jump_to(next_item(item));
        break;
    }
    return int16_t(code);
  }
}

void show_picture_item(uint16_t) {
  // Pictures come with their loaders; until then a picture item is entered and left.
  control().jump_requested = 0;
}

void play_anm_item(uint16_t ref) {
  const ItemRecord& item = item_at(ref);
  AnmState& anm = player_data().anm;
  anm.preload = item.flags & kItemPreload;
  if (open_anm() == 1) fail_cant_find_file();
  if (item.rate != 0) set_anm_rate(item.rate);
  // A replay, or a jump that lands on this item again, starts it afresh.
  do {
    start_view_timer(uint16_t(item.time));
    play_anm(item.loop);
  } while (control().jump_requested && player_data().play_list.current_item == ref);
  close_file(anm.anm_handle);
}

void play_item(uint16_t ref) {
  ItemRecord& item = item_at(ref);
  ControlState& c = control();
  c.item_cycling = item.flags & kItemCycling;
  c.item_blank = item.flags & kItemBlank;
  player_data().play_list.current_item = ref;
  if (!change_to_dir(item.text)) fail_cant_connect(item.text);
  if (item.type == kTypeAnm)
    play_anm_item(ref);
  else
    show_picture_item(ref);
  // Also after ESC during the item: the run then ends after one more key or button.
  if ((item.flags & kItemWait) && !c.jump_requested) poll_user_input(true);
}

}  // namespace play
