// The ten pictures of the sample issue, drawn here: 320x200 in 256 colours.
#pragma once
#include <vector>

#include "tools/picture_builder/picture_builder.h"

namespace picture_builder {

inline constexpr int kIssuePictures = 10;

// Picture n (1-10) of the issue, the one that goes into "vun<n>.exe".
IndexedImage issue_picture(int n);

// Writes text with the 8x8 ROM font, each dot `scale` x `scale` pixels.
void draw_text(IndexedImage& image, int x, int y, const char* text, uint8_t colour, int scale);

}  // namespace picture_builder
