// The program entry: the machine prepared, the command line turned into the play list,
// the passes over it and the end of the run.
#pragma once
#include <cstdint>

namespace play {

[[noreturn]] void run_player(int argc, char** argv);
// The words after the program name, into the play list: options, file names and "@" scripts.
void read_arguments(int argc, char** argv);
// shutdown_display, "*** first second" on standard error, status 0.
[[noreturn]] void fail_missing(const char* first, const char* second);

}  // namespace play
