#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/output.h"

namespace pc {

namespace {

// A frame ready for the PNG writer: palette indexes when it has at most 256 colours (every
// frame of the display adapters has), which leaves a third of the bytes to compress, else
// 8-bit RGB.
struct Encoded {
  bool indexed = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> bytes;  // rows top down, 1 or 3 bytes a pixel
};

bool encode(const Frame& frame, Encoded& out, std::string& error) {
  const size_t count = size_t(frame.width) * frame.height;
  if (count == 0 || frame.pixels.size() < count) {
    error = "the display has no picture";
    return false;
  }
  // The colours met so far, in a small open hash of 1024 slots (at most 257 are ever held).
  constexpr uint32_t kSlots = 1024, kEmpty = 0xFFFFFFFF;
  uint32_t keys[kSlots];
  uint8_t indexes[kSlots] = {};
  std::fill(std::begin(keys), std::end(keys), kEmpty);
  out.indexed = true;
  out.palette.clear();
  out.bytes.resize(count);
  const uint32_t* pixels = frame.pixels.data();
  uint8_t* bytes = out.bytes.data();
  uint32_t last = kEmpty;
  uint8_t last_index = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i] & 0xFFFFFF;
    if (p != last) {
      uint32_t slot = (p * 2654435761u) >> 22;
      while (keys[slot] != p && keys[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == kEmpty) {
        if (out.palette.size() == 256) {
          out.indexed = false;
          break;
        }
        keys[slot] = p;
        indexes[slot] = uint8_t(out.palette.size());
        out.palette.push_back({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      }
      last = p;
      last_index = indexes[slot];
    }
    bytes[i] = last_index;
  }
  if (out.indexed) return true;
  out.bytes.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = frame.pixels[i];
    out.bytes[i * 3] = uint8_t(p >> 16);
    out.bytes[i * 3 + 1] = uint8_t(p >> 8);
    out.bytes[i * 3 + 2] = uint8_t(p);
  }
  return true;
}

struct PngFailure {
  char message[128] = {};
};

[[noreturn]] void png_failed(png_structp png, png_const_charp message) {
  if (auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png)))
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// The PNG of an encoded frame into `file`, compressed for speed: zlib's fastest level and no
// row filters (a shot is written while the machine runs). Only plain data lives in this frame,
// as libpng leaves it by a long jump on a failure.
bool write_encoded(std::FILE* file, uint16_t width, uint16_t height, const Encoded& e, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, e.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (e.indexed) png_set_PLTE(png, info, e.palette.data(), int(e.palette.size()));
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const size_t row_bytes = size_t(width) * (e.indexed ? 1 : 3);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, e.bytes.data() + y * row_bytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png_file(std::FILE* file, const Frame& frame, std::string& error) {
  Encoded encoded;
  bool ok = encode(frame, encoded, error);
  if (ok) {
    PngFailure failure;
    ok = write_encoded(file, frame.width, frame.height, encoded, failure);
    if (!ok) error = std::string("cannot write the shot: ") + failure.message;
  }
  if (std::fclose(file) != 0 && ok) {
    error = "cannot write the shot";
    ok = false;
  }
  return ok;
}

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
  Encoded encoded;
  if (!encode(frame, encoded, error)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  PngFailure failure;
  bool ok = write_encoded(file, frame.width, frame.height, encoded, failure);
  if (std::fclose(file) != 0) ok = false;
  if (!ok) {
    error = "cannot write " + path + (failure.message[0] ? std::string(": ") + failure.message : std::string());
    std::remove(path.c_str());
  }
  return ok;
}

bool write_shot(Machine& m, const std::string& name, std::string& error) {
  Frame frame;
  if (!render_display(m, frame)) {
    error = "no picture on the display for " + name;
    return false;
  }
  int fd = open_output_file(m, name, error);
  if (fd == kOutputRefused) return false;
  if (fd < 0) return output_file_failed(m, error);
  std::FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  if (file && write_png_file(file, frame, error)) return true;
  error = "cannot write " + std::string(m.profile().shots) + "/" + name + ": " + std::strerror(errno ? errno : EIO);
  return output_file_failed(m, error);
}

}  // namespace pc
