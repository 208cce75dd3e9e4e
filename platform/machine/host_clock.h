// The host's clock as the machine sees it: the wall clock it paces a window run by, and the
// sleep it waits with. A test gives the machine a clock of its own.
#pragma once
#include <cstdint>

namespace pc {

class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual int64_t now_ns() = 0;        // monotonic nanoseconds
  virtual void sleep_ns(int64_t ns) = 0;
};

// CLOCK_MONOTONIC and nanosleep (no state of its own).
HostClock& system_host_clock();

}  // namespace pc
