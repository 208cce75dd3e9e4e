// The main programs of the two editions.
#include "menu/cga_screens.h"
#include "menu/menu_loop.h"
#include "menu/pcx_picture.h"
#include "platform/runtime/console.h"
#include "platform/runtime/graphics.h"

namespace menu {

namespace {

constexpr int kExitCgaGraphicsFailed = 1;

// Graphics start with an empty driver path: the driver file comes from the current directory.
bool start_graphics(int16_t driver, int16_t mode) {
  pc::graphics::init_graph(driver, mode, "");
  return pc::graphics::graph_result() == pc::graphics::kResultOk;
}

}  // namespace

int run_menu_cga() {
  namespace gr = pc::graphics;
  pc::console::start_console();  // the typer writes with the attribute of the start-up screen
  if (!start_graphics(gr::kDriverCga, gr::kCgaMode640x200)) halt(kExitCgaGraphicsFailed);
  show_title_screens();
  const TyperSettings typer{pc::console::kColour80, false};
  for (;;) {
    // The graphics of the start-up or of the last pass are started afresh.
    if (!start_graphics(gr::kDriverCga, gr::kCgaMode640x200)) halt(kExitCgaGraphicsFailed);
    gr::set_graph_mode(gr::kCgaMode640x200);
    load_screen_dump("47.exe");
    SelectedArticle selected;
    set_up_mouse();
    draw_menu();
    poll_menu(cga_click_table, selected);
    type_article(selected, typer);
  }
}

int run_menu_ega() {
  namespace gr = pc::graphics;
  constexpr uint16_t kRunShowMenu = 1;
  constexpr uint16_t kRunQuit = 2;
  uint16_t run_state = kRunShowMenu;
  pc::console::start_console();  // the typer keeps the background of the start-up screen
  const TyperSettings typer{uint16_t(pc::console::kBw80 | pc::console::kFont8x8), true};
  for (;;) {
    if (run_state != kRunShowMenu) halt(0);
    const char* picture_name = "40.exe";
    int16_t driver = gr::kDriverEga;
    int16_t mode = gr::kEgaMode640x350;
    PcxPicture picture;
    picture.display_kind = DisplayKind::ega;
    PcxHeader header;
    if (read_pcx_header(header, picture_name) != 0) halt(kExitPictureUnreadable);
    if (int status = check_pcx_depth(header, driver); status != 0) halt(status);
    allocate_plane_buffers(picture, header);
    if (!start_graphics(driver, mode)) halt(kExitGraphicsFailed);
    picture.copy_bytes = pcx_copy_bytes(header, gr::get_max_x());
    picture.last_line = pcx_last_line(header, gr::get_max_y());
    show_pcx_picture(picture, header, picture_name);
    release_plane_buffers(picture, header);
    SelectedArticle selected;
    set_up_mouse();
    if (poll_menu(ega_click_table, selected) == HitResult::quit) {
      run_state = kRunQuit;
      gr::close_graph();
      pc::console::set_text_mode(pc::console::kColour80);
      continue;
    }
    type_article(selected, typer);
    gr::close_graph();  // already closed by the typer: nothing happens
    pc::console::set_text_mode(pc::console::kColour80);
  }
}

}  // namespace menu
