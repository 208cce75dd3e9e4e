// Fuzz target: the viewer's line drawing over arbitrary headers and data.
#include <cstdio>
#include <cstdlib>

#include "selfpic/draw_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = vun::check_draw(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
