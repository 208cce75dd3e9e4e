/*
 * Paints the CGA screens: a title picture loaded straight into video memory and wiped away after a
 * key, and a menu drawn from a table of bars and texts. load_screen_dump copies a file's bytes to
 * the card without looking at them, so the graphics mode set beforehand decides how they appear.
 * draw_menu walks menu_groups in order over whatever is on the screen, which lets a background
 * dump be loaded first.
 */
#include "menu/cga_screens.h"

#include "platform/runtime/console.h"
#include "platform/runtime/graphics.h"

namespace menu {

namespace {

// Video memory keeps even rows from offset 0 and odd rows from 8192, 80 bytes a row. A full dump
// is thus 8192 + 100 * 80 = 16192 bytes, which is kScreenDumpBytes.
constexpr uint16_t kCgaSegment = 0xB800;
constexpr int16_t kWipeLastX = 400;

// Texts in code page 437: a0 á, a1 í, a2 ó, a3 ú, 82 é, 90 É, 94 ö.
constexpr MenuText kBanner[] = {
    {2, 2, "VORKAL NEWS #04 (1992 j\xA3nius)  Menu by the VORKAL NEWS crew, Budapest 92."}};
constexpr MenuText kGroup1Heading[] = {{20, 50, "VORKAL NEWS"}};
constexpr MenuText kGroup1Items[] = {
    {20, 60, "Bevezet\x94"}, {20, 70, "Impresszum"}, {20, 80, "Contact List"}, {20, 90, "P\xA0ly\xA0zat"}};
constexpr MenuText kGroup2Heading[] = {{50, 110, "HIRDET\x90SEK"}};
constexpr MenuText kGroup2Items[] = {
    {50, 120, "Csereaj\xA0nlat"},  {50, 130, "Keresem..."},   {50, 140, "Publik\xA0lj!!!"},
    {50, 150, "Cseret\xA0rs kell!"}, {50, 160, "Ez-az elad\xA2!"}, {50, 170, "Szavazzatok!"},
    {50, 180, "Fontos!!/Q.Z./"}};
constexpr MenuText kGroup3Heading[] = {{200, 30, "VIRUSOK"}};
constexpr MenuText kGroup3Items[] = {
    {200, 40, "Mut\xA0" "ci\xA2k"}, {200, 50, "V\xA1rusnapt\xA0r"}, {200, 60, "V\xA1rus\xA1r\xA0s"}};
constexpr MenuText kGroup4Heading[] = {{240, 80, " HUMOR"}};
constexpr MenuText kGroup4Items[] = {
    {240, 90, "Tikkaszt\xA0s/FENNOX"}, {240, 100, "Zsibbaszt\xA0s/Q.Z."}, {240, 110, "Viccek/X.V."},
    {240, 120, "Jokes/Vop"}};
constexpr MenuText kGroup5Heading[] = {{400, 40, "HELP ME!"}};
constexpr MenuText kGroup5Items[] = {
    {400, 50, "Pkzip le\xA1r\xA0s"}, {400, 60, "Pkunzip le\xA1r\xA0s"}, {400, 70, "Scream Tracker"},
    {400, 80, "Gunship 2000"},    {400, 90, "Face Off"},           {400, 100, "Aplha Waves"},
    {400, 110, "Oh no more..."},  {400, 120, "Gobliiins"}};
constexpr MenuText kGroup6Heading[] = {{430, 140, " TOP LISTA"}};
constexpr MenuText kGroup6Items[] = {{430, 150, "Bevezet\x94"}, {430, 160, "BIBO Top"}, {430, 170, "Abszol\xA3t!"}};
constexpr MenuText kGroup7Heading[] = {{220, 150, " HOT STUFFOK"}};
constexpr MenuText kGroup7Items[] = {
    {220, 160, "Ujdons\xA0gok/Vop"}, {220, 170, "Ujdons\xA0gok/Fennox"}, {220, 180, "Hots\xA0gok"}};

// Takes the array by reference so that its length is deduced at compile time; the result is
// narrowed to 8 bits, so a list may hold at most 255 texts.
template <size_t N>
constexpr uint8_t count(const MenuText (&)[N]) {
  return uint8_t(N);
}

}  // namespace

// Fills the last two fields of a row, the text pointer and its count, from one name so that they
// cannot disagree.
#define MENU_TEXTS(t) t, count(t)
// Order matters because later bars cover earlier ones. The group 2 heading bar runs from y 109 to
// 140, but the item bar starts at 119, so only the strip 109 to 118 stays visible. Headings use
// colour 0 on fill 1, items the reverse.
const MenuGroupRow menu_groups[15] = {
    {0, 1, 0, 0, 590, 10, MENU_TEXTS(kBanner)},
    {0, 1, 15, 49, 120, 60, MENU_TEXTS(kGroup1Heading)},
    {1, 0, 15, 59, 120, 100, MENU_TEXTS(kGroup1Items)},
    {0, 1, 45, 109, 150, 140, MENU_TEXTS(kGroup2Heading)},
    {1, 0, 45, 119, 170, 190, MENU_TEXTS(kGroup2Items)},
    {0, 1, 195, 29, 300, 40, MENU_TEXTS(kGroup3Heading)},
    {1, 0, 195, 39, 300, 70, MENU_TEXTS(kGroup3Items)},
    {0, 1, 235, 79, 380, 90, MENU_TEXTS(kGroup4Heading)},
    {1, 0, 235, 90, 380, 130, MENU_TEXTS(kGroup4Items)},
    {0, 1, 395, 39, 520, 90, MENU_TEXTS(kGroup5Heading)},
    {1, 0, 395, 50, 520, 130, MENU_TEXTS(kGroup5Items)},
    {0, 1, 425, 139, 550, 150, MENU_TEXTS(kGroup6Heading)},
    {1, 0, 425, 150, 550, 180, MENU_TEXTS(kGroup6Items)},
    {0, 1, 215, 149, 360, 160, MENU_TEXTS(kGroup7Heading)},
    {1, 0, 215, 160, 360, 190, MENU_TEXTS(kGroup7Items)},
};
#undef MENU_TEXTS

// Needs a graphics mode to be set already. A file that cannot be opened leaves the screen as it
// was, a short one fills only the part it has, and bytes past kScreenDumpBytes are not read.
void load_screen_dump(const char* name) {
  namespace con = pc::console;
  con::ByteFile file;
  if (con::open_bytes(file, name) != 0) return;
  uint16_t got = 0;
  (void)con::read_bytes(file, pc::FarPtr{0, kCgaSegment}, kScreenDumpBytes, got);
  con::close_bytes(file);
}

void show_title_screens() {
  namespace gr = pc::graphics;
  // The mode has to be set before the load, since the dump goes directly into the memory that this
  // mode displays.
  gr::set_graph_mode(gr::kCgaMode320x200Palette0);
  load_screen_dump("46.exe");
  while (!pc::console::key_pressed()) {
  }
  (void)pc::console::read_key();
  // Wiped off left to right; the columns past the screen are clipped, the loop runs on.
  gr::set_color(0);
  // One vertical line per step, over all 200 rows, gives 401 steps, of which x 0 to 319 are
  // visible.
  for (int16_t x = 0; x <= kWipeLastX; ++x) gr::line(x, 0, x, 199);
}

// Each row sets both colours again, because headings and items swap them. The bar comes before its
// texts, as it would otherwise paint over them.
void draw_menu() {
  namespace gr = pc::graphics;
  for (const MenuGroupRow& row : menu_groups) {
    gr::set_color(row.colour);
    gr::set_fill_style_solid(row.fill_colour);
    gr::bar(row.x1, row.y1, row.x2, row.y2);
    for (uint8_t i = 0; i < row.text_count; ++i) gr::out_text_xy(row.texts[i].x, row.texts[i].y, row.texts[i].text);
  }
}

}  // namespace menu
