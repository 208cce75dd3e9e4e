/*
 * Holds the click rectangles of the CGA and EGA menus and finds which one a mouse position falls
 * in. Both tables list the same articles in the same order, so an index means the same article in
 * either. hit_test_menu works on whichever table it is given and reports through its return value
 * and the caller's SelectedArticle.
 */
#include "menu/click_tables.h"

#include <cstring>

namespace menu {

// Neighbouring rows share a bound that belongs to neither: at x 60, y 69 selects 11.exe, y 71
// selects 12.exe and y 70 selects nothing.
const MenuHotspot cga_click_table[32] = {
    {20, 120, 60, 70, "11.exe"},    {20, 120, 70, 80, "12.exe"},    {20, 120, 80, 90, "13.exe"},
    {20, 120, 90, 100, "14.exe"},   {50, 170, 120, 130, "15.exe"},  {50, 170, 130, 140, "16.exe"},
    {50, 170, 140, 150, "17.exe"},  {50, 170, 150, 160, "18.exe"},  {50, 170, 160, 170, "19.exe"},
    {50, 170, 170, 180, "27.exe"},  {50, 170, 180, 190, "37.exe"},  {200, 300, 40, 50, "30.exe"},
    {200, 300, 50, 60, "35.exe"},   {200, 300, 60, 70, "36.exe"},   {240, 380, 90, 100, "33.exe"},
    {240, 380, 100, 110, "34.exe"}, {240, 380, 110, 120, "38.exe"}, {240, 380, 120, 130, "43.exe"},
    {400, 500, 50, 60, "20.exe"},   {400, 500, 60, 70, "21.exe"},   {400, 500, 70, 80, "22.exe"},
    {400, 500, 80, 90, "26.exe"},   {400, 500, 90, 100, "29.exe"},  {400, 500, 100, 110, "23.exe"},
    {400, 500, 110, 120, "24.exe"}, {400, 500, 120, 130, "25.exe"}, {430, 550, 150, 160, "28.exe"},
    {430, 550, 160, 170, "31.exe"}, {430, 550, 170, 180, "44.exe"}, {220, 360, 160, 170, "32.exe"},
    {220, 360, 170, 180, "45.exe"}, {220, 360, 180, 190, "42.exe"},
};

namespace {
// Rows of the EGA picture's cells; the columns are 18-185, 235-400 and 445-615.
constexpr uint16_t kRowY[11][2] = {{34, 48},   {64, 77},   {92, 105},  {122, 134}, {150, 164}, {180, 192},
                                   {209, 221}, {238, 251}, {266, 280}, {296, 309}, {325, 338}};
}  // namespace

// Puts the column bounds before the row bounds, the field order of MenuHotspot.
#define EGA_CELL(col_min, col_max, row, file) {col_min, col_max, kRowY[row][0], kRowY[row][1], file}
// The null file in the last cell is what makes it the quit cell.
const MenuHotspot ega_click_table[33] = {
    EGA_CELL(18, 185, 0, "11.exe"),  EGA_CELL(18, 185, 1, "12.exe"),  EGA_CELL(18, 185, 2, "13.exe"),
    EGA_CELL(18, 185, 3, "14.exe"),  EGA_CELL(18, 185, 4, "15.exe"),  EGA_CELL(18, 185, 5, "16.exe"),
    EGA_CELL(18, 185, 6, "17.exe"),  EGA_CELL(18, 185, 7, "18.exe"),  EGA_CELL(18, 185, 8, "19.exe"),
    EGA_CELL(18, 185, 9, "27.exe"),  EGA_CELL(18, 185, 10, "37.exe"), EGA_CELL(235, 400, 0, "30.exe"),
    EGA_CELL(235, 400, 1, "35.exe"), EGA_CELL(235, 400, 2, "36.exe"), EGA_CELL(235, 400, 3, "33.exe"),
    EGA_CELL(235, 400, 4, "34.exe"), EGA_CELL(235, 400, 5, "38.exe"), EGA_CELL(235, 400, 6, "43.exe"),
    EGA_CELL(235, 400, 7, "20.exe"), EGA_CELL(235, 400, 8, "21.exe"), EGA_CELL(235, 400, 9, "22.exe"),
    EGA_CELL(235, 400, 10, "26.exe"), EGA_CELL(445, 615, 0, "29.exe"), EGA_CELL(445, 615, 1, "23.exe"),
    EGA_CELL(445, 615, 2, "24.exe"), EGA_CELL(445, 615, 3, "25.exe"), EGA_CELL(445, 615, 4, "28.exe"),
    EGA_CELL(445, 615, 5, "31.exe"), EGA_CELL(445, 615, 6, "44.exe"), EGA_CELL(445, 615, 7, "32.exe"),
    EGA_CELL(445, 615, 8, "45.exe"), EGA_CELL(445, 615, 9, "42.exe"), EGA_CELL(445, 615, 10, nullptr),
};
#undef EGA_CELL

// Looks only at the position, so the caller has to check the buttons. Without a hit, `selected`
// keeps its earlier content.
HitResult hit_test_menu(std::span<const MenuHotspot> table, const MouseState& mouse, SelectedArticle& selected) {
  HitResult result = HitResult::none;
  for (const MenuHotspot& h : table) {
    if (!(h.x_min < mouse.x && mouse.x < h.x_max && h.y_min < mouse.y && mouse.y < h.y_max)) continue;
    // This check must precede the copy, which would otherwise read from a null pointer.
    if (!h.file) return HitResult::quit;
    // strncpy adds no terminator when the source fills the 12 characters, hence the explicit zero
    // after it.
    std::strncpy(selected.name, h.file, sizeof selected.name - 1);
    selected.name[sizeof selected.name - 1] = '\0';
    // The loop goes on after a hit, so if rectangles overlapped, the last matching article would
    // win.
    result = HitResult::article;
  }
  return result;
}

}  // namespace menu
