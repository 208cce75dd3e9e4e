/*
 * Draws ten pictures of 320 by 200 pixels in 256 colours from formulas alone and hands one out by
 * number. Each drawing starts from a blank image, fills the palette and stores indices into it, so
 * a stretch of the palette doubles as a scale of shades and the index arithmetic must stay within
 * its stretch. Pixels pass through set, which clips them to the image. Lettering goes on last,
 * over the finished background, from the 8x8 BIOS font.
 */
#include "tools/picture_builder/issue_pictures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "platform/bios/fonts.h"

namespace picture_builder {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kPi = 3.14159265358979323846;

IndexedImage blank() {
  IndexedImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.assign(size_t(kWidth) * kHeight, 0);
  return image;
}

void set(IndexedImage& image, int x, int y, uint8_t c) {
  // Points outside the image are dropped, so text and shadows may hang over an edge without harm.
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[size_t(y) * image.width + size_t(x)] = c;
}

// The clamp must come before the cast, because converting a double outside the range of uint8_t is
// undefined. Fractions are cut off, not rounded.
uint8_t clamp8(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

vun::Rgb8 hsv(double hue, double saturation, double value) {
  // The hue is a turn of the colour wheel, so 1.0 is the same as 0, and it must not be negative. A
  // hue of 0.5 at full saturation and value gives h = 3, sector 3 and f = 0, hence red 0, green 1,
  // blue 1.
  const double h = std::fmod(hue, 1.0) * 6;
  const int sector = int(h);
  const double f = h - sector;
  const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
  }
  return {clamp8(r * 255), clamp8(g * 255), clamp8(b * 255)};
}

// Palette from colour stops at indices (first stop at 0, last at 255).
void ramp(IndexedImage& image, std::initializer_list<std::pair<int, vun::Rgb8>> stops) {
  auto prev = *stops.begin();
  for (auto stop : stops) {
    for (int i = prev.first; i <= stop.first; ++i) {
      // On the first pass the stop is its own predecessor; t is then set to 1, which avoids
      // dividing zero by zero and fills that one entry. Stops must come in rising order.
      // Neighbouring stops such as 127 and 128 leave nothing to blend and make a hard edge.
      const double t = stop.first == prev.first ? 1.0 : double(i - prev.first) / (stop.first - prev.first);
      image.palette[size_t(i)] = {clamp8(prev.second.red + (stop.second.red - prev.second.red) * t),
                                  clamp8(prev.second.green + (stop.second.green - prev.second.green) * t),
                                  clamp8(prev.second.blue + (stop.second.blue - prev.second.blue) * t)};
    }
    prev = stop;
  }
}

// A caption with a dark shadow, centred at row y.
void caption(IndexedImage& image, int y, const char* text, uint8_t colour, uint8_t shadow, int scale = 1) {
  // Centring is across the width only, and y is the top row of the letters. "PLASMA" at scale 2 is
  // 6 * 16 = 96 pixels wide and starts at x = 112. The shadow is drawn first so that the letters
  // cover it.
  const int x = (kWidth - int(std::strlen(text)) * 8 * scale) / 2;
  draw_text(image, x + scale, y + scale, text, shadow, scale);
  draw_text(image, x, y, text, colour, scale);
}

IndexedImage plasma() {
  IndexedImage image = blank();
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = hsv(i / 256.0, 0.85, 1.0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Four sines add up to between -4 and 4, which (v + 4) * 32 spreads over 0 to 256; the mask
      // folds 256 back to 0.
      const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                       std::sin(std::hypot(x - 160.0, y - 100.0) / 9.0);
      set(image, x, y, uint8_t(int((v + 4) * 32) & 0xFF));
    }
  // The caption needs a black and a white entry, so these two replace hues; plasma pixels with
  // index 0 or 255 change with them.
  image.palette[0] = {0, 0, 0};
  image.palette[255] = {255, 255, 255};
  caption(image, 92, "PLASMA", 255, 0, 2);
  return image;
}

IndexedImage mandelbrot() {
  IndexedImage image = blank();
  ramp(image, {{0, {0, 0, 32}}, {64, {32, 64, 200}}, {128, {255, 255, 255}}, {192, {255, 160, 0}}, {254, {96, 0, 0}}, {255, {0, 0, 0}}});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::complex<double> c(-2.2 + x * 3.2 / kWidth, -1.2 + y * 2.4 / kHeight);
      std::complex<double> z = 0;
      // A point still inside radius 2 after 255 steps gets index 255, black. The others get n * 5
      // modulo 255, which cannot reach 255: n = 51 gives 0 and n = 60 gives 45.
      int n = 0;
      while (n < 255 && std::norm(z) < 4) z = z * z + c, ++n;
      set(image, x, y, uint8_t(n == 255 ? 255 : (n * 5) % 255));
    }
  return image;
}

IndexedImage tunnel() {
  IndexedImage image = blank();
  ramp(image, {{0, {0, 0, 0}}, {127, {0, 160, 255}}, {128, {0, 0, 0}}, {255, {255, 96, 200}}});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - 160.0, dy = y - 100.0;
      // The centre has distance 0, and the lower limit of 1 keeps the division below defined.
      const double distance = std::max(1.0, std::hypot(dx, dy));
      // The angle is scaled to 0 to 128, four whole periods of 32, so the checks meet without a
      // seam on the left where atan2 jumps.
      const int u = int(4096.0 / distance) & 31, v = int((std::atan2(dy, dx) / kPi + 1) * 64) & 31;
      // The limit of 127 keeps the shade inside its half of the palette; the corners, about 188
      // pixels out, would otherwise reach 169.
      const int shade = std::min(127, int(distance * 0.9));
      set(image, x, y, uint8_t(((u < 16) != (v < 16) ? 128 : 0) + shade));
    }
  return image;
}

IndexedImage sunset() {
  IndexedImage image = blank();
  // Indices 0 to 99 are the sky, 100 the sun, 101 to 140 the ridges and 141 to 255 the sea.
  ramp(image, {{0, {40, 0, 90}}, {60, {220, 60, 60}}, {99, {255, 200, 80}}, {100, {255, 250, 180}},
               {101, {30, 20, 40}}, {140, {70, 40, 70}}, {141, {10, 20, 60}}, {255, {80, 140, 200}}});
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < kWidth; ++x) set(image, x, y, uint8_t(y * 99 / 119));
  for (int y = 0; y < 120; ++y)  // the sun
    for (int x = 0; x < kWidth; ++x)
      if (std::hypot(x - 210.0, y - 62.0) < 26) set(image, x, y, 100);
  // The far ridge goes first so that the near one covers it. It can start no higher than row 56,
  // where its index grows to 125 + 63 / 4 = 140, the last one before the sea.
  for (int x = 0; x < kWidth; ++x) {  // two mountain ridges
    const int far_top = 78 + int(14 * std::sin(x / 37.0) + 8 * std::sin(x / 13.0));
    const int near_top = 96 + int(10 * std::sin(x / 23.0 + 1) + 5 * std::sin(x / 7.0));
    for (int y = far_top; y < 120; ++y) set(image, x, y, uint8_t(125 + (y - far_top) / 4));
    for (int y = near_top; y < 120; ++y) set(image, x, y, uint8_t(101 + (y - near_top) / 3));
  }
  for (int y = 120; y < kHeight; ++y)  // the sea, with the sun's reflection in stripes
    for (int x = 0; x < kWidth; ++x) {
      // The reflection narrows from 30 pixels on either side at row 120 to 11 at row 199. It shows
      // in two rows of five, and x / 9 shifts the stripes step by step.
      const bool glitter = std::abs(x - 210) < 30 - (y - 120) / 4 && ((y + x / 9) % 5) < 2;
      set(image, x, y, glitter ? 99 : uint8_t(141 + (y - 120) * 114 / 79));
    }
  return image;
}

IndexedImage checker_floor() {
  IndexedImage image = blank();
  ramp(image, {{0, {0, 20, 60}}, {99, {120, 200, 255}}, {100, {0, 0, 0}}, {177, {255, 255, 255}},
               {178, {0, 0, 0}}, {255, {255, 40, 40}}});
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < kWidth; ++x) set(image, x, y, uint8_t(y));
  for (int y = 100; y < kHeight; ++y) {
    // Depth falls from 1000 at row 100 to about 39 at the bottom. Subtracting 96 and not 100 keeps
    // the divisor at 4 or more.
    const double z = 4000.0 / (y - 96);
    // The fade stops at 77 from row 160 on, so the light squares end at 177 and the dark ones at
    // 255.
    const int fade = std::min(77, (y - 100) * 77 / 60);
    for (int x = 0; x < kWidth; ++x) {
      const double u = (x - 160) * z / 160.0;
      // Rounding down with floor is needed left of the centre: plain truncation would join the
      // squares on either side of zero into one of double width.
      const bool dark = (int(std::floor(u / 40)) + int(z / 40)) & 1;
      set(image, x, y, uint8_t(dark ? 178 + fade : 100 + fade));
    }
  }
  caption(image, 30, "VORKAL NEWS", 177, 100, 3);
  return image;
}

IndexedImage xor_pattern() {
  IndexedImage image = blank();
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i / 4), uint8_t(i), uint8_t(255 - i / 2)};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) set(image, x, y, uint8_t((x ^ y) + (x & y) / 4));
  return image;
}

IndexedImage julia() {
  IndexedImage image = blank();
  ramp(image, {{0, {0, 0, 0}}, {40, {0, 80, 40}}, {120, {160, 255, 80}}, {200, {255, 255, 220}}, {255, {255, 255, 255}}});
  const std::complex<double> c(-0.8, 0.156);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Here the pixel sets the starting z and c stays fixed, the reverse of mandelbrot.
      std::complex<double> z(-1.6 + x * 3.2 / kWidth, -1.0 + y * 2.0 / kHeight);
      int n = 0;
      while (n < 255 && std::norm(z) < 4) z = z * z + c, ++n;
      set(image, x, y, uint8_t(std::min(255, n * 3)));
    }
  return image;
}

IndexedImage spiral() {
  IndexedImage image = blank();
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = hsv(0.55 + i / 1024.0, 0.7, (i % 32) / 31.0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - 160.0, dy = (y - 100.0) * 1.2;
      // The angle runs from 0 to 1. Multiplied by 3 * 256 it passes through whole turns of the
      // palette, so no seam shows where it jumps back.
      const double angle = std::atan2(dy, dx) / (2 * kPi) + 0.5;
      set(image, x, y, uint8_t(int(angle * 256 * 3 + std::hypot(dx, dy) * 2) & 0xFF));
    }
  return image;
}

IndexedImage title_card() {
  IndexedImage image = blank();
  // Entries 0 to 199 serve one screen row each; 200 and 201 are kept for shadow and letters.
  ramp(image, {{0, {10, 0, 40}}, {199, {200, 40, 120}}, {200, {0, 0, 0}}, {201, {255, 255, 0}}, {255, {255, 255, 255}}});
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) set(image, x, y, uint8_t(y));
  for (int x = 0; x < kWidth; x += 2) set(image, x, 40, 255), set(image, x + 1, 150, 255);
  caption(image, 56, "VORKAL", 201, 200, 4);
  caption(image, 96, "NEWS #04", 201, 200, 3);
  caption(image, 134, "SELF-DISPLAYING PICTURES", 255, 200);
  return image;
}

IndexedImage palette_chart() {
  IndexedImage image = blank();
  for (int i = 0; i < 256; ++i) {
    const int row = i / 16, column = i % 16;
    image.palette[size_t(i)] = hsv(column / 16.0, 1.0 - row / 20.0, 0.25 + row * 0.05);
  }
  image.palette[0] = {0, 0, 0};
  image.palette[255] = {255, 255, 255};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int column = x / 20, row = (y - 8) / 12;
      // The test of y is needed because -7 / 12 is 0 in C++, which would put the title rows into
      // the first row of cells. Sixteen rows of 12 from row 8 end exactly at 200.
      const bool in_cell = y >= 8 && row < 16 && x % 20 != 19 && (y - 8) % 12 != 11;
      set(image, x, y, in_cell ? uint8_t(row * 16 + column) : 0);
    }
  caption(image, 0, "256 COLOURS", 255, 0);
  return image;
}

}  // namespace

void draw_text(IndexedImage& image, int x, int y, const char* text, uint8_t colour, int scale) {
  for (int i = 0; text[i]; ++i) {
    // The cast to uint8_t keeps characters above 127 from becoming a negative index where char is
    // signed. Each glyph takes 8 bytes, one a row, with the leftmost pixel in bit 80h; clear bits
    // leave the background as it is.
    const uint8_t* glyph = &pc::kFont8x8[size_t(uint8_t(text[i])) * 8];
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column)
        if (glyph[row] & (0x80 >> column))
          for (int sy = 0; sy < scale; ++sy)
            for (int sx = 0; sx < scale; ++sx)
              set(image, x + (i * 8 + column) * scale + sx, y + row * scale + sy, colour);
  }
}

IndexedImage issue_picture(int n) {
  switch (n) {
    case 1: return title_card();
    case 2: return plasma();
    case 3: return mandelbrot();
    case 4: return sunset();
    case 5: return tunnel();
    case 6: return checker_floor();
    case 7: return julia();
    case 8: return xor_pattern();
    case 9: return spiral();
    // Any number outside 1 to 9 gets the chart, so no call fails.
    default: return palette_chart();
  }
}

}  // namespace picture_builder
