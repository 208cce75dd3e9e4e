// Frame sequences for animation fixtures: 320x200 frames of one byte a pixel (64000 bytes).
#pragma once
#include <vector>

#include "tools/media/bytes.h"

namespace media {

// A banded background on which a few small boxes change colour from frame to frame: small
// deltas of short dumps, runs and skips.
std::vector<Bytes> moving_frames(int count, unsigned seed);
// Every byte random in every frame: deltas of long dumps over the whole screen.
std::vector<Bytes> noise_frames(int count);

}  // namespace media
