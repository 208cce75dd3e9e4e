// The values of the viewer's options and the mode a picture is shown in: the numbers of
// "/d" and "/v", the "/v" text with its Video 7 rule, and making the suggested mode
// current with the sizes a "/v" option gives.
#pragma once
#include <cstdint>

#include "viewer/start_screen.h"

namespace vumex {

// An optional sign, decimal digits, then hexadecimal digits after "x" (value 0 so far) or
// "X", every letter counting (a-z and A-Z are 10-35); 16-bit, no overflow check.
int16_t parse_option_number(uint16_t text);
// "letter{,xsize,ysize,vnum,bx,cx,dx}": the letter in upper case, the numbers into
// `fields` (empty ones 0); with the Video 7 BIOS a bare vnum becomes its mode call.
uint16_t parse_video_option(uint16_t text, VideoOption& fields);

// Makes suggested_mode the current mode: 1 when it changed the mode, 0 when that letter
// was already current. A letter the hardware cannot show ends the run with its message.
uint16_t set_picture_mode();

inline constexpr uint16_t kFullPaletteLimit = 63;
inline constexpr uint16_t kEgaLevelLimit = 3;

}  // namespace vumex
