// Host time to write a 640x480 shot (the PNG writer and the file), on a picture of the kind the
// sample issue shows (smooth rings in 256 colours) and on noise, which compresses worst.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/host/output.h"

namespace pc {
namespace {

Frame rings_frame() {
  Frame f;
  f.width = 640;
  f.height = 480;
  f.pixels.resize(size_t(f.width) * f.height);
  for (uint32_t y = 0; y < f.height; ++y)
    for (uint32_t x = 0; x < f.width; ++x) {
      const double d = std::hypot(double(x) - 200, double(y) - 260) + std::hypot(double(x) - 500, double(y) - 120);
      const auto c = uint8_t(d / 3);
      f.pixels[y * f.width + x] = uint32_t(c * 7 & 0xFC) << 16 | uint32_t(c * 3 & 0xFC) << 8 | uint32_t(255 - c);
    }
  return f;
}

Frame noise_frame() {
  Frame f;
  f.width = 640;
  f.height = 480;
  f.pixels.resize(size_t(f.width) * f.height);
  uint32_t s = 2463534242u;
  for (uint32_t& p : f.pixels) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    p = s & 0xFFFFFF;
  }
  return f;
}

void run(benchmark::State& state, const Frame& frame) {
  char path[] = "/tmp/vpc-shot-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return state.SkipWithError("no temporary file");
  close(fd);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path, "wb");
    std::string error;
    if (!file || !write_png_file(file, frame, error)) {
      unlink(path);
      return state.SkipWithError(error.c_str());
    }
  }
  struct stat st {};
  if (stat(path, &st) == 0) state.counters["png_bytes"] = double(st.st_size);
  unlink(path);
}

void BM_Shot640x480Rings(benchmark::State& state) { run(state, rings_frame()); }
BENCHMARK(BM_Shot640x480Rings)->Unit(benchmark::kMillisecond);

void BM_Shot640x480Noise(benchmark::State& state) { run(state, noise_frame()); }
BENCHMARK(BM_Shot640x480Noise)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pc
