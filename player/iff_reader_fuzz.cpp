// Fuzz entry for the IFF group reader: the input is the file. A client walks every group
// it meets (nested FORMs opened in turn, a few levels deep), reads part of each chunk and
// skips the rest, and checks what the reader promises at every step: a context's position
// less what it read of the chunk stays at the end of the chunk's header, no group reaches
// past its parent, positions only grow, and every step ends. Any broken promise, and any
// access outside the data segment, is a failure.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/runtime/crt/heap.h"
#include "player/dos_services.h"
#include "player/iff_reader.h"
#include "player/player_data.h"
#include "player/read_buffer.h"

namespace play {

namespace {

constexpr int kMaxDepth = 6;
constexpr int32_t kReadBytes = 24;

struct Walk {
  std::string failure;
  int32_t file_size = 0;
  int steps = 0;
  uint8_t* scratch = nullptr;  // in the data segment

  void fail(const std::string& what) {
    if (failure.empty()) failure = what;
  }
};

Walk* walk = nullptr;

IffResult walk_group(IffContext& found, int depth);

IffResult on_group(IffContext& found) { return walk_group(found, 1); }
const IffClientProcs kProcs{on_group, reject_group, on_group, on_group};

IffResult walk_group(IffContext& found, int depth) {
  auto* group = static_cast<IffContext*>(crt::malloc(sizeof(IffContext)));
  if (!group) return kIffInternalError;
  new (group) IffContext{};
  IffResult result = open_group(found, *group);
  if (group->bound > found.bound && result == kIffOk) walk->fail("a group reaches past its parent");
  int32_t last = group->position;
  while (result >= 0 && walk->failure.empty()) {
    if (++walk->steps > walk->file_size + 8) {
      walk->fail("the steps do not end");
      break;
    }
    result = next_form_chunk(*group);
    if (group->position < last) walk->fail("a position went back");
    last = group->position;
    if (result < 0) break;
    const int32_t header_end = group->position - group->chunk_read;
    if (group->chunk_size < 0 || header_end + group->chunk_size > group->bound) walk->fail("a chunk passes its group");
    if (result == kIdForm && depth < kMaxDepth) {
      const IffResult inner = walk_group(*group, depth + 1);
      if (inner != kIffFinished && inner != kIffBadForm) result = inner;
    } else {
      const int32_t want = group->chunk_size < kReadBytes ? group->chunk_size : kReadBytes;
      const IffResult read = read_chunk_bytes(*group, walk->scratch, want / 2);
      if (read == kIffOk && read_chunk_bytes(*group, walk->scratch, want - want / 2) < 0) result = kIffMangledFile;
      if (read < 0) result = read;
    }
    if (result >= 0 && group->position - group->chunk_read != header_end) walk->fail("position and chunk_read disagree");
  }
  close_group(*group);
  crt::free(group);
  return result == kIffEndOfGroup ? kIffFinished : result;
}

}  // namespace

// Returns "" when every promise held, else what went wrong.
std::string check_iff_file(const std::string& drive_c, const uint8_t* data, size_t size, bool with_buffer) {
  if (std::FILE* out = std::fopen((drive_c + "/FUZZ.IFF").c_str(), "wb")) {
    if (size != 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  Walk w;
  w.file_size = int32_t(size);
  w.scratch = static_cast<uint8_t*>(crt::malloc(kReadBytes));
  if (!w.scratch) return "no heap for the scratch bytes";
  walk = &w;
  const int handle = open_file("FUZZ.IFF", kOpenRead);
  if (handle <= 0) return "the file did not open";
  if (with_buffer) open_read_buffer(0);
  const IffResult result = read_iff_file(handle, &kProcs);
  close_read_buffer(handle);
  close_file(handle);
  crt::free(w.scratch);
  walk = nullptr;
  if (result > 0) w.fail("the whole read ended with a chunk id");
  return w.failure;
}

}  // namespace play

#ifdef VPC_FUZZ_TARGET
#include "player/player_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static play::testing::PlayerMachine machine({.video = false});
  const std::string failure = play::check_iff_file(machine.dir, data, size, size % 2 == 0);
  if (!failure.empty()) {
    std::fprintf(stderr, "iff reader: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
#endif
