/*
 * Looks up option words in a table, parses their numbers and prints the table as usage text. The
 * search and the listing both walk the rows until code 0, so a table without that last row would
 * be read past its end. Only letter case is folded, and nothing is kept between calls.
 */
#include "player/options.h"

#include "platform/runtime/crt/crt.h"

namespace play {

const OptionEntry option_table[] = {
    {"sequence", "s", kOptionSequence, "[count]", "# of times to play whole sequence of items"},
    {"loop", "l", kOptionLoop, "[count]  ", "# of times to loop animation"},
    {"rate", "r", kOptionRate, "<nframes>", "# of frames per second"},
    {"time", "t", kOptionTime, "<seconds>", "maximum viewing time"},
    {"wait", "w", kOptionWait, "         ", "wait for key or mouse press"},
    {"preload", "p", kOptionPreload, "         ", "preload next item"},
    {"deftime", "dt", kOptionDeftime, "<seconds>", "override the default time for pictures"},
    {"defrate", "dr", kOptionDefrate, "<nframes>", "override the default rate for anims"},
    {"cycleOff", "co", kOptionCycleOff, "         ", "turn off color cycling for next item"},
    {"noBlank", "nb", kOptionNoBlank, "         ", "don't blank palette when loading item"},
    {"", "", kNoOption, "", ""},
};

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool same_word(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (folded(*a) != folded(*b)) return false;
  // The loop stops when either word ends, so they match only if both have ended: "l" is not
  // "loop".
  return *a == *b;
}

uint16_t find_option(const char* word, const OptionEntry* table) {
  // A lone "-" becomes the empty word and finds nothing, as the ending row is never compared.
  if (word[0] == '-') ++word;
  for (const OptionEntry* row = table; row->code != kNoOption; ++row)
    if (same_word(word, row->keyword) || same_word(word, row->alias)) return row->code;
  return kNoOption;
}

bool parse_number(const char* text, uint16_t& value) {
  uint16_t v = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    // The cast drops the higher bits, so 65537 gives 1.
    v = uint16_t(v * 10 + (*c - '0'));
  }
  // Written only on success; after a false result the caller's value is unchanged.
  value = v;
  return true;
}

void print_option_table(const OptionEntry* table) {
  crt::Stream* err = crt::standard_error();
  for (const OptionEntry* row = table; row->code != kNoOption; ++row) {
    crt::fprintf(err, "   -%s %s \t", row->keyword, row->argument);
    crt::fprintf(err, " (-%s) ", row->alias);
    crt::fprintf(err, "%s\n", row->description);
  }
}

}  // namespace play
