// Fuzz entry for the picture recognition and the BSAVE and clip readers: the input is the
// file. Whatever it holds, the load ends with a picture whose buffer holds its planes, or
// with none and a load result of 1, 3 or 4; and every block a reader took is back on the
// heaps afterwards.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime/crt/handles.h"
#include "viewer/far_memory.h"
#include "viewer/format_fuzz.h"
#include "viewer/load_picture.h"
#include "viewer/near_heap.h"
#include "viewer/picture.h"

namespace vumex {

// Returns "" when every promise held, else what went wrong.
std::string check_picture_file(const std::string& drive_c, const uint8_t* data, size_t size) {
  if (std::FILE* out = std::fopen((drive_c + "/FUZZ.PIC").c_str(), "wb")) {
    if (size != 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  far_free(far_alloc(1));  // the arena found, so that its free space can be measured
  if (fuzz::pcx_ends_the_program(std::string(reinterpret_cast<const char*>(data), size))) return "";
  const int handle = crt::open("FUZZ.PIC", crt::kOpenBinary);
  if (handle < 0) return "the file did not open";
  const uint16_t near_before = near_free_space();
  const uint16_t far_before = far_largest_free();
  uint16_t picture = load_picture(uint16_t(handle));
  crt::close(handle);
  std::string failure;
  if (picture != 0) {
    const Picture p = picture_record(picture);
    const uint32_t line_bytes = (uint32_t(p.width) * p.bits_per_pixel + 7) / 8;
    if (p.width == 0 || p.height == 0) failure = "a picture without pixels";
    if (uint32_t(p.plane_paragraphs) * 16 < line_bytes * p.height) failure = "planes smaller than the picture";
    if (load_result() != kLoadOk) failure = "a picture with a failed result";
    picture_free(picture);
  } else if (load_result() != kLoadInvalid && load_result() != kLoadNoMemory && load_result() != kLoadNoDataBuffer) {
    failure = "no picture and result " + std::to_string(load_result());
  }
  if (failure.empty() && near_free_space() != near_before) failure = "near memory not given back";
  if (failure.empty() && far_largest_free() != far_before) failure = "far memory not given back";
  return failure;
}

}  // namespace vumex

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vumex::testing::ViewerPc machine;
  const std::string failure = vumex::check_picture_file(machine.dir, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "picture load: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
#endif
