// Fuzz entry of the PCX reader: the input is the file.
#include "viewer/format_fuzz.h"
#include "viewer/picture_formats.h"

namespace vumex::fuzz {

std::string check_pcx_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  return check_reader(pc, std::string(reinterpret_cast<const char*>(data), size), load_pcx);
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
#include <cstdio>
#include <cstdlib>

#include "viewer/main_flow.h"
#include "viewer/start_up.h"

// The machine is set up without the start-up, which alone would call this.
void vumex::run_viewer(uint16_t, uint16_t) { exit_program(0); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vumex::testing::ViewerPc pc;
  const std::string failure = vumex::fuzz::check_pcx_reader(pc, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "pcx reader: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
#endif
