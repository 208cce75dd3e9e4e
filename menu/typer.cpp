// The article typer: the chosen file is typed onto a text screen one character at a time.
#include "platform/runtime/console.h"
#include "platform/runtime/graphics.h"
#include "platform/runtime/runtime_error.h"
#include "menu/menu_loop.h"

namespace menu {

namespace {

constexpr char kNotFound[] = "Nem talalom a file-t!";
constexpr uint32_t kFastPause_ms = 1;
constexpr uint32_t kPause_ms = 10;

// Until the right or the middle button is down; keys are not read here.
void wait_for_right_button() {
  while (poll_mouse().buttons < 2) {
  }
}

void check(int io_result, const char* place) {
  if (io_result != 0) pc::runtime::runtime_error(io_result, place);
}

}  // namespace

void type_article(const SelectedArticle& selected, const TyperSettings& settings) {
  namespace con = pc::console;
  pc::graphics::close_graph();
  con::set_text_mode(settings.text_mode);
  if (settings.light_grey) con::set_text_color(7);
  con::TextFile file;
  if (con::open_text(file, selected.name) != 0) {
    con::write_string(kNotFound);
    con::write_line_end();
    wait_for_right_button();
    return;
  }
  for (;;) {
    bool at_end = false;
    check(con::text_eof(file, at_end), "type_article/eof");
    if (at_end) break;
    uint8_t c = 0;
    check(con::read_text_char(file, c), "type_article/read");
    con::write_char(c);
    // One poll serves both the pause after this character and the pause test below.
    MouseState mouse = poll_mouse();
    con::delay_ms(mouse.buttons & kButtonLeft ? kFastPause_ms : kPause_ms);
    if (con::key_pressed()) {
      (void)con::read_key();
      con::close_text(file);
      return;
    }
    if (mouse.buttons > 1) {
      while (!(poll_mouse().buttons & kButtonLeft)) {
      }
    }
  }
  con::close_text(file);
  wait_for_right_button();
}

}  // namespace menu
