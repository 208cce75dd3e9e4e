// The run-time error report of the magazine programs' run time:
//   "Runtime error N at PLACE." or "Runtime error N at PLACE: TEXT."
// then CR LF, written to DOS standard output (so it shows on the text screen), and the
// program ends with exit status N (DOS passes on the low byte).
#pragma once

namespace pc::runtime {

// Error numbers of the run time that have names.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kHeapOverflow = 203;

// The report line without the line end (for tests and for the report itself).
void format_runtime_error(char* out, unsigned out_size, int number, const char* place, const char* text);

[[noreturn]] void runtime_error(int number, const char* place, const char* text = nullptr);

}  // namespace pc::runtime
