// Playing one item of the list and turning keys and mouse buttons into actions; the
// viewing time in BIOS ticks.
#pragma once
#include <cstdint>

#include "player/cycling.h"
#include "player/keys_mouse.h"
#include "player/picture_request.h"

namespace play {

// Input codes.
inline constexpr uint16_t kKeyEscape = 0x001B;
inline constexpr uint16_t kKeySpace = 0x0020;
inline constexpr uint16_t kKeyHome = 0x4700;
inline constexpr uint16_t kKeyUp = 0x4800;
inline constexpr uint16_t kKeyLeft = 0x4B00;
inline constexpr uint16_t kKeyRight = 0x4D00;
inline constexpr uint16_t kKeyCtrlHome = 0x7700;

// The whole BIOS tick count is kept, so that a time of up to an hour ends once it has
// passed, however far apart the polls fall.
struct ViewDeadline {
  uint8_t enabled = 0;
  uint32_t start = 0;     // the BIOS tick count when set
  uint16_t ticks = 0;     // the time, at most 65535 ticks
};

struct ControlState {
  ViewDeadline view;
  uint8_t escape_requested = 0;  // never cleared once set
  uint8_t jump_requested = 0;    // current_item changed, or a replay; cleared by every poll
  uint8_t item_cycling = 0;      // ItemFlags bit 0 of the item being played
  uint8_t item_blank = 0;        // ItemFlags bit 2
  // What a picture item asks of its loader, and the table its colour ranges go to.
  PictureRequest picture_request;
  CycleRange picture_ranges[kCycleRanges];
};

// The BIOS tick count since midnight.
uint32_t read_bios_ticks();
// The deadline `hundredths` of a second from now, in ticks, at most 65535 ticks away.
void set_deadline(uint32_t hundredths);
// Times are read as unsigned seconds; 0 is no limit.
void start_view_timer(uint16_t seconds);
bool view_time_expired();
uint16_t buttons_to_key(ButtonPresses presses);
// Reads one key or button press and acts on it: its code, 0 when none (or after a pause
// ended), -1 when none and the viewing time is over. With `wait`, waits for one first.
int16_t poll_user_input(bool wait);
void play_item(uint16_t item);
void play_anm_item(uint16_t item);
void show_picture_item(uint16_t item);
// The size hook of the picture loaders: a picture smaller than the screen stands on the
// request's transparent colour. Always 0 (go on).
uint8_t fill_if_smaller(PictureRequest& request, const PictureSize& size);

}  // namespace play
