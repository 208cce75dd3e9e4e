// The input script of a run (VPC_SCRIPT): one action a line, each at a virtual time.
//
//   <seconds> | +<seconds>   then one of
//   key NAME | type "text" | mouse X Y | down BUTTON | up BUTTON | click X Y [BUTTON]
//   shot FILE.png | text FILE.txt | quit
//   end shot FILE.png | end text FILE.txt      (as the machine ends, whatever ends it)
//
// `#` starts a comment outside quotes. `+seconds` counts from the previous line's time; an
// absolute time may not lie before the previous line's. `type` presses the characters one
// after another, kTypeGapMs apart, from the line's time; in its text \" is a quote and \\ a
// backslash, and non-ASCII characters are typed as their code page 437 bytes. `click` moves,
// presses and, kClickHoldMs later, releases (left unless a button is named). Output names
// are relative to the shots folder and may not leave it, and are opened beneath it without
// following a symbolic link. The script file itself must be a regular file of at most
// kScriptMaxBytes.
//
// The first process of the machine parses the script into a shared record, so a program
// started by DOS exec goes on with the same script. Headless, the script is all the input
// there is: once it is used up (or when there is none) a program that only waits for input
// ends the run with status 124. In a window the user can go on after the script's end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine/machine.h"

namespace pc {

inline constexpr uint32_t kTypeGapMs = 8;
inline constexpr uint32_t kClickHoldMs = 100;
inline constexpr uint32_t kScriptMaxEvents = 16384;
inline constexpr uint32_t kScriptPoolBytes = 65536;
inline constexpr uint32_t kScriptMaxEndActions = 16;
inline constexpr uint32_t kScriptMaxBytes = 4u << 20;

enum class ScriptAction : uint8_t { key, type_char, mouse, down, up, shot, text, quit };

struct ScriptEvent {
  uint64_t time_clocks = 0;
  uint32_t text = 0;          // offset of a NUL-terminated string in the pool (key, shot, text)
  int16_t x = 0, y = 0;       // mouse
  uint16_t line = 0;          // where it came from, for messages
  ScriptAction action = ScriptAction::quit;
  uint8_t button = 0;         // MouseButton for down/up
  uint8_t code = 0;           // the character of type_char (code page 437)
};

struct ScriptRecord {
  bool loaded = false;        // a script was given and parsed
  uint32_t count = 0;
  uint32_t next = 0;          // the next event to fire
  uint32_t pool_used = 0;
  ScriptEvent events[kScriptMaxEvents] = {};
  uint32_t end_count = 0;     // the "end" lines, in script order
  bool end_done = false;      // they have been carried out
  ScriptEvent end_events[kScriptMaxEndActions] = {};
  char pool[kScriptPoolBytes] = {};
};

// Parses a whole script into `out` (events in time order). On failure returns false with a
// message that names the line ("line 3: ...").
bool parse_script(std::string_view text, ScriptRecord& out, std::string& error);
inline const char* script_string(const ScriptRecord& r, const ScriptEvent& e) { return r.pool + e.text; }

// Loads VPC_SCRIPT in the first process (a bad script ends the machine with status 125) and
// installs the device that plays it, and the end actions, in every process.
void install_script(Machine& m);
// Reads a script file: a regular file (not a device or a FIFO) of at most kScriptMaxBytes.
bool read_script_file(const char* path, std::string& text, std::string& error);

}  // namespace pc
