#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host/output.h"

namespace pc {

namespace {

// The frame as 8-bit RGB bytes, or false when it has no picture.
bool rgb_of(const Frame& frame, std::vector<uint8_t>& rgb, std::string& error) {
  size_t count = size_t(frame.width) * frame.height;
  if (count == 0 || frame.pixels.size() < count) {
    error = "the display has no picture";
    return false;
  }
  rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = frame.pixels[i];
    rgb[i * 3] = uint8_t(p >> 16);
    rgb[i * 3 + 1] = uint8_t(p >> 8);
    rgb[i * 3 + 2] = uint8_t(p);
  }
  return true;
}

png_image image_of(const Frame& frame) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = frame.width;
  image.height = frame.height;
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

bool write_png_file(std::FILE* file, const Frame& frame, std::string& error) {
  std::vector<uint8_t> rgb;
  bool ok = rgb_of(frame, rgb, error);
  if (ok) {
    png_image image = image_of(frame);
    ok = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    if (!ok) error = std::string("cannot write the shot: ") + image.message;
    png_image_free(&image);
  }
  if (std::fclose(file) != 0 && ok) {
    error = "cannot write the shot";
    ok = false;
  }
  return ok;
}

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
  std::vector<uint8_t> rgb;
  if (!rgb_of(frame, rgb, error)) return false;
  png_image image = image_of(frame);
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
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
