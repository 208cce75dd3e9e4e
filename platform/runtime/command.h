// The command start of the run time: runs the DOS command interpreter named by COMSPEC
// ("\COMMAND.COM" when COMSPEC is not set) with the tail "/C <text>" and waits for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::runtime {

// Longest command text passed on; longer texts are cut.
inline constexpr size_t kMaxCommandText = 124;

// The interpreter's DOS name: COMSPEC from this program's environment, or "\COMMAND.COM".
std::string command_interpreter();
// The command tail bytes: count byte, "/C ", the text, CR.
std::string command_tail(std::string_view text);

// Starts the interpreter through INT 21h AX=4B00h and returns when it has ended; its exit
// status is not looked at. When DOS cannot start it: error 8 ends the program with the
// run-time error report "Out of memory", any other error with "Illegal function call",
// both reported at `place`.
void run_command(std::string_view text, const char* place = "run_command");

}  // namespace pc::runtime
