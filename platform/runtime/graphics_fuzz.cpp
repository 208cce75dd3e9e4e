// Fuzz entry for the graphics driver files: any file either reads as damaged or gives
// modes whose pixels fit the video memory of their layout, and writing them out again
// gives back the very same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/graphics.h"

namespace pc::graphics {

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "driver file broken: %s\n", what);
  std::abort();
}

constexpr uint32_t kVideoSegmentBytes = 0x10000;
constexpr uint32_t kCgaBankBytes = 0x2000;

}  // namespace

void check_driver_file(const uint8_t* data, size_t size) {
  DriverFile file;
  if (!decode_driver_file(data, size, file)) return;
  if (file.modes.empty() || file.modes.size() > kDriverMaxModes) broken("a mode count out of range");
  for (const DriverMode& m : file.modes) {
    if (m.width == 0 || m.height == 0) broken("an empty mode");
    switch (Layout(m.layout)) {
      case Layout::cga_2bit:
      case Layout::cga_1bit: {
        uint32_t per_byte = Layout(m.layout) == Layout::cga_2bit ? 4 : 8;
        uint32_t line_bytes = (m.width + per_byte - 1) / per_byte;
        if (line_bytes > 80 || (m.height + 1u) / 2 * 80 > kCgaBankBytes) broken("a CGA mode larger than its banks");
        break;
      }
      case Layout::ega_planar:
        if (m.width > 640 || uint32_t(m.height) * 80 > kVideoSegmentBytes) broken("an EGA mode larger than its planes");
        break;
      default:
        broken("an unknown layout");
    }
  }
  const std::string again = encode_driver_file(file);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) broken("the file does not read back");
}

}  // namespace pc::graphics

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::graphics::check_driver_file(data, size);
  return 0;
}
#endif
