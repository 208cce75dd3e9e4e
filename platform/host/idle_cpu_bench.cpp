// Host CPU share of a program that waits for a key in a window (polling INT 16h AH=01h),
// measured over a few seconds of wall time under Xvfb. Goal: under 5 % of one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kMeasureSeconds = 5;

std::string bin_folder() {
  if (const char* bin = std::getenv("VPC_BIN"); bin && *bin) return bin;
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "build/bin";
  exe[n] = 0;
  return std::filesystem::path(exe).parent_path().string();
}

// Prints the probe's CPU clock ticks over the measuring time and the ticks per second.
constexpr const char* kScript = R"(
probe=$1; seconds=$2
VPC_DISPLAY=window PROBE_MODE=idle "$probe" > /dev/null 2>&1 &
pid=$!
sleep 1
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$seconds"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
kill $pid
echo $((b-a)) $(getconf CLK_TCK)
)";

void BM_IdleWindowCpuShare(benchmark::State& state) {
  std::string probe = bin_folder() + "/host_probe";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0 || access(probe.c_str(), X_OK) != 0) {
    state.SkipWithError("needs xvfb-run and host_probe");
    return;
  }
  std::string script = (std::filesystem::temp_directory_path() / ("vpc-idle-" + std::to_string(getpid()) + ".sh")).string();
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kScript, f);
    std::fclose(f);
  }
  double share = -1;
  for (auto _ : state) {
    std::string command = "xvfb-run -a -n " + std::to_string(100 + getpid() % 400) + " -s '-screen 0 1280x1024x24' sh " + script + " " + probe + " " +
                          std::to_string(kMeasureSeconds) + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    long ticks = -1, per_second = 0;
    if (p) {
      if (std::fscanf(p, "%ld %ld", &ticks, &per_second) != 2) ticks = -1;
      pclose(p);
    }
    if (ticks >= 0 && per_second > 0) share = 100.0 * double(ticks) / double(per_second) / kMeasureSeconds;
  }
  std::filesystem::remove(script);
  if (share < 0) {
    state.SkipWithError("could not measure the probe");
    return;
  }
  state.counters["cpu_percent_of_one_core"] = share;
}
BENCHMARK(BM_IdleWindowCpuShare)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
