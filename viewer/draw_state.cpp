/*
 * Hands out the one drawing state, kept in the zero data.
 */
#include "viewer/draw_state.h"

#include "viewer/image.h"

namespace vumex {

DrawState& draw_state() { return zero_data().draw; }

}  // namespace vumex
