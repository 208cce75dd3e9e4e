// The menus' pictures, drawn here: a title for the CGA four-colour mode, a background for
// the CGA two-colour menu, and the EGA menu picture with its labels in the click cells.
#include <algorithm>
#include <iterator>
#include <utility>

#include "issue_menu.h"
#include "menu/click_tables.h"
#include "platform/bios/fonts.h"
#include "tools/media/pcx_writer.h"

namespace issue_menu {

namespace {

// One byte a pixel, row by row, whatever the target mode; screen_dump() and the PCX writer do the
// packing. pixels must hold width * height entries, as set() checks coordinates only against those
// two.
struct Canvas {
  int width;
  int height;
  std::vector<uint8_t> pixels;
};

Canvas make_canvas(int width, int height, uint8_t colour) {
  return Canvas{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), colour)};
}

// Points outside the canvas are dropped, so fill() and the text drawing may run over an edge
// without harm to memory.
void set(Canvas& c, int x, int y, uint8_t colour) {
  if (x >= 0 && y >= 0 && x < c.width && y < c.height) c.pixels[size_t(y) * size_t(c.width) + size_t(x)] = colour;
}

// Both corners are included: 0 to 3 paints four rows.
void fill(Canvas& c, int x1, int y1, int x2, int y2, uint8_t colour) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) set(c, x, y, colour);
}

// Code page 437 text in the 8x8 font, each dot `scale` pixels square.
void text(Canvas& c, int x, int y, const std::string& cp437, uint8_t colour, int scale = 1) {
  for (size_t i = 0; i < cp437.size(); ++i) {
    // A glyph is eight bytes, one a row, with the leftmost dot in the top bit. The cast matters
    // where char is signed: é is 0x82 and must give offset 130 * 8 = 1040, not a negative one.
    const uint8_t* glyph = &pc::kFont8x8[uint8_t(cp437[i]) * 8];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (glyph[row] & (0x80 >> col))
          fill(c, x + (int(i) * 8 + col) * scale, y + row * scale, x + (int(i) * 8 + col) * scale + scale - 1,
               y + row * scale + scale - 1, colour);
  }
}

// Counts bytes, so the text must be in code page 437 already. "VORKAL" at scale 4 on 320 pixels is
// 6 * 8 * 4 = 192 wide and starts at 64.
int centred(const Canvas& c, const std::string& cp437, int scale) { return (c.width - int(cp437.size()) * 8 * scale) / 2; }

// The CGA screen dump: even lines from 0, odd lines from 8192, 80 bytes a line.
std::string screen_dump(const Canvas& c, int bits_per_pixel) {
  // Each half holds 100 lines of 80 bytes. Bytes 8000 to 8191 between them stay zero, and the dump
  // ends with the last odd line at 8192 + 8000 = 16192.
  std::string dump(16192, '\0');
  int per_byte = 8 / bits_per_pixel;
  for (int y = 0; y < c.height; ++y) {
    size_t line = size_t(y / 2) * 80 + (y % 2 ? 8192 : 0);
    for (int x = 0; x < c.width; ++x) {
      uint8_t value = c.pixels[size_t(y) * size_t(c.width) + size_t(x)] & ((1 << bits_per_pixel) - 1);
      // The leftmost pixel goes into the highest bits. At two bits a pixel, x = 5 is the second
      // pixel of byte 1 and is shifted by 8 - 2 * 2 = 4.
      int shift = 8 - bits_per_pixel * (x % per_byte + 1);
      dump[line + size_t(x / per_byte)] = char(uint8_t(dump[line + size_t(x / per_byte)]) | value << shift);
    }
  }
  return dump;
}

// The labels of the EGA cells, in the click table's order (column by column), then quit.
const char* const kEgaLabels[33] = {
    "Bevezetö",        "Impresszum",       "Contact List",   "Pályázat",       "Csereajánlat",
    "Keresem...",      "Publikálj!!!",     "Cseretárs kell!", "Ez-az eladó!",  "Szavazzatok!",
    "Fontos!!/Q.Z./",  "Mutációk",         "Vírusnaptár",    "Vírusírás",      "Tikkasztás/FENNOX",
    "Zsibbasztás/Q.Z.", "Viccek/X.V.",     "Jokes/Vop",      "Pkzip leírás",   "Pkunzip leírás",
    "Scream Tracker",  "Gunship 2000",     "Face Off",       "Aplha Waves",    "Oh no more...",
    "Gobliiins",       "Top: Bevezetö",    "BIBO Top",       "Abszolút!",      "Ujdonságok/Vop",
    "Ujdonságok/Fennox", "Hotságok",       "KILÉPÉS"};

// Both the PCX file and the pixels for the tests come from here, so the tests see the picture that
// is written.
Canvas menu_canvas() {
  constexpr uint8_t kBlue = 1, kCyan = 3, kRed = 4, kDarkGrey = 8, kYellow = 14, kWhite = 15;
  Canvas c = make_canvas(640, 350, kBlue);
  std::string title = to_cp437("VORKAL NEWS #04 - TARTALOM");
  text(c, centred(c, title, 2), 6, title, kYellow, 2);
  std::string hint = to_cp437("Válassz a bal gombbal!");
  text(c, centred(c, hint, 1), 342, hint, kCyan);
  for (int i = 0; i < 33; ++i) {
    // Label i belongs to cell i, so kEgaLabels and the click table must be kept in the same order.
    // The cell without a file is the quit cell.
    const menu::MenuHotspot& cell = menu::ega_click_table[i];
    bool quit = cell.file == nullptr;
    // The painted box lies inside the cell, clear of its bounds.
    fill(c, cell.x_min + 1, cell.y_min + 1, cell.x_max - 1, cell.y_max - 1, quit ? kRed : kDarkGrey);
    // Centres the 8-pixel text in the rows between the bounds. For bounds 40 and 60 there are 19
    // rows, so it starts at 41 + 11 / 2 = 46.
    int text_y = cell.y_min + 1 + (cell.y_max - cell.y_min - 1 - 8) / 2;
    // Nothing clips the text to its cell: at 8 pixels a character, a label that is too long runs
    // on past the box.
    text(c, cell.x_min + 4, text_y, to_cp437(kEgaLabels[i]), quit ? kYellow : kWhite);
  }
  return c;
}

}  // namespace

std::string title_screen_dump() {
  constexpr uint8_t kGreen = 1, kRed = 2, kBrown = 3;
  Canvas c = make_canvas(320, 200, 0);
  fill(c, 0, 0, 319, 3, kGreen);
  fill(c, 0, 196, 319, 199, kGreen);
  for (int y = 8; y < 32; y += 4) fill(c, 0, y, 319, y, kGreen);
  for (int y = 168; y < 192; y += 4) fill(c, 0, y, 319, y, kGreen);
  std::string vorkal = "VORKAL";
  // The red copy, three pixels right and down, must come first so that the brown one covers it and
  // leaves a shadow.
  text(c, centred(c, vorkal, 4) + 3, 43, vorkal, kRed, 4);
  text(c, centred(c, vorkal, 4), 40, vorkal, kBrown, 4);
  std::string news = "NEWS #04";
  text(c, centred(c, news, 3), 88, news, kRed, 3);
  std::string date = to_cp437("1992 június");
  text(c, centred(c, date, 1), 126, date, kBrown);
  std::string key = to_cp437("Nyomj meg egy gombot!");
  text(c, centred(c, key, 1), 146, key, kGreen);
  return screen_dump(c, 2);
}

std::string background_screen_dump() {
  Canvas c = make_canvas(640, 200, 0);
  for (int y = 14; y < 200; y += 4)
    for (int x = (y / 4) % 2 * 2; x < 640; x += 4) set(c, x, y, 1);
  // Clears the dots behind the "#04" before it is drawn, as both use colour 1; the strip at the
  // bottom is cleared for the hint in the same way.
  fill(c, 560, 20, 630, 180, 0);
  std::string side = "#04";
  text(c, 571, 90, side, 1, 2);
  std::string hint = to_cp437("Kattints egy címre a bal gombbal!");
  fill(c, 0, 191, 639, 199, 0);
  text(c, centred(c, hint, 1), 192, hint, 1);
  return screen_dump(c, 1);
}

std::vector<uint8_t> menu_picture_pixels() { return menu_canvas().pixels; }

std::string menu_picture_pcx() {
  Canvas c = menu_canvas();
  media::IndexedImage image;
  image.width = uint16_t(c.width);
  image.height = uint16_t(c.height);
  // Moves the pixels out to avoid a copy, so the canvas must not be drawn on or read afterwards.
  image.pixels = std::move(c.pixels);
  // The EGA's default colours, as the header palette (the menu does not read it).
  std::copy(std::begin(media::kEgaColours), std::end(media::kEgaColours), image.palette.begin());
  // One bit in each of four planes gives the 16 colours.
  const media::Bytes pcx = media::write_pcx(image, {.bits = 1, .planes = 4});
  return std::string(pcx.begin(), pcx.end());
}

}  // namespace issue_menu
