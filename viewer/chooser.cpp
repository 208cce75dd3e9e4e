// The picture chooser: the GIF, PIC and PCX files of the current folder in columns of
// 16-character cells; the user marks names and chooses.
#include <cstring>

#include "viewer/console.h"
#include "viewer/image.h"
#include "viewer/keys.h"
#include "viewer/mode_setup.h"
#include "viewer/names.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kStdout = 1;
// Three file patterns with an empty text before and after them.
constexpr uint16_t kPatternCount = 5;

// The list as the drawing code sees it: `vector` is the near offset of `count` words, each the
// near offset of a name, and `marks` that of one byte for each name.
struct Page {
  uint16_t count;
  uint16_t vector;
  uint16_t marks;
  uint16_t columns;
  uint16_t rows;
};

// Puts the word together from its two bytes, low byte first, as set_entry stores it.
uint16_t entry(const Page& page, uint16_t index) {
  const uint8_t* slot = near_bytes(uint16_t(page.vector + 2 * index), 2);
  return uint16_t(slot[0] | slot[1] << 8);
}

void set_entry(const Page& page, uint16_t index, uint16_t value) {
  uint8_t* slot = near_bytes(uint16_t(page.vector + 2 * index), 2);
  slot[0] = uint8_t(value);
  slot[1] = uint8_t(value >> 8);
}

uint8_t& mark(const Page& page, uint16_t index) { return *near_bytes(uint16_t(page.marks + index), 1); }

// One cell: the name (the empty last name past the list's end) in its colour, then blanks.
void draw_cell(const Page& page, uint16_t index, bool highlighted) {
  const ChooserState& s = chooser_state();
  // Cells fill a column from top to bottom before the next one starts: with 25 rows, cell 27 is
  // row 2 of column 1, at text column 16.
  const uint16_t cell = uint16_t(index - s.chooser_top);
  set_text_cursor(uint8_t(cell % page.rows), uint8_t(kCellWidth * (cell / page.rows)));
  const bool listed = index < page.count;
  const bool marked = listed && mark(page, index);
  ConsoleState& c = console_state();
  // A marked name keeps its mark colour under the cursor, where only the background shows the
  // highlight.
  c.fore_colour = highlighted ? (marked ? kMarkedColour : kHighlightColour) : (marked ? kMarkedColour : kPlainColour);
  c.back_colour = highlighted ? kHighlightBackground : kCellBackground;
  const uint16_t name = entry(page, listed ? index : uint16_t(page.count - 1));
  uint16_t length = near_string_length(name);
  if (length > kCellWidth) length = kCellWidth;
  write_output(kStdout, name, length);
  // Blanks up to the full cell width wipe out a longer name drawn there before.
  for (uint16_t i = length; i < kCellWidth; ++i) print_char(' ');
}

// Draws all cells of the page, also those past the end of the list, so nothing of the previous
// page remains.
void draw_page(const Page& page) {
  const uint16_t top = chooser_state().chooser_top;
  for (uint32_t i = 0; i < uint32_t(page.columns) * page.rows; ++i) draw_cell(page, uint16_t(top + i), false);
}

}  // namespace

// Takes nothing in through its parameters: they are overwritten and return the chosen list. Entry
// 0 is always kept in a list that was shown, so a count of 1 means that nothing was chosen.
void choose_pictures(uint16_t& count, uint16_t& vector) {
  uint16_t* patterns = zero_data().pattern_list;
  const char* const texts[kPatternCount] = {kNoNameText, kGifPatternText, kPicPatternText, kPcxPatternText,
                                            kNoNameText};
  for (uint16_t i = 0; i < kPatternCount; ++i) patterns[i] = near_text(texts[i]);
  count = kPatternCount;
  vector = near_offset(patterns);
  expand_arguments(count, vector);
  // The two empty texts around the patterns count as entries, so fewer than three means that no
  // file was found.
  if (count < 3) {
    count = 0;
    return;
  }

  const ConsoleState& c = console_state();
  Page page{count, vector, near_alloc_or_die(count), uint16_t((c.right_column - c.left_column + 1) / kCellWidth),
            uint16_t(c.bottom_row - c.top_row + 1)};
  set_text_cursor(0, 0);
  hide_cursor();

  // The kept cursor stays on a picture name when files have gone since the last call.
  ChooserState& s = chooser_state();
  // Entry 0 and the last entry are the empty ones, so the cursor moves from 1 to count - 2.
  const uint16_t last_name = uint16_t(count - 2);
  if (s.chooser_cursor > last_name) s.chooser_cursor = last_name;
  if (s.chooser_cursor < 1) s.chooser_cursor = 1;
  if (s.chooser_top < 1) s.chooser_top = 1;
  const uint32_t cells = uint32_t(page.columns) * page.rows;

  draw_page(page);
  for (bool choosing = true; choosing;) {
    for (;;) {
      // The second condition is needed because a cursor above the top makes the unsigned
      // difference huge. With 25 rows, 5 columns and the top at 1, a cursor at 126 gives 125 >=
      // 125 and moves the top to 26, one column on.
      if (uint32_t(s.chooser_cursor - s.chooser_top) >= cells && s.chooser_cursor >= s.chooser_top) {
        s.chooser_top = uint16_t(s.chooser_top + page.rows);
      } else if (s.chooser_cursor < s.chooser_top) {
        s.chooser_top = s.chooser_top > page.rows ? uint16_t(s.chooser_top - page.rows) : 1;
      } else {
        break;
      }
      draw_page(page);
    }
    draw_cell(page, s.chooser_cursor, true);
    const uint16_t key = read_key();
    // Takes the highlight off before the key moves the cursor, while the old cell is still known.
    draw_cell(page, s.chooser_cursor, false);
    switch (key) {
      case kKeyUp:
        if (s.chooser_cursor > 1) --s.chooser_cursor;
        break;
      case kKeyDown:
        if (s.chooser_cursor < last_name) ++s.chooser_cursor;
        break;
      case kKeyLeft:
        // Moves only if the result is at least 1, so the cursor does not jump to entry 0.
        if (s.chooser_cursor > page.rows) s.chooser_cursor = uint16_t(s.chooser_cursor - page.rows);
        break;
      case kKeyRight:
        if (uint32_t(s.chooser_cursor) + page.rows < uint32_t(count - 1))
          s.chooser_cursor = uint16_t(s.chooser_cursor + page.rows);
        break;
      case kKeySpace:
        mark(page, s.chooser_cursor) ^= 1;
        draw_cell(page, s.chooser_cursor, false);
        if (s.chooser_cursor < last_name) ++s.chooser_cursor;
        break;
      case kKeyReturn:
        // The name under the cursor is chosen too, even if it was not marked before.
        mark(page, s.chooser_cursor) = 1;
        draw_cell(page, s.chooser_cursor, false);
        choosing = false;
        break;
      case kKeyEscape:
        // With all marks cleared, the loop below keeps nothing but entry 0.
        std::memset(near_bytes(page.marks, count), 0, count);
        choosing = false;
        break;
      default:
        break;
    }
  }

  // Entry 0 stays; the marked names move up in list order.
  uint16_t chosen = 1;
  // The write position never passes the read position, so the list can be packed in place. Marks
  // on entries 2 and 5 move those names to 1 and 2 and give a count of 3.
  for (uint16_t i = 1; i < count; ++i)
    if (mark(page, i)) set_entry(page, chosen++, entry(page, i));
  count = chosen;
  near_release(page.marks);
}

}  // namespace vumex
