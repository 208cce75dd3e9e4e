// The CGA edition's screens: the title picture, the background screen dump and the drawn
// menu of seven label groups under a banner.
#pragma once
#include <cstdint>

namespace menu {

inline constexpr uint16_t kScreenDumpBytes = 16192;

// One row of the drawing table: a bar filled with `fill_colour`, then texts in `colour`.
struct MenuText {
  int16_t x;
  int16_t y;
  const char* text;  // code page 437
};
struct MenuGroupRow {
  uint16_t colour;
  uint16_t fill_colour;
  int16_t x1, y1, x2, y2;  // both corners included
  const MenuText* texts;
  uint8_t text_count;
};

extern const MenuGroupRow menu_groups[15];

void show_title_screens();
void load_screen_dump(const char* name);
void draw_menu();

}  // namespace menu
