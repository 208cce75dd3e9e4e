#include "player/play_control.h"

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/iff_picture.h"
#include "player/memory.h"
#include "player/pcx_picture.h"
#include "player/play_list.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr uint32_t kMaxDeadlineTicks = 0xFFFF;
constexpr uint32_t kTicksPerDay = 0x1800B0;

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

uint32_t read_bios_ticks() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x1A, r);
  return uint32_t(r.cx) << 16 | r.dx;
}

void set_deadline(uint32_t hundredths) {
  ViewDeadline& view = control().view;
  // n seconds are n * 100 * 9 div 50 = 18 n ticks; longer than an hour is an hour.
  uint32_t ticks = hundredths * 9 / 50;
  if (ticks > kMaxDeadlineTicks) ticks = kMaxDeadlineTicks;
  view.start = read_bios_ticks();
  view.ticks = uint16_t(ticks);
}

void start_view_timer(uint16_t seconds) {
  control().view.enabled = seconds != 0;
  set_deadline(uint32_t(seconds) * 100);
}

bool view_time_expired() {
  const ViewDeadline& view = control().view;
  if (!view.enabled) return false;
  const uint32_t now = read_bios_ticks();
  // The count starts again from 0 at midnight.
  const uint32_t elapsed = now >= view.start ? now - view.start : now + kTicksPerDay - view.start;
  return elapsed >= view.ticks;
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

uint8_t fill_if_smaller(PictureRequest& request, const PictureSize& size) {
  const DisplayState& display = player_data().display;
  if (size.width < display.screen_size.width || size.height < display.screen_size.height)
    far_fill(display.offscreen_bitmap.frame_segments[0], 0, display.screen_size.frame_bytes,
             request.transparent_colour);
  return 0;
}

void show_picture_item(uint16_t ref) {
  const ItemRecord& item = item_at(ref);
  ControlState& c = control();
  DisplayState& display = player_data().display;
  char path[kItemFileBytes];
  item_file_name(item, path);
  const int handle = open_file(path, kOpenRead);
  if (handle < 0) fail_cant_find_file();

  PictureRequest& request = c.picture_request;
  request = PictureRequest{};
  request.flags = kRequestColours;
  request.bitmap = near_ref(&display.offscreen_bitmap, sizeof display.offscreen_bitmap);
  request.transparent_colour = kDefaultFillColour;
  clear_cycle_ranges(c.picture_ranges);
  request.cycle_ranges = near_ref(c.picture_ranges, sizeof c.picture_ranges);
  request.cycle_capacity = kCycleRanges;

  // The last page block goes back to DOS around the load, so that the loader finds memory
  // for its read buffer.
  DosBlocks& blocks = display.blocks;
  const bool block_given_back = blocks.count > 2;
  if (block_given_back) {
    --blocks.count;
    blocks.segments[blocks.count] = free_block(blocks.segments[blocks.count]);
  }
  const bool pcx = item.type == kTypePcx;
  const int result = pcx ? load_pcx_picture(handle, request, display.working_palette, fill_if_smaller)
                         : load_iff_picture(handle, request, display.working_palette, fill_if_smaller);
  if (take_critical_error() != 0) fail_disk_error();
  if (block_given_back) {
    // When DOS has none to give, the animations that follow have one block fewer.
    if (const uint16_t segment = alloc_block(kBlockBytes)) blocks.segments[blocks.count++] = segment;
  }
  if (result != 0) {
    if (pcx && result == kPcxReadFailed) fail_disk_error();
    if (pcx) fail_pcx_picture();
    fail_iff_error(take_iff_result());
  }
  // An animation that cycled leaves its cycling marked as running (its clock's hook is gone
  // already), which would keep this picture's ranges from starting: end it first, as an
  // animation's start does.
  stop_cycling();
  install_cycle_ranges(c.picture_ranges);
  if (c.item_blank) write_dac_palette(display.black_palette);
  show_offscreen_buffer(blocks.segments[0]);
  write_dac_palette(display.working_palette);
  if (cycling_wanted()) start_cycling_with_hook();
  // A replay, or a jump that lands on this item again, shows it with a fresh viewing time.
  do {
    start_view_timer(uint16_t(item.time));
    while (poll_user_input(false) == 0) {
    }
  } while (c.jump_requested && player_data().play_list.current_item == ref);
  close_file(handle);
  stop_cycling();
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
