/*
 * Builds repeatable test frames from a seeded generator, so equal arguments give equal sequences.
 */
#include "tools/media/frame_sets.h"

#include <random>

#include "tools/media/run_skip_dump.h"

namespace media {

std::vector<Bytes> moving_frames(int count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes frame(kFrameBytes);
  for (size_t i = 0; i < kFrameBytes; ++i) frame[i] = uint8_t(i / 320 + (i % 320) / 40);
  std::vector<Bytes> frames;
  for (int f = 0; f < count; ++f) {
    for (int k = 0; k < 5; ++k) {  // a few small boxes change
      // Box bytes reach at most 9 * 320 + 11 = 2891 past `at`, so the margin of 3300 keeps them
      // inside the frame.
      const size_t at = random() % (kFrameBytes - 3300);
      for (size_t y = 0; y < 10; ++y)
        for (size_t x = 0; x < 1 + random() % 12; ++x) frame[at + y * 320 + x] = uint8_t(random() % 4 + f);
    }
    // `frame` is copied, not reset, so each frame keeps the earlier boxes.
    frames.push_back(frame);
  }
  return frames;
}

std::vector<Bytes> noise_frames(int count) {
  std::mt19937 random(9);
  std::vector<Bytes> frames(size_t(count), Bytes(kFrameBytes, 0));
  for (Bytes& f : frames)
    for (uint8_t& b : f) b = uint8_t(random());
  return frames;
}

}  // namespace media
