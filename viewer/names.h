// The list of picture names the viewer walks: the argument vector with DOS wildcards and
// the name+N repetition form expanded into one entry per picture, and the text-mode picture
// chooser that builds the same list from the GIF, PIC and PCX files of the current folder.
#pragma once
#include <cstdint>

namespace vumex {

// Names are NUL-terminated and stored back to back in the text area; entry k of the array
// points to the k-th. All fields 16 bits, near pointers.
struct NameList {
  uint16_t name_count;
  uint16_t name_pointers;  // the array (room for kMaxNames at first)
  uint16_t text_end;       // first byte past the text area
  uint16_t text_start;     // the text area (a near heap block)
  uint16_t text_next;      // where the next name goes
};

inline constexpr uint16_t kMaxNames = 2048;
inline constexpr uint16_t kNameSpaceReserve = 5120;  // near space left to the rest of the run
inline constexpr uint16_t kWildcardBufferBytes = 80;

// The chooser's page and cursor, kept from one call to the next.
struct ChooserState {
  uint16_t chooser_top = 1;     // index of the name in the page's first cell
  uint16_t chooser_cursor = 1;  // index of the highlighted name
};

NameList& name_list();
ChooserState& chooser_state();

// Replaces the count and the vector with the NameList's: entry 0 as it was, then every
// argument expanded. Ends with "TO MANY PARAMETERS!" past 2048 names or the text area.
void expand_arguments(uint16_t& count, uint16_t& vector);
void add_name(uint16_t text);
// Adds one to the number the digits of the text form, in place; letters pass the carry on.
void increment_name(uint16_t text);
// Frees the text area and the array.
void release_name_list();

// Count 0: no GIF, PIC or PCX file here; count 1: nothing chosen; else entry 0 and the
// chosen names in list order.
void choose_pictures(uint16_t& count, uint16_t& vector);

// The chooser's cell colours (foreground, background).
inline constexpr uint8_t kPlainColour = 7;
inline constexpr uint8_t kMarkedColour = 2;
inline constexpr uint8_t kCellBackground = 0;
inline constexpr uint8_t kHighlightBackground = 7;
inline constexpr uint8_t kHighlightColour = 0;
inline constexpr uint8_t kCellWidth = 16;

inline constexpr char kTooManyParametersText[] = "TO MANY PARAMETERS!";
inline constexpr char kNoNameText[] = "";
inline constexpr char kGifPatternText[] = "*.gif";
inline constexpr char kPicPatternText[] = "*.pic";
inline constexpr char kPcxPatternText[] = "*.pcx";

}  // namespace vumex
