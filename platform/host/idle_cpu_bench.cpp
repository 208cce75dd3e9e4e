// Host CPU share of programs in a window, measured over a few seconds of wall time under
// Xvfb (the pointer outside the window): programs that wait (goal: at most 1 % of one core)
// and the player at 70 frames a second (goal: at most 3 %).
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

std::string issue_folder() {
  if (const char* issue = std::getenv("VPC_ISSUE"); issue && *issue) return issue;
  return (std::filesystem::path(bin_folder()).parent_path() / "issue").string();
}

// Starts the program in the sample issue's folder, presses `keys` in its window (none: "-"),
// and prints its CPU clock ticks over the measuring time and the ticks per second.
constexpr const char* kScript = R"(
issue=$1; seconds=$2; keys=$3; shift 3
cd "$issue"
xdotool mousemove 0 0
VPC_DISPLAY=window "$@" > /dev/null 2>&1 &
pid=$!
sleep 1
if [ "$keys" != - ]; then
  wid=$(xdotool search --name "^$(basename "$1")\$" | head -1)
  xdotool windowfocus "$wid"; sleep 0.2; xdotool key $keys
fi
sleep 0.5
a=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$seconds"
b=$(awk '{print $14+$15}' /proc/$pid/stat)
kill $pid
echo $((b-a)) $(getconf CLK_TCK)
)";

struct WindowRun {
  const char* keys;      // pressed before measuring, or "-"
  const char* program;   // in the bin folder
  const char* args;
};

// Benchmark arguments index this table.
constexpr WindowRun kRuns[] = {
    {"-", "host_probe", ""},                                 // a key poll in text mode (PROBE_MODE=idle)
    {"-", "menu_ega", ""},                                   // the contents menu
    {"-", "vumex", ""},                                      // the viewer's chooser
    {"-", "vun", "vun3.exe"},                                // a picture waiting for a key
    {"space", "play", "rate 70 loop 1000 demo.anm"},         // a paused animation
    {"-", "play", "rate 70 loop 1000 demo.anm"},             // the animation at 70 frames a second
};

void BM_WindowCpuShare(benchmark::State& state) {
  const WindowRun& run = kRuns[state.range(0)];
  std::string program = bin_folder() + "/" + run.program;
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0 ||
      access(program.c_str(), X_OK) != 0) {
    state.SkipWithError("needs xvfb-run, xdotool and the programs");
    return;
  }
  state.SetLabel(std::string(run.program) + " " + run.args + (run.keys[0] != '-' ? std::string(" after ") + run.keys : ""));
  std::string script = (std::filesystem::temp_directory_path() / ("vpc-cpu-" + std::to_string(getpid()) + ".sh")).string();
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kScript, f);
    std::fclose(f);
  }
  double share = -1;
  for (auto _ : state) {
    std::string command = "PROBE_MODE=idle xvfb-run -a -n " + std::to_string(100 + getpid() % 400) +
                          " -s '-screen 0 1280x1024x24 -noreset' sh " + script + " " + issue_folder() + " " +
                          std::to_string(kMeasureSeconds) + " " + run.keys + " " + program + " " + run.args +
                          " 2>/dev/null";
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
    state.SkipWithError("could not measure the program");
    return;
  }
  state.counters["cpu_percent_of_one_core"] = share;
}
BENCHMARK(BM_WindowCpuShare)->DenseRange(0, int(std::size(kRuns)) - 1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
