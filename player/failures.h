// The end of the run: shutdown_display, which puts the machine back as it was at start,
// and the failure exits, each printing one message through DOS after it and ending with
// status 0; the usage text.
#pragma once
#include <cstdint>

#include "player/iff_reader.h"
#include "player/play_list.h"

namespace play {

inline constexpr char kBanner[] = "VORKAL NEWS #04 animation player";

// What a failure exit prints, copied out of the play list before shutdown_display frees it.
struct FailureState {
  char argument[136] = {};
  // Directory text, name and extension in one piece, so that a "$" in it ends the whole path.
  char path[kItemTextBytes + kItemFileBytes] = {};
};

// Messages of the IFF results 0 to -9, indexed by the negated code.
extern const char* const iff_messages[10];

void shutdown_display();

// "text" + argument (when given) + LF.
[[noreturn]] void fail_with_text(const char* text, const char* argument);
// text + ' "' + the path of current_item + '"' + LF.
[[noreturn]] void fail_with_file(const char* text);
[[noreturn]] void report_program_bug(const char* code);
// The message of the IFF picture loader's kept result, in the file form.
[[noreturn]] void fail_iff_error(IffResult code);
[[noreturn]] void print_usage();

[[noreturn]] void fail_no_vga();
[[noreturn]] void fail_out_of_memory();
[[noreturn]] void fail_invalid_path(const char* file_spec);
[[noreturn]] void fail_animbrush();
[[noreturn]] void fail_cant_open_script(const char* name);
[[noreturn]] void fail_cant_connect(const char* directory);
[[noreturn]] void fail_cant_find_file();
[[noreturn]] void fail_unrecognized_delta();
[[noreturn]] void fail_disk_error();
[[noreturn]] void fail_invalid_anim();
[[noreturn]] void fail_iff_anim();
// A PCX picture the loader could not show.
[[noreturn]] void fail_pcx_picture();

// The banner line on standard error.
void print_banner();

}  // namespace play
