/*
 * Ends a run of the player: a failure or the usage request puts the machine back, prints its text
 * and exits with status 0. Two routines do the work for failures, one taking a text with an
 * optional argument, the other adding the current item's path; the short functions at the end only
 * choose a text and a form. Both copy what they print into the shared FailureState first, because
 * shutdown_display frees the play list, and print afterwards, because restoring the video mode
 * clears the screen.
 */
#include "player/failures.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime/crt/crt.h"
#include "player/anm_reader.h"
#include "player/cycling.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/options.h"
#include "player/pcx_picture.h"
#include "player/player_data.h"

namespace play {

// The position is the negated code, so -7 gives "Bad IFF Form"; the range check in fail_iff_error
// must match the table's size.
const char* const iff_messages[10] = {
    "",
    "",
    "",
    "DOS I/O error while reading",
    "Not an IFF file",
    "No such file",
    "Internal error while reading",
    "Bad IFF Form",
    "Short IFF chunk",
    "Mangled IFF file",
};

namespace {

void copy_text(char* to, size_t room, const char* from) {
  size_t length = std::strlen(from);
  // Room must be at least 1. A 200-character argument for the 136-byte buffer keeps 135 characters
  // and the terminator.
  if (length >= room) length = room - 1;
  std::memmove(to, from, length);
  to[length] = 0;
}

}  // namespace

void shutdown_display() {
  PlayerData& data = player_data();
  // Clock and cycling work from the timer interrupt, so they stop before the video state and the
  // items go.
  stop_frame_clock();
  stop_cycling();
  // Once only: a second shutdown (a script error, then a failure) would set the mode again
  // and wipe the reports already on the screen.
  if (!data.display.video_restored) {
    restore_video_state();
    data.display.video_restored = 1;
  }
  if (data.play_list.start_directory[0]) change_to_dir(data.play_list.start_directory);
  free_items();
}

void fail_with_text(const char* text, const char* argument) {
  // The argument may be an item's text, which the shutdown frees: print a copy.
  FailureState& failure = player_data().failure;
  const bool has_argument = argument != nullptr;
  if (has_argument) copy_text(failure.argument, sizeof failure.argument, argument);
  shutdown_display();
  console_print(text);
  if (has_argument) console_print(failure.argument);
  console_print("\n");
  crt::exit(0);
}

void fail_with_file(const char* text) {
  FailureState& failure = player_data().failure;
  const ItemRecord& item = current_item();
  const char* extension = item_extension(item);
  // The dot is added only before a non-empty extension: "name." prints as c:\name, without a
  // trailing dot.
  std::snprintf(failure.path, sizeof failure.path, "%s%s%s%s", item.text, item_name(item), *extension ? "." : "",
                extension);
  shutdown_display();
  console_print(text);
  console_print(" \"");
  console_print(failure.path);
  console_print("\"\n");
  crt::exit(0);
}

void report_program_bug(const char* code) { fail_with_text("Program Bug: ", code); }

void fail_iff_error(IffResult code) {
  // Outside 0 to -9 the negated code would index past either end of the table.
  const bool known = code <= 0 && code >= -9;
  fail_with_file(known ? iff_messages[-code] : "");
}

void print_banner() { crt::fprintf(crt::standard_error(), "%s\n", kBanner); }

void print_usage() {
  shutdown_display();
  crt::Stream* err = crt::standard_error();
  print_banner();
  crt::fputs("Usage: play {[options]* [@]filename[.ext]}+\nwhere the accepted options are:\n\n", err);
  print_option_table(option_table);
  crt::fputs("\nAny item in [] can be omitted. The alias for each option keyword\n"
             "is listed in () prior to its description.",
             err);
  crt::exit(0);
}

void fail_no_vga() { fail_with_text("Anim player requires VGA or MCGA color graphics", nullptr); }
void fail_out_of_memory() { fail_with_text("Out of Memory", nullptr); }
void fail_invalid_path(const char* file_spec) { fail_with_text("invalid path: ", file_spec); }
void fail_animbrush() { fail_with_text("Player doesn't support Animbrush format.", nullptr); }
void fail_cant_open_script(const char* name) { fail_with_text("can't open script: ", name); }
void fail_cant_connect(const char* directory) { fail_with_text("Can't connect to directory: ", directory); }
// The exits in file form read current_item, so an item must be current when they are called.
void fail_cant_find_file() { fail_with_file("Can't find file"); }
void fail_unrecognized_delta() { fail_with_file("Unrecognized delta type in file"); }
void fail_disk_error() { fail_with_file("Disk error while reading file"); }
void fail_invalid_anim() { fail_with_file("Invalid anim file"); }
void fail_iff_anim() { fail_with_file("can't read iff anim format"); }
void fail_pcx_picture() { fail_with_file(kPcxFailureText); }

}  // namespace play
