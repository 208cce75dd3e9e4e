// Setting the hardware into the mode of a letter (through the video BIOS with the card's
// mode numbers, or by hand for Hercules, the 32 KB CGA, the 480-line EGA and 360x480), the
// bank switching of the super-VGA cards, the retrace waits, the equipment switches.
#pragma once
#include <cstdint>

namespace vumex {

// One routine per mode letter: "0"-"3", then "A"-"W" (N shares H's).
using ModeSetupRoutine = void (*)();
extern const ModeSetupRoutine mode_setup_table[27];

// The bank last given to set_bank (16-bit, 0 at program start). A BIOS mode set resets the
// card's bank, so after every mode set it is unknown and the next drawing selects its own.
uint16_t& current_bank();
inline constexpr uint16_t kUnknownBank = 0xFFFF;

void set_video_mode_by_letter(uint16_t letter);
void set_bank(uint16_t bank);
void wait_retrace();
void set_color_equipment();
void set_mono_equipment();
void set_blink();
void set_480_line_mode();
void set_360x480_mode();
void set_text_cursor(uint8_t row, uint8_t column);

// Waits for `bit` of status port `port` to go from clear to set (first while it is set,
// then until it is set): the start of a retrace. A bit that never changes (no adapter
// answers the port) ends the wait after kRetraceWaitLimitMs of virtual time. With
// `disable_interrupts` the interrupt flag is cleared as soon as the start is seen (or the
// wait gives up), so that the caller's register burst follows it at once.
inline constexpr uint32_t kRetraceWaitLimitMs = 100;
void wait_for_status_edge(uint16_t port, uint8_t bit, bool disable_interrupts = false);

// The register lists of the hand set-ups.
inline constexpr uint8_t kHerculesCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
inline constexpr uint8_t kEga480LowCrtc[8] = {0x64, 0x4F, 0x53, 0x21, 0x53, 0x00, 0xF0, 0x1F};      // 00h-07h
inline constexpr uint8_t kEga480HighCrtc[9] = {0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1, 0x0C, 0xE3, 0xFF};  // 10h-18h
inline constexpr uint16_t k360x480Crtc[17] = {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
                                              0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317};

}  // namespace vumex
