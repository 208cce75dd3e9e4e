#include "platform/dos/critical.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_state.h"
#include "platform/dos/exec.h"
#include "platform/dos/paths.h"

namespace pc::dos {

namespace {

// AH of the INT 24h call: bit 0 write, bits 1-2 area (3 = data), bit 3 fail allowed,
// bit 4 retry allowed, bit 5 ignore allowed; bit 7 clear = a disk error.
constexpr uint8_t kAreaData = 0x06;
constexpr uint8_t kAllowAll = 0x38;

}  // namespace

void read_critical_hook(Machine& m) {
  CriticalHook& hook = state(m).critical;
  hook = CriticalHook{};
  const char* text = std::getenv("VPC_CRITICAL");
  if (!text || !*text) return;
  std::string setting = text;
  size_t colon = setting.find(':');
  std::string operation = setting.substr(0, colon);
  std::string rest = colon == std::string::npos ? std::string() : setting.substr(colon + 1);
  size_t second = rest.find(':');
  std::string name = upper(rest.substr(0, second));
  // Optional numbers after the name: how many operations fail, then the first that does.
  long numbers[2] = {1, 1};
  bool ok = operation == "open" || operation == "create" || operation == "read" || operation == "write";
  const char* at = second == std::string::npos ? nullptr : rest.c_str() + second + 1;
  for (long& number : numbers) {
    if (!at) break;
    char* end = nullptr;
    number = std::strtol(at, &end, 10);
    ok = ok && end != at && (*end == 0 || *end == ':') && number >= 1 && number <= 0xFFFF;
    at = *end == ':' ? end + 1 : nullptr;
  }
  ok = ok && !at && (name == "*" || valid_83(name));
  if (!ok) {
    std::fprintf(stderr, "vpc: VPC_CRITICAL must be open|create|read|write:NAME[:count[:first]], not '%s'\n", text);
    m.end_machine(125);
  }
  std::strncpy(hook.operation, operation.c_str(), sizeof hook.operation - 1);
  std::strncpy(hook.name, name.c_str(), sizeof hook.name - 1);
  hook.remaining = uint16_t(numbers[0]);
  hook.pass = uint16_t(numbers[1] - 1);
}

bool critical_error(Machine& m, const char* operation, const char* name, bool writing) {
  CriticalHook& hook = state(m).critical;
  const auto matches = [&] {
    return hook.remaining != 0 && std::strcmp(hook.operation, operation) == 0 &&
           (std::strcmp(hook.name, "*") == 0 || std::strcmp(hook.name, name) == 0);
  };
  if (matches() && hook.pass > 0) {
    --hook.pass;  // an operation before the first one to fail
    return false;
  }
  while (true) {
    if (!matches()) return false;
    --hook.remaining;
    Regs r;
    r.ax = uint16_t((kAllowAll | kAreaData | (writing ? 1 : 0)) << 8 | kDriveC);
    r.di = hook.error_code;
    m.trace("critical %s %s", operation, name);
    m.interrupt(0x24, r);
    switch (r.al()) {
      case kCriticalIgnore: return false;  // go on as if nothing had failed
      case kCriticalRetry: continue;
      case kCriticalAbort: terminate_process(m, 0, 2);
      default: return true;
    }
  }
}

void install_critical_handler(Machine& m) {
  FarPtr at = m.register_platform_handler("dos.int24", [](Regs& r) { r.set_al(kCriticalFail); });
  if (m.fresh()) m.set_vector(0x24, at);
}

}  // namespace pc::dos
