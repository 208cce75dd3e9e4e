// The viewer's whole run between start-up and exit: hardware, options and the start-up
// screen, the list of names (expanded or chosen), and for each picture its mode, window,
// palette and key loop, until the list ends and the start-up screen is put back.
#pragma once
#include <cstdint>


namespace vumex {

// `count` arguments in the argument vector at near pointer `vector` (slot 0 is "c"; the
// others lower-cased runs of the command tail). Ends through exit_program.
void run_viewer(uint16_t count, uint16_t vector);

inline constexpr uint16_t kNameBufferBytes = 80;
inline constexpr uint16_t kShortVideoOptionBytes = 32;  // "l,,," and the text after "/v:"
inline constexpr uint16_t kShortVideoOptionText = 27;   // the most characters of that text
inline constexpr uint16_t kTempNameBytes = kNameBufferBytes + 12;  // the folder and a new 8.3 name
inline constexpr uint16_t kForceRedraw = 0x8000;        // as a last drawn scroll offset

inline constexpr char kCannotOpenText[] = "Cannot open inputfile";
inline constexpr char kNotValidText[] = "Not a valid picture file";
inline constexpr char kNoMemoryText[] = "Not enough free memory to load picture file";
inline constexpr char kQuoteOpenText[] = " \"";
inline constexpr char kQuoteCloseText[] = "\"\r\n";
inline constexpr char kStartBlanksText[] = "                              ";  // 30 blanks
inline constexpr char kShortVideoPrefix[] = "l,,,";
inline constexpr char kPicExtension[] = ".pic";
inline constexpr char kGifExtension[] = ".gif";

}  // namespace vumex
