// Fuzz entry of the GIF reader and its LZW decoder: even sizes are the whole file, odd ones
// the image data (code size byte and sub-blocks) of a fixed image, which reaches the decoder
// at once.
#include "viewer/format_fuzz.h"
#include "viewer/picture_formats.h"

namespace vumex::fuzz {

std::string check_gif_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  std::string file;
  if (size % 2 == 1) {
    file = std::string("GIF87a\x40\0\x28\0\x87\0\0", 13);
    for (int i = 0; i < 256; ++i) file += {char(i), char(255 - i), char(i * 7)};
    file += std::string("\x2C\0\0\0\0\x40\0\x28\0\0", 10);
  }
  file.append(reinterpret_cast<const char*>(data), size);
  return check_reader(pc, file, load_gif);
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vumex::fuzz::fuzz_one(vumex::fuzz::check_gif_reader, "gif reader", data, size);
}
#endif
