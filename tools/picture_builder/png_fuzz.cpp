// Fuzz entry for the picture builder's PNG reading: any file either fails with a message or
// gives an image whose pixels fill its size, and a small one builds into a picture file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/picture_builder/picture_builder.h"

namespace picture_builder {

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "PNG reading broken: %s\n", what);
  std::abort();
}

constexpr size_t kBuildPixelsMax = 1u << 16;  // larger images are only read, to keep runs fast

}  // namespace

void check_png_bytes(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::unique_ptr<FILE, int (*)(FILE*)> in(fmemopen(const_cast<uint8_t*>(data), size, "rb"), std::fclose);
  if (!in) broken("no stream over the bytes");
  IndexedImage image;
  std::string error;
  if (!read_indexed_png(in.get(), "input", image, error)) {
    if (error.empty()) broken("a failure without a message");
    return;
  }
  if (image.width == 0 || image.height == 0) broken("an empty image");
  if (image.pixels.size() != size_t(image.width) * image.height) broken("pixels that do not fill the image");
  if (image.pixels.size() > kBuildPixelsMax) return;
  for (Compression compression : {Compression::rle, Compression::raw}) {
    std::vector<uint8_t> file;
    if (!build_picture_file(image, 8, compression, file, error)) broken("a read image that does not build");
  }
}

}  // namespace picture_builder

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picture_builder::check_png_bytes(data, size);
  return 0;
}
#endif
