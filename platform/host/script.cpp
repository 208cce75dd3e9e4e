/*
 * Turns a text script of timed keys, mouse moves and output actions into a record of fixed size
 * kept by the machine, then plays it as machine time passes. The file is read with bounds on its
 * kind and size, split into words and parsed line by line; names go into one string pool and
 * events refer to them by offset. The process that finds the machine fresh loads the script. Every
 * process that installs it adds its own player, and the progress fields in the record keep an
 * event from being played twice. End lines are stored apart and run when the machine ends.
 */
#include "platform/host/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/keymap.h"
#include "platform/host/output.h"
#include "platform/mouse/mouse.h"

namespace pc {

namespace {

// Keeps the product of seconds and clock rate well inside 64 bits.
constexpr double kLatestSeconds = 1e6;
// The largest value an int16_t event coordinate can hold.
constexpr int kLargestCoordinate = 32767;
constexpr int kScriptErrorStatus = 125;

// `quoted` is kept because it changes the meaning: a quoted "end" or "+1" is no keyword or time,
// and 'type' insists on quotes.
struct Word {
  std::string text;
  bool quoted = false;
};

// A key the keyboard knows by this name: modifier prefixes ("shift-", "ctrl-", "alt-") in any
// order, then a key name ("esc", "f1", "pgdn", ...) or one printable character.
bool is_key_name(std::string_view name) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
  };
  for (;;) {
    // Takes the text up to and including the first '-'. Without one, npos + 1 is 0 and the head is
    // empty, which ends the loop. "Shift-ctrl-f1" loses "Shift-" and then "ctrl-", leaving "f1";
    // "ctrl--" leaves the key '-', because a head that is the whole name is not removed.
    std::string head = lower(name.substr(0, name.find('-') + 1));
    if (name.size() <= head.size() || (head != "shift-" && head != "ctrl-" && head != "alt-")) break;
    name.remove_prefix(head.size());
  }
  keymap::NamedKey named;
  keymap::CharKey key;
  // Longer names are compared in lower case, but a single character keeps its case, so 'a' and 'A'
  // are looked up as different characters.
  if (name.size() > 1) return keymap::key_for_name(lower(name), named);
  return name.size() == 1 && name[0] != ' ' && keymap::key_for_char(name[0], key);
}

// Splits a line into words; a quoted word keeps its blanks, \" and \\ stand for " and \.
bool split_words(std::string_view line, std::vector<Word>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // A '#' outside quotes starts a comment even in the middle of a word: a#b gives the word a.
      // The key '#' therefore has to be written in quotes.
      break;
    } else if (c == '"') {
      Word w{"", true};
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char q = line[i++];
        if (q == '"') {
          closed = true;
          break;
        }
        // A backslash before any other character stays as it is, so \n in a script is two
        // characters.
        if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) q = line[i++];
        w.text += q;
      }
      if (!closed) {
        error = "the quoted text has no closing quote";
        return false;
      }
      // An empty pair of quotes still counts as a word. Text directly after the closing quote
      // starts a new one: "a"b gives two words.
      words.push_back(std::move(w));
    } else {
      Word w;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') w.text += line[i++];
      words.push_back(std::move(w));
    }
  }
  return true;
}

bool parse_seconds(const std::string& text, double& seconds) {
  // Admitting just digits and dots shuts out signs, exponents, "inf" and "nan", some of which
  // from_chars would take. "1.2.3" passes this scan, but from_chars stops at the second dot and
  // the check for the end of the text refuses it.
  if (text.empty() || !(std::isdigit(uint8_t(text[0])) || text[0] == '.')) return false;
  for (char c : text)
    if (!std::isdigit(uint8_t(c)) && c != '.') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
  return ec == std::errc() && ptr == end && std::isfinite(seconds);
}

bool parse_coordinate(const std::string& text, int16_t& value) {
  int v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars reads a minus sign, hence the test for negative values; a plus sign or a number too
  // large for an int fails through `ec`. On failure `value` is left alone.
  if (ec != std::errc() || ptr != end || v < 0 || v > kLargestCoordinate) return false;
  value = int16_t(v);
  return true;
}

bool parse_button(const std::string& text, uint8_t& button) {
  if (text == "left") button = uint8_t(MouseButton::left);
  else if (text == "right") button = uint8_t(MouseButton::right);
  else if (text == "middle") button = uint8_t(MouseButton::middle);
  else return false;
  return true;
}

// Output goes into the shots folder: no absolute names, no way up out of it, and no NUL
// (the name is kept as a C string, which would end it early: "x/..\0y" would be "x/..").
bool safe_output_name(const std::string& name) {
  // The trailing slash needs its own test, since getline yields no empty last part: "a/" would
  // split into just "a".
  if (name.empty() || name[0] == '/' || name.back() == '/' || name.find('\0') != std::string::npos) return false;
  std::stringstream parts(name);
  for (std::string part; std::getline(parts, part, '/');)
    if (part.empty() || part == "." || part == "..") return false;
  return true;
}

// Appends events and strings to the record, checking the room in its fixed arrays before each
// write. `at_end` must be set for the current line before add is called, as it chooses which of
// the two event lists grows.
class Builder {
 public:
  explicit Builder(ScriptRecord& out) : out_(out) {}

  bool add(uint64_t time, ScriptAction action, uint16_t line, std::string& error, ScriptEvent e = {}) {
    e.time_clocks = time;
    e.action = action;
    e.line = line;
    if (at_end) {
      if (out_.end_count == kScriptMaxEndActions) {
        error = "too many end actions (at most " + std::to_string(kScriptMaxEndActions) + ")";
        return false;
      }
      out_.end_events[out_.end_count++] = e;
      return true;
    }
    if (out_.count == kScriptMaxEvents) {
      error = "too many actions (at most " + std::to_string(kScriptMaxEvents) + ")";
      return false;
    }
    out_.events[out_.count++] = e;
    return true;
  }
  bool at_end = false;        // the line is an "end" line

  // Equal strings are kept once (a long script presses the same few keys again and again).
  bool add_string(const std::string& text, uint32_t& offset, std::string& error) {
    if (auto known = offsets_.find(text); known != offsets_.end()) {
      offset = known->second;
      return true;
    }
    // The extra byte is for the closing NUL, which lets an offset be used as a C string later.
    if (out_.pool_used + text.size() + 1 > kScriptPoolBytes) {
      error = "the script's names and texts are too long";
      return false;
    }
    offset = out_.pool_used;
    std::copy(text.begin(), text.end(), out_.pool + out_.pool_used);
    out_.pool[out_.pool_used + text.size()] = 0;
    out_.pool_used += uint32_t(text.size() + 1);
    offsets_[text] = offset;
    return true;
  }

 private:
  ScriptRecord& out_;
  std::map<std::string, uint32_t> offsets_;
};

// Expects at least two words: w[0] is the time or "end", already handled by the caller, and w[1]
// is the action. One line may add several events, and a failure midway leaves the earlier ones in
// the record, so the caller must give up the whole script.
bool parse_line(const std::vector<Word>& w, uint64_t time, uint16_t line, Builder& b, std::string& error) {
  const std::string& action = w[1].text;
  if (b.at_end && action != "shot" && action != "text") {
    error = "an end line takes a shot or a text dump, not '" + action + "'";
    return false;
  }
  // Cannot wrap below zero, because the caller refuses lines of fewer than two words.
  size_t args = w.size() - 2;
  auto want = [&](size_t lo, size_t hi) {
    if (args >= lo && args <= hi) return true;
    error = "'" + action + "' takes " +
            (lo == hi ? std::to_string(lo) : std::to_string(lo) + " or " + std::to_string(hi)) +
            (hi == 1 ? " argument" : " arguments") + ", not " + std::to_string(args);
    return false;
  };
  ScriptEvent e;
  if (action == "key") {
    if (!want(1, 1)) return false;
    if (!is_key_name(w[2].text)) {
      error = "unknown key '" + w[2].text + "'";
      return false;
    }
    return b.add_string(w[2].text, e.text, error) && b.add(time, ScriptAction::key, line, error, e);
  }
  if (action == "type") {
    if (!want(1, 1)) return false;
    if (!w[2].quoted) {
      error = "'type' takes its text in double quotes";
      return false;
    }
    const std::string& text = w[2].text;
    uint64_t at = time;
    for (size_t i = 0; i < text.size();) {
      // Advances `i` past the whole UTF-8 character, which is why the loop has no step of its own.
      int c = cp437_from_utf8(text, i);
      if (c < 0) {
        error = "the text to type holds a character that has no key";
        return false;
      }
      e.code = uint8_t(c);
      if (!b.add(at, ScriptAction::type_char, line, error, e)) return false;
      // Each character is an event of its own: the third of "abc" is due two gaps after the line's
      // time. Later lines still count from the line's time, not from the end of the typing.
      at += clocks_from_ms(kTypeGapMs);
    }
    return true;
  }
  if (action == "mouse" || action == "click") {
    if (!want(2, action == "click" ? 3 : 2)) return false;
    if (!parse_coordinate(w[2].text, e.x) || !parse_coordinate(w[3].text, e.y)) {
      error = "mouse positions are whole numbers from 0 to " + std::to_string(kLargestCoordinate);
      return false;
    }
    if (action == "mouse") return b.add(time, ScriptAction::mouse, line, error, e);
    e.button = uint8_t(MouseButton::left);
    if (args == 3 && !parse_button(w[4].text, e.button)) {
      error = "unknown button '" + w[4].text + "' (left, right or middle)";
      return false;
    }
    // A click becomes three events: move and press at the same time, release kClickHoldMs later.
    // The move is added first, and the stable sort in parse_script keeps it before the press.
    return b.add(time, ScriptAction::mouse, line, error, e) && b.add(time, ScriptAction::down, line, error, e) &&
           b.add(time + clocks_from_ms(kClickHoldMs), ScriptAction::up, line, error, e);
  }
  if (action == "down" || action == "up") {
    if (!want(1, 1)) return false;
    if (!parse_button(w[2].text, e.button)) {
      error = "unknown button '" + w[2].text + "' (left, right or middle)";
      return false;
    }
    return b.add(time, action == "down" ? ScriptAction::down : ScriptAction::up, line, error, e);
  }
  if (action == "shot" || action == "text") {
    if (!want(1, 1)) return false;
    if (!safe_output_name(w[2].text)) {
      error = "'" + w[2].text + "' is not a file name inside the shots folder";
      return false;
    }
    return b.add_string(w[2].text, e.text, error) &&
           b.add(time, action == "shot" ? ScriptAction::shot : ScriptAction::text, line, error, e);
  }
  if (action == "quit") {
    if (!want(0, 0)) return false;
    return b.add(time, ScriptAction::quit, line, error, e);
  }
  error = "unknown action '" + action + "'";
  return false;
}

}  // namespace

bool parse_script(std::string_view text, ScriptRecord& out, std::string& error) {
  // Starts from an empty record. On failure it is left with the events parsed so far, unsorted, so
  // it must not be played.
  out.count = out.next = out.pool_used = out.end_count = 0;
  out.end_done = false;
  out.pool[0] = 0;
  out.pool_used = 1;  // offset 0 is the empty string
  Builder builder(out);
  double previous_seconds = 0;
  size_t start = 0;
  // With <=, a last line without a newline is read as well. A text that ends in a newline yields
  // one more, empty line, which is skipped.
  for (uint32_t line_number = 1; start <= text.size(); ++line_number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    std::string why;
    std::vector<Word> words;
    auto fail = [&](const std::string& message) {
      error = "line " + std::to_string(line_number) + ": " + message;
      return false;
    };
    if (!split_words(line, words, why)) return fail(why);
    if (words.empty()) continue;
    // Events store the line number in 16 bits. Blank and comment lines past 65535 do no harm, as
    // they were skipped above.
    if (line_number > 0xFFFF) return fail("the script is too long");
    builder.at_end = !words[0].quoted && words[0].text == "end";
    if (builder.at_end) {
      if (words.size() < 2) return fail("'end' without an action");
      // End lines carry time 0 and leave previous_seconds alone, so they may stand anywhere among
      // the timed lines.
      if (!parse_line(words, 0, uint16_t(line_number), builder, why)) return fail(why);
      continue;
    }
    bool relative = !words[0].quoted && words[0].text.starts_with("+");
    double seconds = 0;
    if (words[0].quoted || !parse_seconds(relative ? words[0].text.substr(1) : words[0].text, seconds))
      return fail("a line starts with a time in seconds, +seconds or end, not '" + words[0].text + "'");
    // Counts from the previous timed line: "1.5" followed by "+0.5" gives 2.0, and another "+1"
    // gives 3.0.
    if (relative) seconds += previous_seconds;
    if (seconds > kLatestSeconds) return fail("the time is too far off");
    // Equal times are allowed, and such lines play in the order they were written.
    if (seconds < previous_seconds) return fail("the time lies before the previous line's");
    previous_seconds = seconds;
    if (words.size() < 2) return fail("a time without an action");
    uint64_t clocks = uint64_t(std::llround(seconds * kPitHz));
    if (!parse_line(words, clocks, uint16_t(line_number), builder, why)) return fail(why);
  }
  // Typing and click releases may reach past later lines: play everything in time order.
  std::stable_sort(out.events, out.events + out.count,
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.time_clocks < b.time_clocks; });
  return true;
}

namespace {

// Plays the script: whichever process runs the machine fires the events that are due.
class ScriptDevice : public TimedDevice {
 public:
  ScriptDevice(Machine& m, ScriptRecord& script) : m_(m), script_(script) {}

  uint64_t next_event_clocks() const override {
    // Once the events are used up, kNever tells the machine that this device has nothing more to
    // wait for.
    return script_.next < script_.count ? script_.events[script_.next].time_clocks : kNever;
  }

  // The end lines, once, in whichever process ends the machine.
  void fire_end_actions() {
    if (script_.end_done) return;
    // Set before firing, so that an action which itself ends the machine cannot start the list a
    // second time.
    script_.end_done = true;
    for (uint32_t i = 0; i < script_.end_count && i < kScriptMaxEndActions; ++i) fire(script_.end_events[i]);
  }

  void advance_to(uint64_t now_clocks) override {
    while (script_.next < script_.count && script_.events[script_.next].time_clocks <= now_clocks) {
      // The event is copied and `next` moved on before it fires. A quit ends the machine from
      // inside fire, and the event must count as played by then.
      ScriptEvent e = script_.events[script_.next++];
      // Headless, no input can follow the last event, so the flag goes up before that event fires.
      // With a window the user may still type.
      if (script_.next == script_.count && !m_.profile().window) m_.core().input_exhausted = true;
      fire(e);
    }
  }

 private:
  void warn(const ScriptEvent& e, const std::string& what) {
    // An empty message is how write_shot and write_text_dump say that the failure has been
    // reported.
    if (what.empty()) return;  // reported already (an output that failed as the machine ends)
    std::fprintf(stderr, "vpc: script line %u: %s\n", unsigned(e.line), what.c_str());
  }

  void fire(const ScriptEvent& e) {
    const char* text = script_string(script_, e);
    if (m_.tracing()) m_.trace("script line %u", unsigned(e.line));
    std::string error;
    switch (e.action) {
      // The names and characters were checked with the script: a key that cannot be pressed
      // now finds the keyboard's buffer full.
      case ScriptAction::key:
        if (!press_named_key(m_, text)) warn(e, std::string("the keyboard's buffer is full: key '") + text + "' is lost");
        // Called even when the key was lost.
        m_.input_arrived();
        break;
      case ScriptAction::type_char:
        if (!press_char_key(m_, char(e.code))) warn(e, "the keyboard's buffer is full: a typed character is lost");
        m_.input_arrived();
        break;
      case ScriptAction::mouse:
        mouse_move_to(m_, e.x, e.y);
        break;
      case ScriptAction::down:
      case ScriptAction::up:
        mouse_button(m_, MouseButton(e.button), e.action == ScriptAction::down);
        break;
      case ScriptAction::shot:
        if (!write_shot(m_, text, error)) warn(e, error);
        break;
      case ScriptAction::text:
        if (!write_text_dump(m_, text, error)) warn(e, error);
        break;
      case ScriptAction::quit:
        // The same status 124 that the hostile runs expect is given here for an asked-for end.
        m_.end_machine(124, "the script says quit");
    }
  }

  Machine& m_;
  ScriptRecord& script_;
};

}  // namespace

bool read_script_file(const char* path, std::string& text, std::string& error) {
  // Opened without waiting (a FIFO would block), then only a regular file of bounded size.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot read the script ") + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Checks the open descriptor rather than the path, so the file examined is the one that is read.
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    error = std::string("the script ") + path + " is not a regular file";
    ok = false;
  } else if (ok && uint64_t(st.st_size) > kScriptMaxBytes) {
    error = std::string("the script ") + path + " is larger than " + std::to_string(kScriptMaxBytes) + " bytes";
    ok = false;
  }
  text.clear();
  char buffer[65536];
  // The size is counted again while reading: a file may grow after fstat, and some, such as those
  // under /proc, report a size of 0 yet hold data. A read broken off by a signal is simply
  // repeated.
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read the script ") + path + ": " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (text.size() + size_t(n) > kScriptMaxBytes) {
      error = std::string("the script ") + path + " is larger than " + std::to_string(kScriptMaxBytes) + " bytes";
      ok = false;
    } else {
      text.append(buffer, size_t(n));
    }
  }
  close(fd);
  return ok;
}

void install_script(Machine& m) {
  ScriptRecord& script = m.record<ScriptRecord>("script");
  // A process that joins later finds the parsed events and the current position in the record;
  // parsing again would start the script over.
  if (m.fresh()) {
    const char* path = m.profile().script;
    if (path[0]) {
      std::string text, error;
      if (!read_script_file(path, text, error)) {
        std::fprintf(stderr, "vpc: %s\n", error.c_str());
        m.end_machine(kScriptErrorStatus);
      }
      if (!parse_script(text, script, error)) {
        std::fprintf(stderr, "vpc: script %s: %s\n", path, error.c_str());
        m.end_machine(kScriptErrorStatus);
      }
      script.loaded = true;
    }
    // Headless, the script is all the input there is.
    if (!m.profile().window && script.next == script.count) m.core().input_exhausted = true;
  }
  // The machine takes over the device, so the plain pointer handed to the timer list and to
  // on_ending relies on the machine keeping it.
  ScriptDevice* device = m.keep(std::make_unique<ScriptDevice>(m, script));
  m.add_timed(device);
  m.on_ending = [device] { device->fire_end_actions(); };
}

}  // namespace pc
