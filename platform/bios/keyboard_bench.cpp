// A program that waits one virtual minute by polling the keyboard (INT 16h AH=01h) until the
// BIOS tick count has advanced by 1092: headless, that must take well under a host second.
#include <benchmark/benchmark.h>

#include "platform/bios/bios.h"
#include "platform/machine/cpu.h"

namespace pc {
namespace {

uint32_t tick_count() {
  Regs r;
  r.set_ah(0x00);
  intr(0x1A, r);
  return uint32_t(r.cx) << 16 | r.dx;
}

void BM_KeyPollingForAVirtualMinute(benchmark::State& state) {
  for (auto _ : state) {
    Profile profile;
    profile.window = false;
    auto m = Machine::boot(profile);
    install_bios(*m);
    uint32_t start = tick_count();
    uint64_t polls = 0;
    while (tick_count() - start < 1092) {
      Regs r;
      r.set_ah(0x01);
      intr(0x16, r);
      ++polls;
    }
    state.counters["polls"] = double(polls);
    state.counters["virtual_s"] = m->now_seconds();
  }
}
BENCHMARK(BM_KeyPollingForAVirtualMinute)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pc
