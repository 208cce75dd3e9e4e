/*
 * Moves palette entries one component at a time, holding written ones back until the third so that
 * no half-written colour shows.
 */
#include "platform/video/dac.h"

namespace pc {

void Dac::write_data(uint8_t v) {
  r_.pending[r_.write_step] = v & 0x3F;
  if (++r_.write_step < 3) return;
  r_.write_step = 0;
  for (int c = 0; c < 3; ++c) r_.colour[r_.write_index][c] = r_.pending[c];
  ++r_.write_index;
}

uint8_t Dac::read_data() {
  uint8_t v = r_.colour[r_.read_index][r_.read_step];
  if (++r_.read_step == 3) {
    r_.read_step = 0;
    ++r_.read_index;
  }
  return v;
}

}  // namespace pc
