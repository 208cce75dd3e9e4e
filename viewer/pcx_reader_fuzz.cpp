// Fuzz entry of the PCX reader: the input is the file.
#include "viewer/format_fuzz.h"
#include "viewer/picture_formats.h"

namespace vumex::fuzz {

std::string check_pcx_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  far_free(far_alloc(1));  // the arena found, so that its free space can be measured
  if (pcx_ends_the_program(file)) return "";
  return check_reader(pc, file, load_pcx);
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vumex::fuzz::fuzz_one(vumex::fuzz::check_pcx_reader, "pcx reader", data, size);
}
#endif
