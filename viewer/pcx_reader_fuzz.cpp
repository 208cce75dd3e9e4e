// Fuzz entry of the PCX reader: the input is the file.
#include "viewer/format_fuzz.h"
#include "viewer/picture_formats.h"

namespace vumex::fuzz {

std::string check_pcx_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  return check_reader(pc, std::string(reinterpret_cast<const char*>(data), size), load_pcx);
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vumex::fuzz::fuzz_one(vumex::fuzz::check_pcx_reader, "pcx reader", data, size);
}
#endif
