// Host time of loading GIF pictures (BM_LoadGif*): a 640x480 256-colour picture read at one
// byte a pixel, as for letter S, and a 1024x768 16-colour picture read into four planes, as
// for letter V or a forced 16-colour mode. `gif_load_bench --write-files DIR` writes the two
// files (s640x480.gif and v1024.gif: 8.3 names, which DOS on drive C: can open), and `gif_load_bench --load FILE [LETTER]` loads one once, for instruction counts
// under callgrind (--toggle-collect on load_gif) beside giflib's gif2rgb on the same files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/runtime/crt/handles.h"
#include "tools/media/gif_writer.h"
#include "viewer/main_flow.h"
#include "viewer/mode_table.h"
#include "viewer/picture_files.h"
#include "viewer/picture_formats.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"
#include "viewer/test_machine.h"

// The machine is set up without the start-up, which alone would call this.
void vumex::run_viewer(uint16_t, uint16_t) { exit_program(0); }

namespace vumex {
namespace {

// A picture-like image: smooth shapes with a little grain, as scanned pictures of the time.
std::vector<uint8_t> gif_file(int width, int height, int colours) {
  media::IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels.resize(size_t(width) * height);
  uint32_t grain = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      grain = grain * 1103515245 + 12345;
      const double v = std::sin(x * 0.013) * std::cos(y * 0.021) + std::sin((x + y) * 0.007) + 0.3 * std::sin(x * y * 1e-4);
      const int level = int((v + 2.3) / 4.6 * colours) + int(grain >> 30) - 1;
      image.pixels[size_t(y) * width + x] = uint8_t(std::clamp(level, 0, colours - 1));
    }
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  std::vector<uint8_t> file;
  std::string error;
  media::write_gif(image, {.colours = colours}, file, error);
  return file;
}

struct Loader {
  testing::ViewerPc pc{{.trace = false}};
  explicit Loader(char letter) {
    if (letter != 'L' && letter != 'S') {
      viewer_state().mode_forced = 1;
      select_mode(uint16_t(letter));
    }
  }
  // One load from the start of the file; false when it failed.
  bool load(int handle) {
    uint32_t position = 0;
    if (!file_seek(uint16_t(handle), kSeekStart, 0, position)) return false;
    uint16_t picture = load_gif(uint16_t(handle));
    if (picture == 0) return false;
    picture_free(picture);
    return true;
  }
};

void load_benchmark(benchmark::State& state, int width, int height, int colours, char letter) {
  Loader loader(letter);
  const std::vector<uint8_t> file = gif_file(width, height, colours);
  loader.pc.put_file("BENCH.GIF", std::string(file.begin(), file.end()));
  const int handle = crt::open("BENCH.GIF", crt::kOpenBinary);
  for (auto _ : state)
    if (!loader.load(handle)) state.SkipWithError("the picture did not load");
  crt::close(handle);
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void BM_LoadGif640x480x256(benchmark::State& state) { load_benchmark(state, 640, 480, 256, 'S'); }
void BM_LoadGif1024x768x16Planar(benchmark::State& state) { load_benchmark(state, 1024, 768, 16, 'V'); }
BENCHMARK(BM_LoadGif640x480x256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGif1024x768x16Planar)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vumex

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-files") == 0) {
    const std::string dir = argv[2];
    for (auto [name, w, h, c] : {std::tuple{"s640x480.gif", 640, 480, 256}, std::tuple{"v1024.gif", 1024, 768, 16}}) {
      const std::vector<uint8_t> file = vumex::gif_file(w, h, c);
      std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    return 0;
  }
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--load") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vumex::Loader loader(argc == 4 ? argv[3][0] : 'S');
    loader.pc.put_file("BENCH.GIF", bytes);
    const int handle = crt::open("BENCH.GIF", crt::kOpenBinary);
    const bool ok = loader.load(handle);
    crt::close(handle);
    std::printf("%s\n", ok ? "loaded" : "not loaded");
    return ok ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
