#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/host/output.h"

namespace pc {

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
  size_t count = size_t(frame.width) * frame.height;
  if (count == 0 || frame.pixels.size() < count) {
    error = "the display has no picture";
    return false;
  }
  std::vector<uint8_t> rgb(count * 3);
  for (size_t i = 0; i < count; ++i) {
    uint32_t p = frame.pixels[i];
    rgb[i * 3] = uint8_t(p >> 16);
    rgb[i * 3 + 1] = uint8_t(p >> 8);
    rgb[i * 3 + 2] = uint8_t(p);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = frame.width;
  image.height = frame.height;
  image.format = PNG_FORMAT_RGB;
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
  std::string path = std::string(m.profile().shots) + "/" + name;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return write_png(path, frame, error);
}

}  // namespace pc
