// Host time to render one frame of the display in the common modes.
#include <benchmark/benchmark.h>

#include "platform/video/display.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

void fill_frame(Machine& m, uint32_t bytes) {
  VideoRam& ram = m.record<VideoRam>(kVideoRamRecord);
  for (uint32_t i = 0; i < bytes && i < kVideoRamBytes; ++i) ram.bytes[i] = uint8_t(i * 37 + (i >> 9));
}

void run(benchmark::State& state, Machine& m) {
  Frame f;
  for (auto _ : state) {
    bool ok = render_display(m, f);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(f.pixels.data());
  }
  state.counters["width"] = f.width;
  state.counters["height"] = f.height;
}

void BM_Render320x200x256(benchmark::State& state) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  fill_frame(*m, 64000);
  run(state, *m);
}
BENCHMARK(BM_Render320x200x256);

void BM_Render640x480x16(benchmark::State& state) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  fill_frame(*m, 38400 * 4);
  run(state, *m);
}
BENCHMARK(BM_Render640x480x16);

void BM_Render640x480x256Banked(benchmark::State& state) {
  auto m = boot_card(DisplayCard::tseng);
  VgaModeRegs r = kMode13;
  r.misc = 0xE3;
  const uint8_t crtc[25] = {0xC3, 0x9F, 0xA1, 0x86, 0xA6, 0x00, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF};
  for (int i = 0; i < 25; ++i) r.crtc[i] = crtc[i];
  program(*m, r);
  fill_frame(*m, 640 * 480);
  run(state, *m);
}
BENCHMARK(BM_Render640x480x256Banked);

void BM_Render80x50Text(benchmark::State& state) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode3);
  m->out16(0x3D4, 0x0709);  // 8-line cells: 50 rows
  fill_frame(*m, 0x20000 * 4);
  run(state, *m);
}
BENCHMARK(BM_Render80x50Text);

}  // namespace
}  // namespace pc
