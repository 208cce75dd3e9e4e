// What both editions share: the mouse, the poll loop over a click
// table, the article typer and the program's end.
#pragma once
#include <cstdint>
#include <span>

#include "menu/click_tables.h"

namespace menu {

// Mouse driver function 3: buttons in BX, x in CX, y in DX.
MouseState poll_mouse();
// Reset, show the cursor, put it at 50,30 and read the state once. Without a mouse driver
// the message goes onto the graphics screen and the program ends with status 0.
void set_up_mouse();
// Polls until the left button is down over a rectangle of `table`.
HitResult poll_menu(std::span<const MenuHotspot> table, SelectedArticle& selected);

// The typer's edition settings.
struct TyperSettings {
  uint16_t text_mode = 3;   // console mode (with console::kFont8x8 for the 8x8 font)
  bool light_grey = false;  // set the text colour to 7 after the mode
};
void type_article(const SelectedArticle& selected, const TyperSettings& settings);

// Ends the program through DOS with `status` (DOS keeps its low byte).
[[noreturn]] void halt(int status);

int run_menu_cga();
int run_menu_ega();

}  // namespace menu
