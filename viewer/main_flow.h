// The viewer's whole run between start-up and exit.
#pragma once
#include <cstdint>

namespace vumex {

// `count` arguments in the argument vector at near pointer `vector` (slot 0 is "c"; the
// others lower-cased runs of the command tail). Ends through exit_program.
void run_viewer(uint16_t count, uint16_t vector);

}  // namespace vumex
