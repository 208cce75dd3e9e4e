// The menus' click rectangles and the hit test that runs a mouse position over them.
#pragma once
#include <cstdint>
#include <span>

namespace menu {

// One click rectangle. A point is inside only when x_min < x < x_max and y_min < y < y_max:
// the bounds belong to no rectangle. `file` is the article to select, or null for quit.
struct MenuHotspot {
  uint16_t x_min;
  uint16_t x_max;
  uint16_t y_min;
  uint16_t y_max;
  const char* file;
};

// The mouse driver's answer to function 3: buttons (bit 0 left, bit 1 right, bit 2 middle)
// and the position in pixels of the current mode.
struct MouseState {
  uint16_t buttons = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};
inline constexpr uint16_t kButtonLeft = 1;

extern const MenuHotspot cga_click_table[32];
extern const MenuHotspot ega_click_table[33];  // 32 articles column by column, then quit

// `selected_article`: at most 12 characters; "0" means nothing chosen.
struct SelectedArticle {
  char name[13] = "0";
};

enum class HitResult { none, article, quit };

// Runs every rectangle of `table` against the position, in table order. Each article hit
// copies its file into `selected`; a quit hit ends the test at once.
HitResult hit_test_menu(std::span<const MenuHotspot> table, const MouseState& mouse, SelectedArticle& selected);

}  // namespace menu
