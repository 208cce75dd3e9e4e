// Host time of a DOS directory search in a folder of 1,000 files: find first and find next
// over the 500 that "G*.GIF" matches, beside the open and close of one name of the folder;
// and side by side the whole headless run of the picture viewer over the same folder with
// the wildcard and with one name (none of the files is a picture: the viewer takes the
// list, says so of the first and ends). Goal: the wildcard run at most five times the other.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/testing.h"
#include "platform/machine/cpu.h"

namespace pc {
namespace {

constexpr uint16_t kScratch = 0x1000;  // segment of the name and the DTA

// A drive C: of 500 files G000.GIF ... and 500 H000.GIF ..., and a machine running DOS on it.
struct FolderOf1000 {
  FolderOf1000() {
    char pattern[] = "/tmp/vpc-find-bench-XXXXXX";
    drive = mkdtemp(pattern);
    for (int i = 0; i < 500; ++i)
      for (char letter : {'g', 'h'}) {
        char name[16];
        std::snprintf(name, sizeof name, "/%c%03d.gif", letter, i);
        if (FILE* f = std::fopen((drive + name).c_str(), "wb")) std::fclose(f);
      }
    Profile profile;
    profile.window = false;
    std::strncpy(profile.drive_c, drive.c_str(), sizeof profile.drive_c - 1);
    m = Machine::boot(profile);
    install_dos(*m);
    std::string error;
    start_dos_process(*m, "bench", "", error);
    Regs dta;
    dta.ax = 0x1A00;
    dta.ds = kScratch;
    dta.dx = 0x100;
    intr(0x21, dta);
  }
  ~FolderOf1000() {
    m.reset();
    std::filesystem::remove_all(drive);
  }
  Regs with_name(uint16_t ax, const char* name) {
    m->write_block(linear(kScratch, 0), name, uint32_t(std::strlen(name) + 1));
    Regs r;
    r.ax = ax;
    r.ds = kScratch;
    intr(0x21, r);
    return r;
  }

  std::string drive;
  std::unique_ptr<Machine> m;
};

void BM_FindWildcard500Of1000(benchmark::State& state) {
  FolderOf1000 folder;
  for (auto _ : state) {
    int matches = 0;
    for (Regs r = folder.with_name(0x4E00, "G*.GIF"); !r.carry(); ++matches) {
      r = Regs{};
      r.ax = 0x4F00;
      intr(0x21, r);
    }
    if (matches != 500) state.SkipWithError("not 500 matches");
  }
}
BENCHMARK(BM_FindWildcard500Of1000)->Unit(benchmark::kMillisecond);

void BM_OpenOneNameOf1000(benchmark::State& state) {
  FolderOf1000 folder;
  for (auto _ : state) {
    Regs r = folder.with_name(0x3D00, "G250.GIF");
    if (r.carry()) state.SkipWithError("no file");
    Regs close;
    close.ax = 0x3E00;
    close.bx = r.ax;
    intr(0x21, close);
  }
}
BENCHMARK(BM_OpenOneNameOf1000)->Unit(benchmark::kMillisecond);

void BM_ViewerRunOf1000(benchmark::State& state, const char* argument) {
  FolderOf1000 folder;
  testing::RunOptions options;
  options.program = "vumex";
  options.args = {argument};
  options.drive_c = folder.drive;
  options.trace = false;
  for (auto _ : state)
    if (testing::run_headless(options).status != 1) state.SkipWithError("the viewer did not end with its message");
}
BENCHMARK_CAPTURE(BM_ViewerRunOf1000, wildcard_500, "g*.gif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ViewerRunOf1000, one_name, "g250.gif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pc
