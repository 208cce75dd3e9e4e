// Host time of the memory paths that decoders and DOS use: a byte of conventional memory read
// or written, a 64 KB DOS read into plain RAM, a 64000-byte span into mode 13h memory.
// Goals: 2 ns a byte, 20 us, 10 us.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

constexpr uint16_t kBuffer = 0x2000;  // segment of a 64 KB buffer in plain RAM
constexpr uint32_t kBytes = 0x10000;

std::unique_ptr<Machine> headless() {
  Profile profile;
  profile.window = false;
  return Machine::boot(profile);
}

// The counter's unit is seconds per byte (shown in ns).
benchmark::Counter per_byte(uint32_t bytes) {
  return benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConventionalMemoryRead(benchmark::State& state) {
  auto m = headless();
  for (uint32_t i = 0; i < kBytes; ++i) poke8(uint16_t(kBuffer + (i >> 4)), uint16_t(i & 15), uint8_t(i));
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t offset = 0; offset < kBytes; ++offset) sum += peek8(kBuffer, uint16_t(offset));
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_byte"] = per_byte(kBytes);
}
BENCHMARK(BM_ConventionalMemoryRead);

void BM_ConventionalMemoryWrite(benchmark::State& state) {
  auto m = headless();
  uint8_t v = 0;
  for (auto _ : state) {
    for (uint32_t offset = 0; offset < kBytes; ++offset) poke8(kBuffer, uint16_t(offset), v++);
    benchmark::ClobberMemory();
  }
  state.counters["per_byte"] = per_byte(kBytes);
}
BENCHMARK(BM_ConventionalMemoryWrite);

// INT 21h AH=3Fh of 65535 bytes from a file on drive C: into plain RAM (AH=42h back to the
// start between reads).
void BM_DosRead64KIntoRam(benchmark::State& state) {
  char pattern[] = "/tmp/vpc-bench-XXXXXX";
  std::string drive = mkdtemp(pattern);
  std::vector<char> bytes(kBytes, 'x');
  FILE* f = std::fopen((drive + "/DATA.BIN").c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  {
    Profile profile;
    profile.window = false;
    std::strncpy(profile.drive_c, drive.c_str(), sizeof profile.drive_c - 1);
    auto m = Machine::boot(profile);
    install_dos(*m);
    std::string error;
    start_dos_process(*m, "bench", "", error);
    const char name[] = "DATA.BIN";
    m->write_block(linear(0x1000, 0), name, sizeof name);
    Regs open;
    open.ax = 0x3D00;
    open.ds = 0x1000;
    intr(0x21, open);
    for (auto _ : state) {
      Regs seek;
      seek.ax = 0x4200;
      seek.bx = open.ax;
      intr(0x21, seek);
      Regs read;
      read.ax = 0x3F00;
      read.bx = open.ax;
      read.cx = 0xFFFF;
      read.ds = kBuffer;
      intr(0x21, read);
      if (read.ax != 0xFFFF) state.SkipWithError("short read");
    }
  }
  std::filesystem::remove_all(drive);
}
BENCHMARK(BM_DosRead64KIntoRam)->Unit(benchmark::kMicrosecond);

// A row of 64000 bytes into mode 13h memory through the adapter's span path. (Each costs
// 25.6 ms of virtual bus time: the run may take more virtual time than VPC_LIMIT's default.)
void BM_Mode13Span64000(benchmark::State& state) {
  Profile profile;
  profile.window = false;
  profile.card = DisplayCard::vga;
  profile.limit_seconds = UINT32_MAX;
  auto m = Machine::boot(profile);
  install_display_hardware(*m);
  testing_video::program(*m, testing_video::kMode13);
  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7);
  for (auto _ : state) {
    m->write_span(0xA0000, picture.data(), 64000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Mode13Span64000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pc
