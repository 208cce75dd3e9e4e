// The wait after the picture (timer ticks on INT 1Ch, or a key) and the text screen after it.
#pragma once
#include <cstdint>

namespace vun {

inline constexpr uint16_t ticks_per_second = 18;

// Waits `seconds` x 18 timer ticks; with `key_ends_wait` a waiting key ends the wait at the
// next tick (the key stays in the buffer). The INT 1Ch vector is the same afterwards.
void wait_seconds(uint16_t seconds, bool key_ends_wait);
// Text mode 3, or mode 7 programmed by hand after a Hercules card; nothing with "/DIS".
void restore_text_mode(uint16_t adapter, bool no_text_restore);

}  // namespace vun
