// Script files: lines of options and file names read where "@name" stands, each file name
// ending one item; errors are reported with the line and a caret, six at most.
#pragma once
#include <cstdint>

namespace crt {
struct Stream;
}

namespace play {

inline constexpr int kScriptTokenChars = 80;
inline constexpr int kMaxScriptDepth = 15;   // scripts open at once
inline constexpr int kMaxScriptErrors = 6;

// The reading state of one open script.
struct ScriptToken {
  uint16_t kind = 0;        // 0 a word, 1-10 an option code, 11 a number
  uint16_t value = 0;       // the number's value
  uint16_t line = 0;        // counted from 0
  int32_t line_start = 0;   // file position of the line's first character
  int32_t token_start = 0;  // where the search for the token began
  char text[kScriptTokenChars + 1] = {};
  const char* script_name = nullptr;  // as it was given
  crt::Stream* stream = nullptr;
};

struct ScriptState {
  uint16_t errors = 0;      // reported in the whole run
  uint16_t depth = 0;       // scripts open
};

enum class TokenRead : uint8_t {
  none,      // end of the file, or of the line when line ends are not allowed
  token,     // a token is in the record
  too_long,  // "string too long" was reported and the line ended
};

TokenRead read_script_token(crt::Stream* stream, ScriptToken& token, bool line_end_allowed);
// Reads the script and adds its items; ends the run when it cannot be opened, when it is
// nested too deep, or after it when any script error was reported.
void read_script(const char* name);
void report_script_error(ScriptToken& token, const char* message, const char* detail);

}  // namespace play
