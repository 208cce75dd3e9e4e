/*
 * Turns the command line into a play list closed by a sentinel and plays it pass after pass, until
 * the passes are used up or escape is requested. run_player sets up the player data, drive, video
 * mode and buffers first, because read_arguments writes into the list as it walks the words.
 * Values meant for one item collect in a Pending until a file name or script ends the group;
 * list-wide values go straight into the play list.
 */
#include "player/command_line.h"

#include "platform/runtime/crt/crt.h"
#include "player/cycling.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/keys_mouse.h"
#include "player/options.h"
#include "player/play_control.h"
#include "player/play_list.h"
#include "player/player_data.h"
#include "player/script.h"

namespace play {

namespace {

// The words of the command line after the program name.
struct Arguments {
  int count = 0;
  char** words = nullptr;
  int next = 1;

  bool left() const { return next < count; }
};

// The values the next item named receives.
struct Pending {
  int16_t loop = 0;
  uint16_t rate = 0;
  int16_t time = 0;
  uint8_t flags = kPendingFlagsAtStart;
};

// True when the next word was a number and has been consumed; without one, a missing-text
// ends the run and no missing-text leaves the word where it is.
bool take_number_arg(Arguments& args, uint16_t& value, const char* missing) {
  if (args.left() && parse_number(args.words[args.next], value)) {
    ++args.next;
    return true;
  }
  if (missing) fail_missing("missing", missing);
  return false;
}

// Cycling stops first because a timer hook it installed must not outlive the program.
[[noreturn]] void end_of_run() {
  stop_cycling();
  shutdown_display();
  print_banner();
  crt::exit(0);
}

}  // namespace

void read_arguments(int argc, char** argv) {
  Arguments args{argc, argv};
  PlayListState& list = player_data().play_list;
  Pending pending;
  uint16_t value = 0;
  while (args.left()) {
    const char* word = args.words[args.next++];
    switch (find_option(word, option_table)) {
      case kOptionSequence:
        // Without a number the count is -1, which run_player does not count down, so the passes
        // repeat until escape.
        list.sequence_count = take_number_arg(args, value, nullptr) ? int16_t(value) : int16_t(-1);
        break;
      case kOptionLoop:
        if (!args.left()) fail_missing("missing", "count value or filename");
        // "loop demo.anm" gives -1 and leaves demo.anm to be read as the item's name on the next
        // turn.
        pending.loop = take_number_arg(args, value, nullptr) ? int16_t(value) : int16_t(-1);
        break;
      case kOptionRate:
        take_number_arg(args, pending.rate, "rate value");
        break;
      case kOptionTime:
        take_number_arg(args, value, "time value");
        pending.time = int16_t(value);
        break;
      case kOptionWait:
        // Goes to the item already named, not the next one; ahead of the first name it lands on
        // the sentinel, whose flag run_player tests.
        current_item().flags |= kItemWait;
        break;
      case kOptionDeftime:
        take_number_arg(args, value, "time value");
        list.default_time = int16_t(value);
        break;
      case kOptionDefrate:
        take_number_arg(args, list.default_rate, "rate value");
        break;
      case kOptionCycleOff:
      case kOptionNoBlank:
        // Clears every pending flag, so a preload given before this word is lost while one given
        // after it stays.
        pending.flags = 0;
        break;
      case kOptionPreload:
        pending.flags |= kItemPreload;
        break;
      default:
        if (word[0] == '@')
          read_script(word + 1);
        else
          add_item(word, pending.loop, pending.rate, pending.time, pending.flags);
        // "rate 10 a.anm b.anm" gives 10 to a.anm and 0 to b.anm.
        pending = Pending{};
        break;
    }
  }
}

void fail_missing(const char* first, const char* second) {
  shutdown_display();
  crt::fprintf(crt::standard_error(), "*** %s %s\n", first, second ? second : "");
  crt::exit(0);
}

void run_player(int argc, char** argv) {
  init_player_data();
  PlayerData& data = player_data();
  PlayListState& list = data.play_list;

  list.has_mouse = reset_mouse() != 0;
  make_list_empty();
  save_video_state();
  get_current_dir(list.start_directory);
  // Drives count from 0 for 'a', so 'c' becomes 2; the letter is written back because the mapping
  // may return a different drive.
  const uint8_t drive = map_single_floppy(uint8_t(list.start_directory[0] - 'a'));
  list.start_directory[0] = char('a' + drive);
  select_drive(drive);
  if (argc < 2) print_usage();
  crt::ignore_break();
  install_critical_error_handler();
  detect_vga_mcga();
  if (!(data.display.display_flags & kDisplayUsable)) fail_no_vga();
  set_mode_13h();
  init_buffers();

  read_arguments(argc, argv);

  if (head_ref() == sentinel_ref()) fail_missing("missing", "filename");
  if (list.sentinel.flags & kItemWait) {
    poll_user_input(true);
    if (data.control.escape_requested) end_of_run();
    // Unless there is exactly one pass, the last item waits too, so the pause comes back between
    // passes.
    if (list.sequence_count != 1) item_at(tail_ref()).flags |= kItemWait;
  }
  list.current_item = sentinel_ref();

  while (list.sequence_count != 0) {
    uint16_t item = head_ref();
    while (item != sentinel_ref()) {
      play_item(item);
      if (data.control.escape_requested) end_of_run();
      // Chosen only after play_item returns, since a jump takes its target from current_item; a
      // target equal to the sentinel ends the pass.
      item = data.control.jump_requested ? list.current_item : item_at(item).next;
    }
    if (list.sequence_count > 0) --list.sequence_count;
  }
  end_of_run();
}

}  // namespace play
