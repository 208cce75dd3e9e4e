// Fuzz entry for the IFF picture loader: the input is the file, loaded as the player loads
// a picture (into the off-screen bitmap and working_palette, with a size hook and the table
// of 16 colour ranges). Checked after every load: the result and the kept result agree, a
// failed load leaves the palette as it was, no range lands past the table and every taken
// range is in order with a converted rate, nothing is written past the 64000-byte frame,
// and the read buffer and every DOS block are given back. A DPAN chunk ends the run by
// design, so its id is changed before the load.
#include <cstring>
#include <string>
#include <vector>

#include "player/picture_testing.h"

namespace play {

namespace {

std::vector<uint8_t> without_dpan(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  for (size_t at = 0; at + 4 <= file.size(); ++at)
    if (std::memcmp(&file[at], "DPAN", 4) == 0) file[at + 3] = 'X';
  return file;
}

}  // namespace

// Returns "" when every promise held, else what went wrong.
std::string check_iff_picture(testing::PlayerMachine& pc, testing::PictureLoads& loads, const uint8_t* data,
                              size_t size) {
  const std::vector<uint8_t> file = without_dpan(data, size);
  pc.put_file("FUZZ.LBM", std::string(file.begin(), file.end()));
  const testing::GuardedLoad guard(loads);
  const int result = loads.load("FUZZ.LBM", testing::Loader::iff, size % 3 == 0 ? nullptr : testing::fill_hook);
  const IffResult kept = take_iff_result();

  if (result != 0 && result != 1) return "a result other than 0 and 1";
  if ((result == 0) != (kept == kIffFinished)) return "the result and the kept result disagree";
  if (kept > kIffFinished || kept < kIffMangledFile) return "a kept result outside the reader's codes";
  if (result != 0 && !guard.palette_untouched()) return "a failed load changed the palette";
  for (int i = 0; i < kCycleRanges; ++i) {
    const CycleRange& range = loads.ranges[i];
    if (range.low > range.high) return "a range out of order";
    if (range.rate > kCycleStep) return "a range rate not converted";
  }
  const CycleRange& past = loads.ranges[kCycleRanges];
  if (past.rate || past.low || past.high || past.flags || past.accumulator) return "a range past the table";
  if (const char* broken = guard.broken()) return broken;
  return "";
}

}  // namespace play

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return play::testing::fuzz_one_load("iff picture loader", play::check_iff_picture, data, size);
}
#endif
