// For the picture loaders' tests and fuzz targets: on a player machine in mode 13h with its
// buffers, a picture request as the player fills it (in the data segment, with its table of
// 16 colour ranges), a size hook that fills a smaller picture with the transparent colour
// and notes what it saw, and the loads themselves.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/heap.h"
#include "player/display.h"
#include "player/dos_services.h"
#include "player/iff_picture.h"
#include "player/memory.h"
#include "player/pcx_picture.h"
#include "player/player_data.h"
#include "player/player_testing.h"

namespace play::testing {

// What the size hook saw at its last call.
struct HookCall {
  int calls = 0;
  PictureSize size;
  uint8_t transparent_colour = 0;
  uint8_t dac[kColourCount * 3] = {};  // the DAC, red, green and blue of each entry
  uint8_t answer = 0;                  // what the hook answers
};
inline HookCall hook_call;

inline void read_dac(uint8_t* rgb) {
  pc::out8(0x3C7, 0);
  for (int i = 0; i < kColourCount * 3; ++i) rgb[i] = pc::in8(0x3C9);
}

// The player's fill of a picture smaller than the screen, then the answer asked for.
inline uint8_t fill_hook(PictureRequest& request, const PictureSize& size) {
  ++hook_call.calls;
  hook_call.size = size;
  hook_call.transparent_colour = request.transparent_colour;
  read_dac(hook_call.dac);
  if (size.width < kScreenWidth || size.height < kScreenHeight)
    far_fill(player_data().display.offscreen_bitmap.frame_segments[0], 0, kFrameBytes, request.transparent_colour);
  return hook_call.answer;
}

enum class Loader { iff, pcx };

struct PictureLoads {
  PictureRequest* request = nullptr;
  CycleRange* ranges = nullptr;  // kCycleRanges entries and one behind them that must stay clear

  // After the machine is up: mode 13h and the buffers, the last page block given back as the
  // player does around a load.
  PictureLoads() {
    set_mode_13h();
    init_buffers();
    DosBlocks& blocks = player_data().display.blocks;
    if (blocks.count > 2) {
      --blocks.count;
      blocks.segments[blocks.count] = free_block(blocks.segments[blocks.count]);
    }
    request = new (crt::malloc(sizeof(PictureRequest))) PictureRequest{};
    ranges = static_cast<CycleRange*>(crt::malloc(sizeof(CycleRange) * (kCycleRanges + 1)));
    reset_request();
    hook_call = HookCall{};
  }

  void reset_request() {
    *request = PictureRequest{};
    request->flags = kRequestColours;
    request->bitmap = near_ref(&player_data().display.offscreen_bitmap, sizeof(BitmapDescriptor));
    request->transparent_colour = kDefaultFillColour;
    for (int i = 0; i <= kCycleRanges; ++i) ranges[i] = CycleRange{};
    request->cycle_ranges = near_ref(ranges, sizeof(CycleRange) * kCycleRanges);
    request->cycle_capacity = kCycleRanges;
  }

  // Loads the file of drive C: into the off-screen bitmap and working_palette; the loader's result.
  int load(const std::string& name, Loader loader, PictureHook hook = fill_hook, bool with_palette = true) {
    const int handle = open_file(name.c_str(), kOpenRead);
    if (handle <= 0) return -1;
    PaletteEntry* palette = with_palette ? player_data().display.working_palette : nullptr;
    const int result = loader == Loader::iff ? load_iff_picture(handle, *request, palette, hook)
                                             : load_pcx_picture(handle, *request, palette, hook);
    close_file(handle);
    return result;
  }

  static std::vector<uint8_t> pixels() {
    std::vector<uint8_t> out(kFrameBytes);
    pc::machine().read_block(pc::linear(player_data().display.offscreen_bitmap.frame_segments[0], 0), out.data(),
                             kFrameBytes);
    return out;
  }
  static PaletteEntry* palette() { return player_data().display.working_palette; }
  static void fill_palette(uint8_t value) {
    PaletteEntry* palette = player_data().display.working_palette;
    std::fill(palette, palette + kColourCount, PaletteEntry{value, value, value, value});
  }
};

// The largest free block of DOS memory, in paragraphs.
inline uint16_t largest_free_paragraphs() {
  pc::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  pc::intr(0x21, r);
  return r.bx;
}

// For the fuzz entries: sentinels behind the frame and in the palette and a fresh request
// before a load; afterwards, what the load broke of that, or null.
inline constexpr uint8_t kLoadSentinel = 0x31;

struct GuardedLoad {
  uint16_t free_before = 0;

  explicit GuardedLoad(PictureLoads& loads) {
    far_fill(player_data().display.blocks.segments[0], kFrameBytes, kBlockBytes - kFrameBytes, kLoadSentinel);
    PictureLoads::fill_palette(kLoadSentinel);
    loads.reset_request();
    free_before = largest_free_paragraphs();
  }

  static bool palette_untouched() {
    const PaletteEntry* palette = PictureLoads::palette();
    for (int i = 0; i < kColourCount; ++i)
      if (palette[i].red != kLoadSentinel || palette[i].zero != kLoadSentinel) return false;
    return true;
  }

  // What every load must leave behind: the bytes after the frame, no read buffer, every
  // DOS block given back.
  const char* broken() const {
    const uint16_t frame = player_data().display.blocks.segments[0];
    for (uint32_t at = kFrameBytes; at < kBlockBytes; ++at)
      if (pc::peek8(frame, uint16_t(at)) != kLoadSentinel) return "a write past the frame";
    if (player_data().read_buffer.segment != 0) return "the read buffer is still held";
    if (largest_free_paragraphs() != free_before) return "a DOS block was not given back";
    return nullptr;
  }
};

// `count` damaged copies of the seeds for a fuzz corpus: a few bytes changed (every fourth
// copy within its first `header_bytes`), every second one cut short.
inline std::vector<std::vector<uint8_t>> damaged_copies(const std::vector<std::vector<uint8_t>>& seeds, int count,
                                                        uint32_t random_seed, size_t header_bytes) {
  std::mt19937 random(random_seed);
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f = seeds[size_t(i) % seeds.size()];
    const size_t span = i % 4 == 0 ? std::min(header_bytes, f.size()) : f.size();
    for (int k = 0; k < 4; ++k) f[random() % span] = uint8_t(random());
    if (i % 2) f.resize(random() % (f.size() + 1));
    out.push_back(f);
  }
  return out;
}

// A fuzz target's entry: one load on a machine kept for the whole run (without video, as
// the run-time's fuzz targets); a broken promise aborts with its text.
using LoadCheck = std::string (*)(PlayerMachine& pc, PictureLoads& loads, const uint8_t* data, size_t size);
inline int fuzz_one_load(const char* loader, LoadCheck check, const uint8_t* data, size_t size) {
  static PlayerMachine machine({.video = false});
  static PictureLoads loads;
  const std::string failure = check(machine, loads, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", loader, failure.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace play::testing
