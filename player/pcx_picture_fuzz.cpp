// Fuzz entry for the PCX picture loader: the input is the file, loaded as the player loads
// a picture (into the off-screen bitmap and working_palette, with a size hook). Checked
// after every load: the result is one of the loader's, a picture refused for its missing
// palette leaves the palette as it was, nothing is written past the 64000-byte frame, and
// the header buffer, the read buffer and every DOS block are given back.
#include <string>

#include "player/picture_testing.h"

namespace play {

// Returns "" when every promise held, else what went wrong.
std::string check_pcx_picture(testing::PlayerMachine& pc, testing::PictureLoads& loads, const uint8_t* data,
                              size_t size) {
  pc.put_file("FUZZ.PCX", std::string(data, data + size));
  const testing::GuardedLoad guard(loads);
  const int result = loads.load("FUZZ.PCX", testing::Loader::pcx, size % 3 == 0 ? nullptr : testing::fill_hook);

  if (result < kPcxLoaded || result > kPcxNoPalette) return "a result outside the loader's";
  if (result == kPcxNoPalette && !guard.palette_untouched()) return "a refused picture changed the palette";
  if (player_data().pcx.header_buffer != 0) return "the header buffer is still held";
  if (const char* broken = guard.broken()) return broken;
  return "";
}

}  // namespace play

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return play::testing::fuzz_one_load("pcx picture loader", play::check_pcx_picture, data, size);
}
#endif
