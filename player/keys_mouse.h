// Keyboard and mouse services of the player.
#pragma once
#include <cstdint>

namespace play {

// ButtonPresses: the buttons pressed at least once since the last question.
using ButtonPresses = uint8_t;
inline constexpr ButtonPresses kLeftPressed = 0x01;
inline constexpr ButtonPresses kRightPressed = 0x02;

int16_t key_ready();        // -1 when a key waits, else 0
uint16_t read_key_code();   // the character code, or the scan code * 256 when that is 0
uint16_t reset_mouse();     // FFFFh with a driver, 0 without
ButtonPresses read_button_presses();

}  // namespace play
