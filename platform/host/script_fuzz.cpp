// Fuzz entry for the input script parser: any text either fails with a line-numbered
// message or gives a record whose events are in time order, inside its limits, with every
// name inside the pool and every output name inside the shots folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/script.h"

namespace pc {

namespace {

// Ends the process with abort, so a broken rule shows up as a crash under the fuzzer and in a unit
// test alike. As it never returns, the code after a check may rely on the checked condition.
[[noreturn]] void broken(const char* what, uint32_t event) {
  std::fprintf(stderr, "script record broken: %s (event %u)\n", what, unsigned(event));
  std::abort();
}

// Works on the text alone: it splits the name at each slash and refuses empty, "." and ".." parts,
// so "a//b.png" fails on its middle part. For "a/b" the parts start at 0 and 2; the next start, 4,
// lies past the size 3 and ends the loop.
bool names_a_file_inside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Keeps one record for all calls, so parse_script has to clear what the previous input left in it,
// and calls may not overlap.
void check_script_text(const uint8_t* data, size_t size) {
  static const std::unique_ptr<ScriptRecord> record = std::make_unique<ScriptRecord>();
  ScriptRecord& r = *record;
  std::string error;
  if (!parse_script(std::string_view(reinterpret_cast<const char*>(data), size), r, error)) {
    if (!error.starts_with("line ")) broken("a message without its line", 0);
    return;
  }
  // These bounds come first because the loops below use them to index the event arrays and the
  // pool.
  if (r.count > kScriptMaxEvents || r.pool_used > kScriptPoolBytes || r.next != 0 ||
      r.end_count > kScriptMaxEndActions || r.end_done)
    broken("counts", r.count);
  for (uint32_t i = 0; i < r.end_count; ++i) {
    const ScriptEvent& e = r.end_events[i];
    if (e.action != ScriptAction::shot && e.action != ScriptAction::text) broken("an end action that is no output", i);
    // The offset is tested first, so the unsigned subtraction cannot wrap and memchr stays within
    // the used part of the pool.
    if (e.text >= r.pool_used || std::memchr(r.pool + e.text, 0, r.pool_used - e.text) == nullptr)
      broken("end name outside the pool", i);
    if (!names_a_file_inside(r.pool + e.text)) broken("end output name leaves the shots folder", i);
  }
  for (uint32_t i = 0; i < r.count; ++i) {
    const ScriptEvent& e = r.events[i];
    if (i > 0 && e.time_clocks < r.events[i - 1].time_clocks) broken("events out of time order", i);
    if (e.line == 0) broken("no line", i);
    // This holds for events without a name too: their offset must still lead to a terminated,
    // possibly empty, string.
    if (e.text >= r.pool_used) broken("name outside the pool", i);
    std::string_view pool(r.pool + e.text, r.pool_used - e.text);
    size_t nul = pool.find('\0');
    if (nul == std::string_view::npos) broken("name without its end", i);
    std::string_view name = pool.substr(0, nul);
    switch (e.action) {
      case ScriptAction::key:
        if (name.empty()) broken("key without a name", i);
        break;
      case ScriptAction::shot:
      case ScriptAction::text:
        if (!names_a_file_inside(name)) broken("output name leaves the shots folder", i);
        break;
      case ScriptAction::mouse:
        if (e.x < 0 || e.y < 0) broken("negative mouse position", i);
        break;
      case ScriptAction::down:
      case ScriptAction::up:
        if (e.button > 2) broken("unknown button", i);
        break;
      case ScriptAction::type_char:
      case ScriptAction::quit:
        break;
      default:
        broken("unknown action", i);
    }
  }
}

}  // namespace pc

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::check_script_text(data, size);
  return 0;
}
#endif
