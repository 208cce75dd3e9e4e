// Comparing a rendered frame with the picture a test computes for itself.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/video/display.h"

namespace pc::testing_video {

inline uint32_t at(const Frame& f, uint32_t x, uint32_t y) { return f.pixels[size_t(y) * f.width + x]; }

// Compares the first `lines` lines of the frame with want(x, y); reports the first difference.
template <typename Want>
void expect_frame(const Frame& f, uint32_t lines, Want want) {
  ASSERT_GE(f.height, lines);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t x = 0; x < f.width; ++x)
      if (at(f, x, y) != want(x, y)) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << at(f, x, y) << " not " << want(x, y);
        return;
      }
}

}  // namespace pc::testing_video
