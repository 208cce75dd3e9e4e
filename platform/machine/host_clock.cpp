/*
 * Reads the host's monotonic clock, which setting the date does not move, and sleeps.
 */
#include "platform/machine/host_clock.h"

#include <time.h>

namespace pc {

namespace {

class SystemClock final : public HostClock {
 public:
  int64_t now_ns() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  void sleep_ns(int64_t ns) override {
    if (ns <= 0) return;
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    // A signal can cut this short; Machine::sleep_until_wall_reaches measures the lag again after
    // each slice.
    nanosleep(&ts, nullptr);
  }
};

}  // namespace

HostClock& system_host_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace pc
