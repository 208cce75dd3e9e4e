/*
 * Prints kHelpLines page by page in the start mode and then ends the program. A null entry marks a
 * possible page break, where help_page_prompt may wait for Return or Escape. Escape skips the
 * remaining lines.
 */
#include "viewer/help.h"

#include "viewer/console.h"
#include "viewer/fill.h"
#include "viewer/image.h"
#include "viewer/keys.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint8_t kHelpColour = 7;
constexpr uint8_t kPromptColour = 15;
constexpr uint16_t kPageRows = 24;  // more rows than this left: no prompt, two blank rows

}  // namespace

uint16_t help_page_prompt() {
  ConsoleState& c = console_state();
  set_text_cursor(c.bottom_row, 0);
  // The help lines print in this same shared colour, so the prompt has to put it back.
  const uint8_t kept = c.fore_colour;
  c.fore_colour = kPromptColour;
  print_centred(uint16_t(c.right_column - c.left_column + 1), {near_text(kHelpPromptText)});
  c.fore_colour = kept;
  uint16_t key = 0;
  do key = read_key();
  while (key != kKeyReturn && key != kKeyEscape);
  clear_screen(0);
  set_text_cursor(0, 0);
  return key == kKeyEscape ? 1 : 0;
}

void show_help() {
  select_mode(viewer_state().start_mode_letter);
  clear_screen(0);
  set_text_cursor(0, 0);
  hide_cursor();
  ConsoleState& c = console_state();
  c.fore_colour = kHelpColour;
  c.back_colour = 0;
  bool ended = false;
  for (const char* line : kHelpLines) {
    if (line) {
      print_line(near_text(line));
      continue;
    }
    // With bottom_row 49 and the cursor on row 20, 29 rows are left and printing goes on at row
    // 22; from row 25 on, the prompt comes instead.
    if (c.bottom_row - c.cursor_row > kPageRows) {
      c.cursor_row = uint8_t(c.cursor_row + 2);
    } else if (help_page_prompt()) {
      ended = true;
      break;
    }
  }
  // Escape has already answered a prompt; here the answer is ignored, as both keys lead to the
  // exit.
  if (!ended) help_page_prompt();
  set_bios_cursor(0, c.cursor_column, c.cursor_row);
  exit_program(1);
}

}  // namespace vumex
