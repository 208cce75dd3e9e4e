// The program image of vumex, a small-model DOS program that sizes its own memory: its code,
// initialised data and zero data, and where the viewer's static records and texts lie in
// its data segment.
//
//   DS:0000                 the C run-time's own data (crt::kRuntimeDataBytes)
//   DS:kLayout.program_data InitialisedData: the records with starting values and the texts
//                           that DOS prints (the image's initialised data)
//   DS:kLayout.bss          ZeroData, zeroed by the start-up
//   DS:kLayout.bss_end      the near heap (heap_break starts here), then the stack down from
//                           the top of the near area (both sized by the start-up)
#pragma once
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/runtime/crt/image.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/far_memory.h"
#include "viewer/hardware.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/help.h"
#include "viewer/keys.h"
#include "viewer/load_picture.h"
#include "viewer/main_flow.h"
#include "viewer/names.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"
#include "viewer/test_pattern.h"

namespace vumex {

inline constexpr uint32_t kCodeBytes = 38'400;
inline constexpr uint16_t kInitialisedDataBytes = 9'216;
inline constexpr uint16_t kZeroDataBytes = 3'072;
// The sizes alone fix the layout.
inline constexpr crt::Image kImageSizes{
    .start_up = crt::StartUp::own,
    .code_bytes = kCodeBytes,
    .data_bytes = kInitialisedDataBytes,
    .bss_bytes = kZeroDataBytes,
};
inline constexpr crt::Layout kLayout = crt::layout(kImageSizes);
static_assert(kLayout.valid);
static_assert(kLayout.data_end % 16 == 0, "the initialised data ends on a paragraph");

// The texts the viewer hands to DOS or to its output routine, one after the other with
// their NULs in the initialised data: those of the frame, those of the main flow, and the
// lines of the help text.
inline constexpr const char* kFrameTexts[] = {
    kNotEnoughMemoryText, kTooManyArgumentsText, kProgramNameText, kLineEndText, kReportStartText,
    kMemoryUsedText, kLocalFreeText, kAbortText, kNearOverflowText, kBytesRequestedText, kBytesFreeText,
    kDeallocationErrorText, kFarOverflowText, kFarReallocOverflowText, kKilobytesRequestedText,
    kKilobytesFreeText, kCgaRequiredText, kMonoRequiredText, kEnhancedRequiredText, kPcjrRequiredText,
    kEgaColourRequiredText, kEgaMonoOrEnhancedRequiredText, kEga128kRequiredText, kHerculesRequiredText,
    kPlantronicsRequiredText, kPlasmaRequiredText, kAnalogRequiredText, kMultisyncRequiredText,
    kIncolorRequiredText, k480LineRequiredText, k800x600RequiredTextP, k800x600RequiredTextQ,
    k640x400x256RequiredText, k640x480x256RequiredText, k800x600x256RequiredText, k1024x768x2RequiredText,
    k1024x768x16RequiredText, kAnalogMonitorRequiredText, kInvalidModeText,
    kModeDescriptions[0], kModeDescriptions[1], kModeDescriptions[2], kModeDescriptions[3], kModeDescriptions[4],
    kModeDescriptions[5], kModeDescriptions[6], kModeDescriptions[7], kModeDescriptions[8], kModeDescriptions[9],
    kModeDescriptions[10], kModeDescriptions[11], kModeDescriptions[12], kModeDescriptions[13], kModeDescriptions[14],
    kModeDescriptions[15], kModeDescriptions[16], kModeDescriptions[17], kModeDescriptions[18], kModeDescriptions[19],
    kModeDescriptions[20], kModeDescriptions[21], kModeDescriptions[22], kModeDescriptions[23], kModeDescriptions[24],
    kModeDescriptions[25], kModeDescriptions[26],
};
inline constexpr const char* kViewerTexts[] = {
    kCannotOpenText, kNotValidText, kNoMemoryText, kQuoteOpenText, kQuoteCloseText, kStartBlanksText,
    kTooManyParametersText, kNoNameText, kGifPatternText, kPicPatternText, kPcxPatternText, kHelpPromptText,
};

constexpr std::size_t help_text_count() {
  std::size_t n = 0;
  for (const char* line : kHelpLines) n += line != nullptr;
  return n;
}
inline constexpr std::size_t kDosTextCount = std::size(kFrameTexts) + std::size(kViewerTexts) + help_text_count();
inline constexpr std::array<const char*, kDosTextCount> kDosTexts = [] {
  std::array<const char*, kDosTextCount> texts{};
  std::size_t at = 0;
  for (const char* t : kFrameTexts) texts[at++] = t;
  for (const char* t : kViewerTexts) texts[at++] = t;
  for (const char* t : kHelpLines)
    if (t) texts[at++] = t;
  return texts;
}();

constexpr std::size_t text_pool_bytes() {
  std::size_t n = 0;
  for (const char* t : kDosTexts) n += std::char_traits<char>::length(t) + 1;
  return n;
}
inline constexpr std::size_t kTextPoolBytes = text_pool_bytes();
using TextPool = std::array<char, kTextPoolBytes>;
constexpr TextPool make_text_pool() {
  TextPool pool{};
  std::size_t at = 0;
  for (const char* t : kDosTexts) {
    for (std::size_t i = 0; t[i]; ++i) pool[at++] = t[i];
    pool[at++] = 0;
  }
  return pool;
}

// The near pointer of one of kDosTexts (by its address, else by its content: a text given
// as a literal may have another address in another file); 0 for any other text.
uint16_t near_text(const char* text);

// The records of the initialised data, with their starting values.
struct InitialisedData {
  uint16_t psp_segment = 0;        // the program segment prefix, kept by the start-up
  uint16_t heap_break = kLayout.bss_end;
  HardwareFlags hardware;
  CurrentMode mode;
  PlaneState planes;
  ConsoleState console;
  PaletteState palette;
  ChooserState chooser;
  TextPool texts = make_text_pool();
};
static_assert(sizeof(InitialisedData) <= kInitialisedDataBytes, "the initialised data must fit its area");

// The image: the initialised data as the program file holds it, placed at start-up.
inline constexpr InitialisedData kInitialData{};
inline constexpr crt::Image kImage{
    .start_up = kImageSizes.start_up,
    .code_bytes = kImageSizes.code_bytes,
    .data_bytes = kImageSizes.data_bytes,
    .bss_bytes = kImageSizes.bss_bytes,
    .initial_data = &kInitialData,
    .initial_data_bytes = sizeof(InitialisedData),
};

// The records of the zero data.
struct ZeroData {
  NearBlockHeader heap_head;       // head of the near heap's free list (only `link` used)
  uint16_t first_arena_block;      // the far memory manager's first control block; 0 = not yet
  uint16_t far_high_water;         // highest end segment of any block far_alloc took
  uint16_t current_bank;
  uint8_t output_routine;          // OutputRoutine
  uint8_t put_char_buffer;
  DrawState draw;
  ViewerState viewer;
  KeyState keys;
  AdjustState adjust;
  LoadState load;
  NameList names;
  WindowSave window_save;
  uint16_t pattern_list[5];          // the chooser's argument vector
  char wildcard[kWildcardBufferBytes];
  char name_buffer[kNameBufferBytes];
  char temp_name[kTempNameBytes];    // the new file 'w' writes first
  char video_text[kShortVideoOptionBytes];
  uint8_t load_header[16];           // the first bytes of a picture file
  uint8_t functionality_buffer[64];  // INT 10h AX=1B00h
  char decimal_buffer[12];           // print_decimal's digits
  uint8_t bounce_buffer[1024];       // transfers between files and video memory
  uint8_t gif_colour_offset;         // added to GIF pixel values; set by each colour table read
  uint8_t file_bytes[128];           // the picture readers' and writers' headers and single bytes
};

static_assert(sizeof(ZeroData) <= kZeroDataBytes, "the zero data must fit its area");

InitialisedData& initialised_data();
ZeroData& zero_data();
// Zeroes the zero data (start-up step 7).
void clear_zero_data();

// Host view of [offset, offset + count) of the data segment; null past the near area.
uint8_t* near_bytes(uint16_t offset, uint32_t count);
// The record at a near pointer of the data segment. The pointer must be one the heap gave
// out or one of the layout: anything else is a fault of the viewer itself, never of its
// input, and ends the machine with a message rather than touching host memory.
[[noreturn]] void bad_near_pointer(uint16_t offset, uint32_t count);
template <class T>
T& near_record(uint16_t offset) {
  uint8_t* bytes = near_bytes(offset, sizeof(T));
  if (!bytes) bad_near_pointer(offset, sizeof(T));
  return *reinterpret_cast<T*>(bytes);
}
uint16_t near_offset(const void* host);
uint16_t data_segment();
// The length of the NUL-terminated text at `offset`, never looking past the near area.
uint16_t near_string_length(uint16_t offset);
// Host view of the NUL-terminated text at `offset`, its NUL included.
char* near_string(uint16_t offset);

}  // namespace vumex
