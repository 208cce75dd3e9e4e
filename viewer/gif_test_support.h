// For the GIF tests: indexed pictures, GIF files made by giflib, ImageMagick, gifbuild and
// pamtogif, and hand-made LZW streams.
#pragma once
#include <string>
#include <vector>

#include "tools/media/gif_writer.h"
#include "tools/media/oracles.h"
#include "viewer/format_test_support.h"

namespace vumex::testing {

namespace oc = media::oracles;

// The pixels must number width times height and stay below the colour count; neither is checked
// here. All 256 entries are filled, and green alone makes each one different, so a tool that sees
// only the colours can still tell the indices apart.
inline media::IndexedImage indexed(int width, int height, const Bytes& pixels, int colours) {
  media::IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels = pixels;
  for (int i = 0; i < 256; ++i)
    image.palette[size_t(i)] = {uint8_t(i * 37 + (i < colours ? 0 : 1)), uint8_t(255 - i), uint8_t(i * 11 + 3)};
  return image;
}

inline Bytes giflib_file(const media::IndexedImage& image, const media::GifOptions& options) {
  Bytes file;
  std::string error;
  EXPECT_TRUE(media::write_gif(image, options, file, error)) << error;
  return file;
}

// The indices are lost here: a tool builds its own table from the colours, in an order of its own.
inline Bytes ppm_of(const media::IndexedImage& image) {
  std::string head = "P6 " + std::to_string(image.width) + " " + std::to_string(image.height) + " 255\n";
  Bytes b(head.begin(), head.end());
  for (uint8_t i : image.pixels) {
    const auto c = image.palette[i];
    b.insert(b.end(), {c.red, c.green, c.blue});
  }
  return b;
}

// `command` with IN (a PPM of the image) and OUT; the GIF it wrote.
inline Bytes tool_file(const media::IndexedImage& image, const std::string& command) {
  oc::TempDir dir;
  dir.write("in.ppm", ppm_of(image));
  std::string c = command;
  // Each placeholder is replaced once, at its first occurrence, by a quoted path. A command must
  // contain both, since replace throws std::out_of_range when find has no match.
  for (auto [key, value] : {std::pair<std::string, std::string>{"IN", dir.path("in.ppm")}, {"OUT", dir.path("out.gif")}})
    c.replace(c.find(key), key.size(), "'" + value + "'");
  int status = 0;
  oc::run(c + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << c;
  return oc::read_bytes(dir.path("out.gif"));
}

// gifbuild from its text form.
inline Bytes gifbuild_file(const std::string& description) {
  oc::TempDir dir;
  dir.write("gif.txt", Bytes(description.begin(), description.end()));
  int status = 0;
  oc::run("gifbuild < '" + dir.path("gif.txt") + "' > '" + dir.path("out.gif") + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  return oc::read_bytes(dir.path("out.gif"));
}

inline std::string gifbuild_map(int colours, const char* name) {
  std::string s = std::string(name) + " map\n";
  for (int i = 0; i < colours; ++i)
    s += "\trgb " + std::to_string(i * 9 % 256) + " " + std::to_string(255 - i) + " " + std::to_string(i * 3 % 256) + "\n";
  return s + "end\n";
}

// Writes two hex digits per pixel, one text line per row from the top, so the value 10 becomes 0a.
inline std::string gifbuild_raster(int width, int height, const Bytes& pixels) {
  static const char* hex = "0123456789abcdef";
  std::string s = "image bits " + std::to_string(width) + " by " + std::to_string(height) + " hex\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t v = pixels[size_t(y) * width + x];
      s += hex[v >> 4];
      s += hex[v & 15];
    }
    s += "\n";
  }
  return s;
}

// LZW codes of the given sizes packed least significant bit first, in sub-blocks of 255.
struct CodeStream {
  Bytes bytes;
  unsigned bits = 0;
  // The codes 4, 1, 6 and 5 at 3 bits each give the bytes 8Ch 0Bh: the top bit of the 6 falls into
  // the second byte. The size is the caller's to choose, as nothing here follows the decoder's
  // widening.
  void put(unsigned code, unsigned size) {
    for (unsigned i = 0; i < size; ++i, ++bits) {
      // A byte is added only when a bit needs it, so no empty byte trails a stream that ends on a
      // byte boundary.
      if (bits % 8 == 0) bytes.push_back(0);
      if (code >> i & 1) bytes.back() = uint8_t(bytes.back() | 1u << (bits % 8));
    }
  }
  // 600 bytes become sub-blocks of 255, 255 and 90. An empty stream gives only the zero-size one,
  // or nothing without the terminator.
  Bytes subblocks(bool terminator = true) const {
    Bytes out;
    for (size_t at = 0; at < bytes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(at + n));
    }
    if (terminator) out.push_back(0);
    return out;
  }
};

// A GIF87a of one image with a global table of 2^(k+1) colours around the given image data
// (code size byte and sub-blocks).
inline Bytes gif_around(uint16_t width, uint16_t height, uint8_t k, const Bytes& data, uint8_t descriptor_flags = 0) {
  // k goes straight into the low three flag bits and so must be 0 to 7. The screen gets the size
  // of the image, low byte first.
  Bytes f = {'G', 'I', 'F', '8', '7', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
             uint8_t(0x80 | k), 0, 0};
  // 2 << k is 4 colours for k = 1 and 256 for k = 7, where the components wrap around in their
  // bytes.
  for (int i = 0; i < (2 << k); ++i) f.insert(f.end(), {uint8_t(i * 4), uint8_t(i * 8), uint8_t(252 - i * 4)});
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                     descriptor_flags});
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(0x3B);
  return f;
}

}  // namespace vumex::testing
