/*
 * Draws sample pictures and an animation by formula, then encodes them and a script into a list of
 * named files. The picture functions start from a canvas, choose palette entries and plot colour
 * indices, mostly through set, which clips at the edges. The indices and the palette must agree: a
 * shading formula has to stay inside the block of entries its ramp fills, above all where that
 * block later cycles. demo_frames and demo_palette share such blocks although they are separate
 * functions, and sample_files brings the two together.
 */
#include "tools/media/sample_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/media/anm_writer.h"
#include "tools/media/bsave_writer.h"
#include "tools/media/gif_writer.h"
#include "tools/media/iff_writer.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"
#include "tools/picture_builder/issue_pictures.h"

namespace media {

namespace {

constexpr double kPi = 3.14159265358979323846;

IndexedImage canvas(int width, int height, uint8_t colour = 0) {
  IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels.assign(size_t(width) * size_t(height), colour);
  return image;
}

// Points outside the image are dropped, so shapes may hang over an edge. Without the test a
// negative coordinate would become a huge index.
void set(IndexedImage& image, int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.pixels[size_t(y) * image.width + size_t(x)] = colour;
}

// Both corners are included; if the second lies before the first, nothing is drawn.
void fill(IndexedImage& image, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set(image, x, y, colour);
}

void disc(IndexedImage& image, int cx, int cy, int radius, uint8_t colour) {
  for (int y = -radius; y <= radius; ++y)
    for (int x = -radius; x <= radius; ++x)
      if (x * x + y * y <= radius * radius) set(image, cx + x, cy + y, colour);
}

int text_width(const char* text, int scale) { return int(std::strlen(text)) * 8 * scale; }

// A value far from any real position, because the scroller passes genuine negative x values down
// to -280.
constexpr int kCentre = -0x10000;

// Text in the 8x8 font with a shadow one dot down and right; at x = kCentre centred on the image.
void caption(IndexedImage& image, int x, int y, const char* text, uint8_t colour, uint8_t shadow, int scale) {
  // A text of 23 characters at scale 1 is 184 dots wide and starts at (320 - 184) / 2 = 68 on a
  // 320-dot image.
  if (x == kCentre) x = (image.width - text_width(text, scale)) / 2;
  picture_builder::draw_text(image, x + scale, y + scale, text, shadow, scale);
  picture_builder::draw_text(image, x, y, text, colour, scale);
}

// The clamp comes before the conversion, since converting a double outside the range of uint8_t is
// undefined. Fractions are cut off, not rounded.
uint8_t clamp8(double v) { return uint8_t(std::clamp(v, 0.0, 255.0)); }

Rgb8 mix(Rgb8 a, Rgb8 b, double t) {
  return {clamp8(a.red + (b.red - a.red) * t), clamp8(a.green + (b.green - a.green) * t), clamp8(a.blue + (b.blue - a.blue) * t)};
}

// Entries first … last blend from one colour to the other.
void ramp(IndexedImage& image, int first, int last, Rgb8 from, Rgb8 to) {
  // A ramp of one entry takes the end colour; without that case the blend would be 0 / 0.
  for (int i = first; i <= last; ++i) image.palette[size_t(i)] = mix(from, to, last == first ? 1.0 : double(i - first) / (last - first));
}

// Three cosines a third of a turn apart, so t = 1 meets t = 0 and a range coloured this way can
// rotate without a seam. At t = 0 the colour is 255, 64, 64.
Rgb8 rainbow(double t) {
  const double h = std::fmod(t, 1.0) * 2 * kPi;
  return {clamp8(128 + 127 * std::cos(h)), clamp8(128 + 127 * std::cos(h - 2 * kPi / 3)), clamp8(128 + 127 * std::cos(h + 2 * kPi / 3))};
}

// The viewer's built-in 256 colours (6-bit values widened to 8 bits as v × 4 + v ÷ 16), so
// that a picture in them looks the same in the viewer, which takes only 16 colours from a
// PCX header, and in the player, which reads the 256-colour trailer.
Rgb8 builtin_colour(int i) {
  int r = 0, g = 0, b = 0;
  if (i < 16) {
    const int bright = i & 8 ? 21 : 0;
    r = (i & 4 ? 42 : 0) + bright, g = (i & 2 ? 42 : 0) + bright, b = (i & 1 ? 42 : 0) + bright;
    // Colour 6 would come out as 42, 42, 0; halving its green makes it brown, 170, 85, 0 once
    // widened, as in kEgaColours.
    if (i == 6) g = 21;
  } else if (i < 64) {
    // Entries 16 to 63 are three ramps of 16 steps, each running from 3 to 63 in two components at
    // once.
    const int v = 3 + 4 * (i % 16);
    if (i < 32) r = g = v;
    else if (i < 48) g = b = v;
    else r = b = v;
  } else {
    const int v = i % 64;
    if (i < 128) r = v;
    else if (i < 192) g = v;
    else b = v;
  }
  // Adding v / 16 stretches the scale to its full end: 63 becomes 252 + 3 = 255, and 42 becomes
  // 170.
  auto widen = [](int v) { return uint8_t(v * 4 + v / 16); };
  return {widen(r), widen(g), widen(b)};
}

// demo.anm's scene without its moving parts: sky, the cycling band, ground.
constexpr int kBandTop = 136, kBandBottom = 143, kGroundTop = 144;
constexpr int kBallRadius = 13, kScrollerY = 16;
constexpr const char* kScrollText = "VORKAL NEWS #04   ";

void demo_background(IndexedImage& frame) {
  // Spreads the sky over entries 16 to 63: row 0 gives 16 and row 135 gives 16 + 47 = 63.
  for (int y = 0; y < kBandTop; ++y) fill(frame, 0, y, 319, y, uint8_t(16 + y * 47 / (kBandTop - 1)));
  // Each index fills a bar 10 dots wide, so the 320 dots show the 32 entries once and the colours
  // appear to travel when the range cycles.
  for (int y = kBandTop; y <= kBandBottom; ++y)
    for (int x = 0; x < 320; ++x) set(frame, x, y, uint8_t(kBandLow + (x / 10) % 32));
  // The gradient reaches 96 + 29 = 125 on the last row, and the checker of 40 by 14 tiles adds 0
  // or 2, so the ground ends exactly at entry 127.
  for (int y = kGroundTop; y < 200; ++y)
    for (int x = 0; x < 320; ++x) set(frame, x, y, uint8_t(96 + (y - kGroundTop) * 29 / 55 + ((x / 40 + y / 14) % 2) * 2));
}

}  // namespace

IndexedImage rings_picture() {
  IndexedImage image = canvas(320, 200);
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = rainbow(i / 256.0);
  image.palette[0] = {0, 0, 0};
  image.palette[255] = {255, 255, 255};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const double a = std::hypot(x - 100.0, y - 80.0), b = std::hypot(x - 230.0, y - 130.0);
      // v lies between -2 and 2, so (v + 2) * 63.4 stays below 254 and the art uses indices 1 to
      // 254. Entries 0 and 255 remain plain black and white for the caption.
      const double v = std::sin(a / 7.0) + std::sin(b / 9.0);
      set(image, x, y, uint8_t(1 + int((v + 2) * 63.4) % 254));
    }
  fill(image, 0, 176, 319, 199, 0);
  caption(image, kCentre, 184, "GIF 320x200 256 COLOURS", 255, 0, 1);
  return image;
}

IndexedImage atlas_picture() {
  IndexedImage image = canvas(800, 600);
  // Sea to snow in 12 bands, grid lines and labels in the last colours.
  const Rgb8 bands[12] = {{0, 0, 96},    {0, 40, 160},  {40, 100, 220}, {230, 220, 150}, {80, 170, 60},  {40, 130, 40},
                          {20, 100, 30}, {130, 120, 60}, {150, 110, 70}, {120, 90, 70},  {200, 200, 200}, {255, 255, 255}};
  for (int i = 0; i < 12; ++i) image.palette[size_t(i)] = bands[i];
  image.palette[12] = {0, 0, 0};
  image.palette[13] = {255, 220, 0};
  image.palette[14] = {200, 30, 30};
  image.palette[15] = {255, 255, 255};
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // The height h picks the band: 0 gives int(5.76) = 5, while the extremes near -1.95 and 1.95
      // fall outside and are clamped to 0 and 11. Entries 12 to 15 thus stay free for grid and
      // text.
      const double h = std::sin(x / 97.0) * std::cos(y / 71.0) + 0.6 * std::sin((x + 2 * y) / 143.0) +
                       0.35 * std::cos(std::hypot(x - 520.0, y - 260.0) / 37.0);
      set(image, x, y, uint8_t(std::clamp(int((h + 1.6) * 3.6), 0, 11)));
    }
  for (int g = 0; g < 800; g += 100) fill(image, g, 0, g, 599, 12);
  for (int g = 0; g < 600; g += 100) fill(image, 0, g, 799, g, 12);
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 8; ++column) {
      // Columns give the letter and rows the digit, from A1 at the top left to H6 at the bottom
      // right.
      const char label[3] = {char('A' + column), char('1' + row), 0};
      caption(image, column * 100 + 6, row * 100 + 6, label, 13, 12, 2);
    }
  fill(image, 150, 276, 649, 323, 12);
  caption(image, kCentre, 282, "ATLAS 800x600", 15, 14, 2);
  caption(image, kCentre, 306, "SCROLL WITH THE ARROW KEYS", 13, 14, 1);
  return image;
}

IndexedImage poster_picture() {
  IndexedImage image = canvas(640, 480, 1);
  std::copy(std::begin(kEgaColours), std::end(kEgaColours), image.palette.begin());
  // Sixteen bars of 40 dots, in index order along the top and mirrored along the bottom.
  for (int x = 0; x < 640; ++x)
    for (int t = 0; t < 12; ++t) set(image, x, t, uint8_t(x / 40)), set(image, 639 - x, 479 - t, uint8_t(x / 40));
  // Large discs come first, so each smaller one leaves a ring of the one before. r / 20 runs from
  // 9 down to 2, and odd and even values alternate the two colours.
  for (int r = 180; r > 20; r -= 20) disc(image, 320, 250, r, uint8_t(r / 20 % 2 ? 9 : 3));
  caption(image, kCentre, 40, "VORKAL NEWS #04", 14, 0, 4);
  caption(image, kCentre, 90, "PCX 640x480 16 COLOURS", 15, 0, 2);
  for (int c = 0; c < 16; ++c) {
    const int x = 24 + c * 37;
    fill(image, x, 420, x + 30, 450, uint8_t(c));
    // Builds the decimal number by hand. For 7 the second character is already the terminator; for
    // 12 the characters are '1' and '2'.
    char label[3] = {char(c < 10 ? '0' + c : '1'), char(c < 10 ? 0 : '0' + c - 10), 0};
    caption(image, x + 8, 404, label, 15, 0, 1);
  }
  return image;
}

IndexedImage fire_picture() {
  IndexedImage image = canvas(320, 200);
  // Each ramp starts with the colour the previous one ended on, so the heat scale has no visible
  // step at 64, 128 or 192.
  ramp(image, 0, 63, {0, 0, 0}, {180, 0, 0});
  ramp(image, 64, 127, {180, 0, 0}, {255, 140, 0});
  ramp(image, 128, 191, {255, 140, 0}, {255, 255, 80});
  ramp(image, 192, 255, {255, 255, 80}, {255, 255, 255});
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const double flicker = std::sin(x / 9.0 + std::sin(y / 13.0) * 2) + std::sin(x / 23.0 - y / 17.0) + std::sin((x + y) / 31.0);
      // The flicker moves the value by up to 90 either way, so it can fall below 0 near the top
      // and pass 255 near the bottom. clamp8 then holds it at the ends of the scale; wrapping
      // round would put black dots in the white.
      const double heat = (y / 199.0) * 230 + flicker * 30 - 20;
      set(image, x, y, clamp8(heat));
    }
  caption(image, kCentre, 24, "PIC 320x200", 255, 0, 3);
  caption(image, kCentre, 56, "WITH ITS OWN PALETTE", 192, 0, 1);
  return image;
}

IndexedImage cga_picture() {
  IndexedImage image = canvas(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // The sum of the two distances draws diamonds, one in each 40 by 40 tile. Only indices 0 to
      // 3 may appear in this picture, as the screen format has four colours.
      const int d = std::abs((x % 40) - 20) + std::abs((y % 40) - 20);
      set(image, x, y, uint8_t(d < 8 ? 1 : d < 14 ? 2 : 0));
    }
  fill(image, 40, 80, 279, 119, 0);
  caption(image, kCentre, 86, "BSAVE SCREEN", 3, 2, 2);
  caption(image, kCentre, 106, "CGA 320x200 4 COLOURS", 1, 0, 1);
  // The CGA's bright cyan, magenta and white over blue (palette 3, background 1).
  image.palette[0] = {0, 0, 170};
  image.palette[1] = {85, 255, 255};
  image.palette[2] = {255, 85, 255};
  image.palette[3] = {255, 255, 255};
  return image;
}

IndexedImage vorkal_picture() {
  IndexedImage image = canvas(320, 200);
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = builtin_colour(i);
  // The palette is fixed here, so shading means walking through its 64-entry blocks. The sky goes
  // from 255 at the top down to 205 at the bottom.
  for (int y = 0; y < 200; ++y) fill(image, 0, y, 319, y, uint8_t(192 + 63 - y * 50 / 199));  // blue sky
  disc(image, 240, 70, 34, 0);
  // Shrinking discs brighten from entry 94 at radius 33 to 126 at radius 1; the disc of radius 34
  // drawn before them remains as a black rim.
  for (int r = 33; r > 0; --r) disc(image, 240, 70, r, uint8_t(64 + 63 - r));                  // red sun
  for (int x = 0; x < 320; ++x) {
    // The crest waves within 25 dots of row 130. Below it the green darkens one entry every two
    // rows, from 191 to no lower than 148.
    const int top = 130 + int(18 * std::sin(x / 41.0) + 7 * std::sin(x / 13.0));
    for (int y = top; y < 200; ++y) set(image, x, y, uint8_t(128 + std::clamp(63 - (y - top) / 2, 20, 63)));  // green hills
  }
  caption(image, kCentre, 150, "VORKAL NEWS #04", 14, 0, 2);
  caption(image, kCentre, 176, "PCX 320x200 256 COLOURS", 15, 0, 1);
  return image;
}

IndexedImage cycle_picture() {
  IndexedImage image = canvas(320, 200);
  image.palette[1] = {255, 255, 255};
  image.palette[2] = {40, 40, 40};
  for (int i = kCycleLow; i <= kCycleHigh; ++i) image.palette[size_t(i)] = rainbow((i - kCycleLow) / 32.0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // A twisted tunnel: rings by depth, turned by the angle one whole range a turn.
      const double dx = x - 160.0, dy = (y - 100.0) * 1.3, distance = std::hypot(dx, dy);
      // One full turn adds exactly 32, the size of the range, so the modulo hides the seam where
      // atan2 jumps. The floor of 24 under the distance avoids dividing by zero at the centre,
      // which is painted in colour 2 anyway. Both terms are never negative, so the remainder is a
      // valid offset.
      const double index = 1800.0 / std::max(24.0, distance) + (std::atan2(dy, dx) / (2 * kPi) + 0.5) * 32;
      set(image, x, y, distance < 24 ? 2 : uint8_t(kCycleLow + int(std::floor(index)) % 32));
    }
  fill(image, 0, 0, 319, 17, 2);
  caption(image, kCentre, 5, "ILBM WITH A CYCLING COLOUR RANGE", 1, 0, 1);
  return image;
}

// These blocks are the ones demo_background and demo_frames compute their indices for. Moving one
// means changing the formulas there too.
IndexedImage demo_palette() {
  IndexedImage image = canvas(1, 1);
  image.palette[1] = {255, 255, 255};
  image.palette[2] = {255, 220, 0};
  image.palette[3] = {120, 0, 0};
  ramp(image, 16, 63, {20, 40, 140}, {150, 200, 255});                          // sky
  for (int i = kBandLow; i <= kBandHigh; ++i) image.palette[size_t(i)] = rainbow((i - kBandLow) / 32.0);
  ramp(image, 96, 127, {40, 120, 40}, {10, 50, 10});                             // ground
  ramp(image, 128, 143, {255, 80, 60}, {110, 0, 0});                             // the ball, lit from the top left
  return image;
}

std::vector<Bytes> demo_frames() {
  IndexedImage frame = canvas(320, 200);
  demo_background(frame);
  const IndexedImage background = frame;
  const int period = text_width(kScrollText, 2);
  std::vector<Bytes> frames;
  for (int f = 0; f < kDemoFrames; ++f) {
    // Each frame starts from the clean background, so nothing of the previous ball or text needs
    // erasing.
    frame.pixels = background.pixels;
    // The scroller moves one text length per pass, so the last frame leads into the first.
    const int shift = f * period / kDemoFrames;
    for (int x0 = -shift; x0 < 320; x0 += period) caption(frame, x0, kScrollerY, kScrollText, 2, 3, 2);
    // The ball bounces twice a pass and crosses the screen and back.
    const double t = double(f) / kDemoFrames;
    // x goes from 40 to 280 at half time and back to 40.
    const int cx = 40 + int(240 * (1 - std::abs(1 - 2 * t)));
    const double hop = std::fmod(t * 2, 1.0);
    // 4 * hop * (1 - hop) is a parabola from 0 up to 1 and back, so the centre rises from row 123
    // to row 43, and at rest the ball just touches the band.
    const int cy = kBandTop - kBallRadius - int(80 * 4 * hop * (1 - hop));
    // The shade grows with the distance from a highlight 5 dots left of and above the centre, and
    // min holds it within the ball's entries 128 to 143.
    for (int y = -kBallRadius; y <= kBallRadius; ++y)
      for (int x = -kBallRadius; x <= kBallRadius; ++x)
        if (x * x + y * y <= kBallRadius * kBallRadius)
          set(frame, cx + x, cy + y, uint8_t(128 + std::min(15, int(std::hypot(x + 5, y + 5) * 15 / (kBallRadius * 1.6)))));
    frames.push_back(frame.pixels);
  }
  return frames;
}

bool sample_files(std::vector<SampleFile>& files, std::string& error) {
  files.clear();
  // Keeps the first error message and lists the file even when it is empty. The bytes are copied,
  // which lets the one buffer serve several writers in turn.
  auto add = [&](const char* name, const Bytes& bytes) {
    if (bytes.empty() && error.empty()) error = std::string(name) + ": the picture does not fit its format";
    files.push_back({name, bytes});
  };
  error.clear();
  Bytes bytes;
  if (write_gif(rings_picture(), {}, bytes, error)) add("rings.gif", bytes);
  if (write_gif(atlas_picture(), {.colours = 16, .interlaced = true}, bytes, error)) add("atlas.gif", bytes);
  add("poster.pcx", write_pcx(poster_picture(), {.bits = 1, .planes = 4}));
  add("fire.pic", write_pic_256(fire_picture(), 'L'));
  Bytes screen = bsave_screen_data(cga_picture(), *bsave_screen('A'), 16384);
  // The palette goes into the screen data itself, so this has to happen before the file is made.
  // Palette 3 over background 1 matches the colours cga_picture sets.
  add_pcpaint_palette(screen, 3, 1);
  add("cgascrn.pic", write_bsave(screen, {}));

  AnmFile anm = animation_from_frames(demo_frames(), demo_palette().palette, kDemoRate, true);
  anm.cycles[0] = {.rate = 16384, .flags = 0, .low = kBandLow, .high = kBandHigh};
  if (write_anm(anm, bytes, error)) add("demo.anm", bytes);
  add("cycle.lbm", write_iff(cycle_picture(), {.cycles = {{.rate = 2048, .flags = 1, .low = kCycleLow, .high = kCycleHigh}}}));
  add("vorkal.pcx", write_pcx(vorkal_picture(), {}));
  // strlen leaves out the terminating zero, so the script file ends with its last line break.
  add("demo.scr", Bytes(kDemoScript, kDemoScript + std::strlen(kDemoScript)));
  // The result rests on the message alone, so a writer that returns false must also have set one.
  return error.empty();
}

}  // namespace media
