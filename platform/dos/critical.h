// Critical errors (INT 24h). A test hook (VPC_CRITICAL=operation:NAME[:count[:first]], read
// when the machine boots) makes chosen file operations fail as a disk would, `count` of them
// from the `first` matching one on: DOS then calls the INT 24h handler and acts on its answer.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr uint8_t kCriticalIgnore = 0;
inline constexpr uint8_t kCriticalRetry = 1;
inline constexpr uint8_t kCriticalAbort = 2;
inline constexpr uint8_t kCriticalFail = 3;

// Reads the hook from the environment into DOS's record (a fresh machine only).
void read_critical_hook(Machine& m);
// Before `operation` on the file `name`: raises the critical error when the hook says so.
// Returns true when the call must fail (error 83, the handler answered fail); false when the
// operation goes ahead (no error, or ignore, or a retry that no longer fails). An abort ends
// the program and does not return.
bool critical_error(Machine& m, const char* operation, const char* name, bool writing);
// The default INT 24h handler: answers fail.
void install_critical_handler(Machine& m);

}  // namespace pc::dos
