// Host time to render one frame of the display in the common modes.
#include <benchmark/benchmark.h>

#include "platform/video/bios_test_util.h"
#include "platform/video/display.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

// Measures how long render_display takes on the host for a still picture in one video mode. A
// benchmark boots a machine with a card, sets the mode by register writes or a BIOS call, and
// fills video memory with a varying pattern. The fill comes after the mode setting and goes
// straight into the video RAM record, past the card's ports and write logic. Only the loop in run
// is timed, so the set-up costs nothing in the result.
void fill_frame(Machine& m, uint32_t bytes) {
  VideoRam& ram = m.record<VideoRam>(kVideoRamRecord);
  for (uint32_t i = 0; i < bytes && i < kVideoRamBytes; ++i) ram.bytes[i] = uint8_t(i * 37 + (i >> 9));
}

void run(benchmark::State& state, Machine& m) {
  // One frame serves all iterations, so its pixel storage can be reused and the counters can
  // report its size after the loop.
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
  // 640 / 8 * 480 = 38400 bytes a plane, times four planes.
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

// The super-VGA planar modes, set by their cards' BIOS: 800x600 in 16 colours (60000 bytes a
// plane) and 1024x768 in 16 colours (98304 bytes a plane, banked).
void BM_RenderOrchidPlanar(benchmark::State& state, uint16_t mode, uint32_t plane_bytes) {
  auto m = boot_machine(DisplayCard::orchid);
  int10(mode);
  fill_frame(*m, plane_bytes * 4);
  run(state, *m);
}
BENCHMARK_CAPTURE(BM_RenderOrchidPlanar, 800x600x16, 0x0029, 60000);
BENCHMARK_CAPTURE(BM_RenderOrchidPlanar, 1024x768x16Banked, 0x0037, 98304);

// 360x480 in 256 colours, unchained: mode 13h reprogrammed as the picture viewer does it.
void BM_Render360x480Unchained(benchmark::State& state) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  m->out16(0x3C4, 0x0604);
  // The sequencer is held in reset while the clock selection changes; the 0300h write restarts it.
  m->out16(0x3C4, 0x0100);
  m->out8(0x3C2, 0xE7);
  m->out16(0x3C4, 0x0300);
  // Clears bit 7 of register 11h, which write-protects registers 00h-07h; without this the first
  // pairs would be ignored.
  m->out16(0x3D4, 0x0E11);
  const uint16_t pairs[] = {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
                            0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317};
  // The low byte is the register index and the high byte its value: 6B00h puts 6Bh in register
  // 00h.
  for (uint16_t p : pairs) m->out16(0x3D4, p);
  fill_frame(*m, 90 * 480 * 4);
  run(state, *m);
}
BENCHMARK(BM_Render360x480Unchained);

void BM_Render80x50Text(benchmark::State& state) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode3);
  m->out16(0x3D4, 0x0709);  // 8-line cells: 50 rows
  // Covers far more than the 80 * 50 cells: 524288 bytes, or up to the end of video RAM if that
  // comes first.
  fill_frame(*m, 0x20000 * 4);
  run(state, *m);
}
BENCHMARK(BM_Render80x50Text);

}  // namespace
}  // namespace pc
