/*
 * Turns option text into numbers and puts the viewer into the mode suggested for a picture.
 * parse_video_option fills a VideoOption by running parse_option_number on its fields.
 * set_picture_mode reads the option held in viewer_state, sets or skips the hardware mode
 * accordingly, and then brings the current mode, line table and palette limit into line with it.
 */
#include "viewer/options.h"

#include "platform/machine/cpu.h"
#include "viewer/console.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kBiosColumns = 0x004A;
constexpr uint16_t kBiosRowsMinus1 = 0x0084;
constexpr uint16_t kBiosCharHeight = 0x0085;
constexpr uint16_t kVideo7SetMode = 0x6F05;
constexpr uint16_t kVideoOptionFields = 6;

}  // namespace

int16_t parse_option_number(uint16_t text) {
  const char* c = near_string(text);
  bool negative = false;
  if (*c == '-' || *c == '+') negative = *c++ == '-';
  uint16_t value = 0;
  for (; *c >= '0' && *c <= '9'; ++c) value = uint16_t(value * 10 + (*c - '0'));
  // In "5X10" the decimal 5 is carried on: 5 * 16 + 1 = 81, then 81 * 16 + 0 = 510h. A small x
  // after a nonzero value ends the number, so "1x29" is 1.
  if ((value == 0 && *c == 'x') || *c == 'X') {
    for (++c;; ++c) {
      unsigned digit;
      if (*c >= '0' && *c <= '9')
        digit = unsigned(*c - '0');
      else if (*c >= 'a' && *c <= 'z')
        digit = unsigned(*c - 'a' + 10);
      else if (*c >= 'A' && *c <= 'Z')
        digit = unsigned(*c - 'A' + 10);
      else
        break;
      value = uint16_t(value * 16 + digit);
    }
  }
  return int16_t(negative ? uint16_t(-value) : value);
}

uint16_t parse_video_option(uint16_t text, VideoOption& fields) {
  detect_hardware();
  const char* c = near_string(text);
  const uint16_t letter = c[0] >= 'a' && c[0] <= 'z' ? uint16_t(c[0] - 0x20) : uint8_t(c[0]);
  uint16_t* field[kVideoOptionFields] = {&fields.xsize, &fields.ysize, &fields.vnum, &fields.bx, &fields.cx, &fields.dx};
  for (uint16_t* f : field) *f = 0;
  if (c[0] != 0 && c[1] == ',') {
    uint16_t at = 2;
    for (uint16_t* f : field) {
      // In "l,,,0x13" the first two fields are empty and stay 0, and the third, vnum, gets 13h.
      if (c[at] != ',' && c[at] != 0) *f = uint16_t(parse_option_number(uint16_t(text + at)));
      while (c[at] != ',' && c[at] != 0) ++at;
      if (c[at] == 0) break;
      ++at;
    }
  }
  if (fields.bx == 0 && fields.vnum != 0 && hardware_flags().v7_bios) {
    fields.bx = fields.vnum;
    fields.vnum = kVideo7SetMode;
  }
  return letter;
}

uint16_t set_picture_mode() {
  const uint16_t letter = suggested_mode();
  if (letter != 0 && letter == current_mode().current_mode_letter) return 0;
  if (const uint16_t message = check_mode_requirements(letter)) {
    restore_start_screen();
    print_line(message);
    exit_program(1);
  }
  const VideoOption& o = viewer_state().video_option;
  uint16_t xsize = o.xsize, ysize = o.ysize;
  if (o.vnum == 0) {
    // Sizes without a mode number leave the hardware mode as it is.
    if (xsize == 0 && ysize == 0) set_video_mode_by_letter(letter);
  } else {
    int10_call(o.vnum, o.bx, o.cx, o.dx);
    current_bank() = kUnknownBank;
    // Missing sizes come from the BIOS's text measures: 80 columns give 640, and a stored 59 with
    // characters 8 high gives (59 + 1) * 8 = 480.
    if (xsize == 0) xsize = uint16_t(8 * pc::peek16(kBiosData, kBiosColumns));
    if (ysize == 0) ysize = uint16_t((pc::peek8(kBiosData, kBiosRowsMinus1) + 1) * pc::peek8(kBiosData, kBiosCharHeight));
  }
  select_mode(letter);
  if (xsize != 0 || ysize != 0) build_line_table(xsize, ysize);
  // Needs select_mode first, since the test looks at the current mode's letter.
  viewer_state().palette_limit = is_ega_register_mode() ? kEgaLevelLimit : kFullPaletteLimit;
  return 1;
}

}  // namespace vumex
