#include "player/script.h"

#include <cstring>

#include "platform/runtime/crt/crt.h"
#include "player/dos_services.h"
#include "player/failures.h"
#include "player/options.h"
#include "player/play_list.h"
#include "player/player_data.h"

namespace play {

namespace {

constexpr int kLineEnd = '\n';

bool token_char(int c) { return c >= 0x21 && c <= 0x7E; }
// The separators that the next read must see again.
bool put_back_separator(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

ScriptState& scripts() { return player_data().script; }

// One character of the script. A critical error answered during the read is taken at once:
// left pending it would make the next, innocent open fail.
int script_char(const ScriptToken& token) {
  const int c = crt::fgetc(token.stream);
  if (take_critical_error() != 0) fail_cant_open_script(token.script_name);
  return c;
}

// The values the next item of a script receives.
struct Pending {
  int16_t loop = 0;
  uint16_t rate = 0;
  int16_t time = 0;
  uint8_t flags = kPendingFlagsAtStart;
};

// The state of the line being read.
struct Line {
  Pending& pending;
  bool option_given = false;  // an option that needs a file
  bool file_named = false;
};

enum class Next : uint8_t { go_on, line_ended };

Next act(ScriptToken& token, Line& line);

// The number that must follow an option on the same line; a report when there is none.
bool number_follows(ScriptToken& token, const char* missing, Next& next) {
  const TokenRead read = read_script_token(token.stream, token, false);
  if (read == TokenRead::too_long) {
    next = Next::line_ended;
    return false;
  }
  if (read == TokenRead::token && token.kind == kScriptNumber) return true;
  report_script_error(token, "missing", missing);
  next = Next::line_ended;
  return false;
}

Next act(ScriptToken& token, Line& line) {
  PlayListState& list = player_data().play_list;
  Next next = Next::go_on;
  switch (token.kind) {
    case kOptionSequence: {
      const TokenRead read = read_script_token(token.stream, token, false);
      if (read == TokenRead::too_long) return Next::line_ended;
      if (read == TokenRead::none) return Next::go_on;  // the count stays as it is
      if (token.kind == kScriptNumber) {
        list.sequence_count = int16_t(token.value);
        return Next::go_on;
      }
      list.sequence_count = -1;
      return act(token, line);
    }
    case kOptionLoop: {
      line.option_given = true;
      const TokenRead read = read_script_token(token.stream, token, false);
      if (read == TokenRead::too_long) return Next::line_ended;
      if (read == TokenRead::none) {
        report_script_error(token, "missing", "count value or filename");
        return Next::line_ended;
      }
      if (token.kind == kScriptNumber) {
        line.pending.loop = int16_t(token.value);
        return Next::go_on;
      }
      line.pending.loop = -1;
      return act(token, line);
    }
    case kOptionRate:
      line.option_given = true;
      if (number_follows(token, "rate value", next)) line.pending.rate = token.value;
      return next;
    case kOptionDefrate:
      if (number_follows(token, "rate value", next)) list.default_rate = token.value;
      return next;
    case kOptionTime:
      line.option_given = true;
      if (number_follows(token, "time value", next)) line.pending.time = int16_t(token.value);
      return next;
    case kOptionDeftime:
      // Times are unsigned seconds: only 0 is below 1.
      if (number_follows(token, "time value", next)) list.default_time = int16_t(token.value == 0 ? 1 : token.value);
      return next;
    case kOptionWait:
      current_item().flags |= kItemWait;
      return Next::go_on;
    case kOptionCycleOff:
    case kOptionNoBlank:
      line.option_given = true;
      line.pending.flags = 0;
      return Next::go_on;
    case kOptionPreload:
      line.option_given = true;
      line.pending.flags |= kItemPreload;
      return Next::go_on;
    case kScriptNumber:
      report_script_error(token, "missing", "keyword or filename");
      return Next::line_ended;
    default:
      line.file_named = true;
      if (token.text[0] == '@')
        read_script(token.text + 1);
      else
        add_item(token.text, line.pending.loop, line.pending.rate, line.pending.time, line.pending.flags);
      line.pending = Pending{};
      line.option_given = false;
      return Next::go_on;
  }
}

}  // namespace

TokenRead read_script_token(crt::Stream* stream, ScriptToken& token, bool line_end_allowed) {
  token.stream = stream;
  token.token_start = int32_t(crt::ftell(stream));
  int c;
  for (;;) {
    c = script_char(token);
    if (c == ';') {
      // A comment runs to the end of the line; its end is then taken as read here.
      do c = script_char(token);
      while (c != kLineEnd && c != crt::kEof);
    }
    if (c == crt::kEof) return TokenRead::none;
    if (c == kLineEnd) {
      if (!line_end_allowed) {
        crt::ungetc(c, stream);
        return TokenRead::none;
      }
      ++token.line;
      token.line_start = int32_t(crt::ftell(stream));
      continue;
    }
    if (token_char(c)) break;
  }
  int length = 0;
  token.text[length++] = char(c);
  for (;;) {
    c = script_char(token);
    if (!token_char(c)) break;
    if (length == kScriptTokenChars) {
      // The token ends at 80 characters; the report leaves the stream at the line's end.
      token.text[length] = 0;
      report_script_error(token, "string too long", nullptr);
      return TokenRead::too_long;
    }
    token.text[length++] = char(c);
  }
  token.text[length] = 0;
  if (c != crt::kEof && put_back_separator(c)) crt::ungetc(c, stream);
  if (parse_number(token.text, token.value))
    token.kind = kScriptNumber;
  else
    token.kind = find_option(token.text, option_table);
  return TokenRead::token;
}

void report_script_error(ScriptToken& token, const char* message, const char* detail) {
  ScriptState& s = scripts();
  ++s.errors;
  if (s.errors == 1) shutdown_display();  // the reports go onto the start-up screen
  crt::Stream* err = crt::standard_error();
  crt::fprintf(err, "*** %s(%d): %s %s\n", token.script_name, int(token.line), message, detail ? detail : "");

  // The line itself, tabs as blanks; the stream is left at its end.
  const int32_t remembered = int32_t(crt::ftell(token.stream));
  crt::fseek(token.stream, token.line_start, crt::kSeekSet);
  int last = crt::kEof;
  for (;;) {
    int c = script_char(token);
    if (c == '\r') {
      // A CR before the line end is part of the line end, as a text stream reads it.
      const int after = script_char(token);
      if (after == kLineEnd)
        c = kLineEnd;
      else if (after != crt::kEof)
        crt::ungetc(after, token.stream);
    }
    if (c == crt::kEof) break;
    last = c;
    crt::fputc(c == '\t' ? ' ' : c, err);
    if (c == kLineEnd) break;
  }
  if (last == kLineEnd) crt::ungetc(last, token.stream);

  // The caret: under the last character of the token before the faulty one, or in the
  // first column for a line's first token.
  const int32_t width = token.token_start >= token.line_start
                            ? token.token_start - token.line_start
                            : remembered - token.line_start - int32_t(std::strlen(token.text)) - 1;
  crt::fprintf(err, "%*s\n", int(width), "^");
  if (s.errors >= kMaxScriptErrors) crt::exit(0);
}

void read_script(const char* name) {
  ScriptState& s = scripts();
  if (s.depth >= kMaxScriptDepth) fail_cant_open_script(name);
  // Read as bytes: a CR is a separator like every control character, and so is Ctrl-Z.
  crt::Stream* stream = crt::fopen(name, "rb");
  if (take_critical_error() != 0 || !stream) fail_cant_open_script(name);
  ++s.depth;

  ScriptToken token;
  token.script_name = name;
  token.stream = stream;
  Pending pending;
  for (;;) {
    const TokenRead first = read_script_token(stream, token, true);
    if (first == TokenRead::none) break;
    if (first == TokenRead::too_long) continue;
    Line line{pending};
    Next next = act(token, line);
    while (next == Next::go_on) {
      const TokenRead read = read_script_token(stream, token, false);
      if (read == TokenRead::too_long) break;
      if (read == TokenRead::none) {
        if (line.option_given && !line.file_named) report_script_error(token, "missing", "filename");
        break;
      }
      next = act(token, line);
    }
  }

  crt::fclose(stream);
  take_critical_error();
  --s.depth;
  if (s.errors != 0) crt::exit(0);
}

}  // namespace play
