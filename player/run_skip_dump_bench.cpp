// RunSkipDump decoding, host time per frame: into a host buffer and into mode 13h video
// memory through the platform's span writes, beside ffmpeg decoding the same files
// (ffmpeg -benchmark: its real time over the frames it decoded). Two files: 300 frames of
// small changes, and 100 frames of full-screen noise (one record a page).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/display.h"
#include "player/player_testing.h"
#include "player/run_skip_dump.h"
#include "tools/media/anm_writer.h"
#include "tools/media/frame_sets.h"
#include "tools/media/oracles.h"

namespace play {
namespace {

using media::Bytes;

enum Kind { kSmallDeltas = 0, kNoise = 1 };

struct Animation {
  Bytes file;
  std::vector<Bytes> deltas;  // each record's operations, after its head and type word
};

Animation make_animation(Kind kind) {
  const std::vector<Bytes> frames = kind == kSmallDeltas ? media::moving_frames(300, 7) : media::noise_frames(100);
  std::array<media::Rgb8, 256> palette{};
  for (size_t i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  const media::AnmFile anm = media::animation_from_frames(frames, palette, 70, false);
  Animation a;
  std::string error;
  media::write_anm(anm, a.file, error);
  for (const Bytes& record : anm.records) a.deltas.emplace_back(record.begin() + 4, record.end());
  return a;
}

const Animation& animation(Kind kind) {
  static const Animation files[2] = {make_animation(kSmallDeltas), make_animation(kNoise)};
  return files[kind];
}

const char* name_of(Kind kind) { return kind == kSmallDeltas ? "300 small deltas" : "100 noise frames"; }

// One frame a iteration, the records in order and round again (the first writes every byte).
template <class Frame>
void decode_frames(benchmark::State& state, Frame& frame) {
  const Animation& a = animation(Kind(state.range(0)));
  size_t next = 0, bytes = 0;
  for (auto _ : state) {
    const Bytes& ops = a.deltas[next];
    const DeltaResult result = decode_run_skip_dump(uint32_t(ops.size()), ops.data(), frame);
    benchmark::DoNotOptimize(result);
    bytes += ops.size();
    next = (next + 1) % a.deltas.size();
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetLabel(name_of(Kind(state.range(0))));
}

void BM_RunSkipDumpHost(benchmark::State& state) {
  Bytes screen(kDeltaFrameBytes, 0);
  HostFrame frame{screen.data()};
  decode_frames(state, frame);
}
BENCHMARK(BM_RunSkipDumpHost)->Arg(kSmallDeltas)->Arg(kNoise);

void BM_RunSkipDumpMode13h(benchmark::State& state) {
  testing::PlayerMachine pc({.trace = false, .limit_seconds = UINT32_MAX});
  set_mode_13h();
  MachineFrame frame{pc::linear(kScreenSegment, 0)};
  decode_frames(state, frame);
}
BENCHMARK(BM_RunSkipDumpMode13h)->Arg(kSmallDeltas)->Arg(kNoise);

// ffmpeg's own figure: its real time (-benchmark, in milliseconds) over the frames it
// decoded, one run a iteration.
void BM_RunSkipDumpFfmpeg(benchmark::State& state) {
  if (!media::oracles::have_program("ffmpeg")) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  const Animation& a = animation(Kind(state.range(0)));
  media::oracles::TempDir dir;
  dir.write("f.anm", a.file);
  const std::string command = "ffmpeg -nostdin -hide_banner -nostats -benchmark -i " + dir.path("f.anm") +
                              " -f null - 2>&1";
  for (auto _ : state) {
    const std::string out = media::oracles::run(command);
    const size_t at = out.find("rtime=");
    double seconds = 0;
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "rtime=%lfs", &seconds) != 1) {
      state.SkipWithError(("no time from ffmpeg: " + out).c_str());
      return;
    }
    state.SetIterationTime(seconds / double(a.deltas.size()));
  }
  state.SetLabel(name_of(Kind(state.range(0))));
}
BENCHMARK(BM_RunSkipDumpFfmpeg)->Arg(kSmallDeltas)->Arg(kNoise)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace play
