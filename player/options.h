// The option table that the command line and the script files share.
#pragma once
#include <cstdint>

namespace play {

enum OptionCode : uint16_t {
  kNoOption = 0,
  kOptionSequence = 1,
  kOptionLoop = 2,
  kOptionRate = 3,
  kOptionTime = 4,
  kOptionWait = 5,
  kOptionDeftime = 6,
  kOptionDefrate = 7,
  kOptionCycleOff = 8,
  kOptionNoBlank = 9,
  kOptionPreload = 10,
  kScriptNumber = 11,  // a script token that is a number; not in the table
};

struct OptionEntry {
  const char* keyword;
  const char* alias;
  uint16_t code;        // 0 ends the table
  const char* argument; // shown after the keyword in the usage listing
  const char* description;
};

// The rows in search and listing order, ended by a row of code 0.
extern const OptionEntry option_table[];

// True when the texts are equal with the letters A-Z and a-z compared without regard to
// case (no other character is folded).
bool same_word(const char* a, const char* b);
// The code of the row whose keyword or alias the word is (one leading "-" skipped, letters
// compared without regard to case), 0 when none.
uint16_t find_option(const char* word, const OptionEntry* table);
// True when the text is digits only (the empty text too, as 0); the value wraps at 16 bits.
bool parse_number(const char* text, uint16_t& value);
// The usage lines of all rows, to standard error.
void print_option_table(const OptionEntry* table);

}  // namespace play
