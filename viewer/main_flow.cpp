// The main flow of the viewer is built on this frame; until it stands, a run of vumex that
// gets past its start-up ends here with status 0.
#include "viewer/main_flow.h"

#include "viewer/start_up.h"

namespace vumex {

void run_viewer(uint16_t, uint16_t) { exit_program(0); }

}  // namespace vumex
