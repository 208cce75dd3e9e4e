// The program image of a small-model DOS C program: how its DOS memory block is laid out,
// how it starts, and how its near pointers (16-bit offsets in its one data segment) turn
// into host pointers and back.
//
// A program states its image as named constants (an `Image`). In DOS memory it is:
//
//   PSP        16 paragraphs, DOS's
//   code       code_bytes rounded up to paragraphs; CS = PSP + 10h
//   data       DS = SS = CS + code paragraphs; offsets in DS:
//     0000                    the run-time's own data (kRuntimeDataBytes)
//     kProgramDataOffset      the program's initialised data (data_bytes; `initial_data`
//                             is copied here at start-up, the rest is zero)
//     bss                     zero-initialised data (bss_bytes), at the next even offset
//     heap .. heap_end        the run-time's near heap (heap_bytes, run-time start-up only)
//     stack_bottom .. top     the stack (stack_bytes, run-time start-up only)
//
// Initialised data is best stated as one record of the program, so that its fields have
// their data-segment offsets by name:
//   struct PlayerData { char no_vga[48]; ... };
//   inline constexpr PlayerData kData{"Anim player requires VGA or MCGA color graphics"};
//   inline constexpr crt::Image kImage{.code_bytes = ..., .data_bytes = sizeof(PlayerData),
//                                      ..., .initial_data = &kData, .initial_data_bytes = sizeof kData};
//   PlayerData* data = crt::near_ptr<PlayerData>(crt::kProgramDataOffset);  // at run time
//   DS:DX of the text = kProgramDataOffset + offsetof(PlayerData, no_vga)
//
// Two start-up forms:
//   - The run-time's own (`start`): the block becomes exactly PSP + code + data (DOS 4Ah),
//     the whole data segment is zeroed and the initialised data copied in, the near heap
//     set up, and the arguments built from the command tail in the argument frame at the
//     top of the stack; then main(argc, argv) and exit(main's result). The modelled stack
//     pointer is `Layout::stack_pointer` = stack top - kArgumentFrameBytes, fixed for the
//     whole run.
//   - The image alone (`start_image`), for a program that sizes its own memory: only the
//     run-time's data and the initialised data are placed; the block, the zero data, the
//     heap and the stack are the program's (see set_near_top and stack_push).
//
// Started from a host shell, DOS must have the image's minimum (`Layout::block_paragraphs`)
// free, else the host sees a message and status 125; started through DOS exec, the program
// file (`program_file`) states the same minimum, so that DOS answers "not enough memory"
// (error 8) as for any program too big for the memory left.
#pragma once
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/host/program.h"

namespace crt {

inline constexpr uint16_t kParagraphBytes = 16;
inline constexpr uint16_t kPspParagraphs = 0x10;
inline constexpr uint16_t kRuntimeDataBytes = 0x400;         // DS:0000, the run-time's own data
inline constexpr uint16_t kProgramDataOffset = kRuntimeDataBytes;
// At the top of the stack of the run-time start-up: the near pointers of argv (66 words),
// argv[0] (up to 80 bytes) and the copy of the command tail (128 bytes).
inline constexpr uint16_t kArgumentFrameBytes = 0x160;
inline constexpr uint16_t kMaxArguments = 64;                // argv[0] and up to 63 from a tail
inline constexpr uint16_t kMinimumStackBytes = kArgumentFrameBytes + 0x200;
inline constexpr uint16_t kConventionalParagraphs = 0xA000;  // 640 KB

enum class StartUp : uint8_t {
  runtime,  // the run-time's start-up: block, heap, stack, argv, main, exit
  own,      // the image alone: the program does its own sizing
};

struct Image {
  StartUp start_up = StartUp::runtime;
  uint32_t code_bytes = 0;        // at least 16
  uint16_t data_bytes = 0;        // the program's initialised data
  uint16_t bss_bytes = 0;         // zero-initialised data
  uint16_t heap_bytes = 0;        // near heap (run-time start-up; 0 = none)
  uint16_t stack_bytes = 0;       // stack (run-time start-up; at least kMinimumStackBytes)
  const void* initial_data = nullptr;     // copied to DS:kProgramDataOffset at start-up (null: none)
  uint16_t initial_data_bytes = 0;        // at most data_bytes
};

// Where everything lies; all offsets are in the data segment.
struct Layout {
  bool valid = false;
  uint16_t code_paragraphs = 0;
  uint16_t program_data = kProgramDataOffset;
  uint16_t data_end = 0;           // end of the initialised data
  uint16_t bss = 0;
  uint16_t bss_end = 0;
  // The near heap and the stack of the run-time start-up (the image alone: 0 for the top).
  uint16_t heap = 0;
  uint16_t heap_end = 0;
  uint16_t stack_bottom = 0;
  uint32_t stack_top = 0;          // the top of the near area (10000h at most)
  uint16_t stack_pointer = 0;      // the modelled SP for the whole run
  uint16_t data_paragraphs = 0;    // of the data segment in the block (image alone: to data_end)
  // PSP + code + data: the block after the run-time start-up, and the memory DOS must have
  // free to start the program.
  uint16_t block_paragraphs = 0;
};

constexpr uint32_t round_up(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }
constexpr uint32_t paragraphs_of(uint32_t bytes) { return (bytes + kParagraphBytes - 1) / kParagraphBytes; }

constexpr Layout layout(const Image& image) {
  Layout l;
  const bool own = image.start_up == StartUp::own;
  const uint32_t code_paragraphs = paragraphs_of(image.code_bytes);
  const uint32_t data_end = uint32_t(kProgramDataOffset) + image.data_bytes;
  const uint32_t bss = round_up(data_end, 2);
  const uint32_t bss_end = bss + image.bss_bytes;
  const uint32_t heap = round_up(bss_end, 2);
  const uint32_t heap_end = heap + round_up(image.heap_bytes, 2);
  const uint32_t stack_top = heap_end + round_up(image.stack_bytes, 2);
  // The image alone needs its initialised data; the rest of its near area is its own.
  const uint32_t data_paragraphs = paragraphs_of(own ? data_end : stack_top);
  const uint32_t block = kPspParagraphs + code_paragraphs + data_paragraphs;
  l.valid = image.code_bytes >= kParagraphBytes && image.initial_data_bytes <= image.data_bytes &&
            block <= kConventionalParagraphs &&
            (own ? image.heap_bytes == 0 && image.stack_bytes == 0 && bss_end < 0x10000
                 : image.stack_bytes >= kMinimumStackBytes && stack_top <= 0x10000);
  if (!l.valid) return l;
  l.code_paragraphs = uint16_t(code_paragraphs);
  l.data_end = uint16_t(data_end);
  l.bss = uint16_t(bss);
  l.bss_end = uint16_t(bss_end);
  l.heap = uint16_t(heap);
  l.heap_end = uint16_t(heap_end);
  l.stack_bottom = uint16_t(heap_end);
  l.stack_top = own ? 0 : stack_top;
  l.stack_pointer = own ? 0 : uint16_t(stack_top - kArgumentFrameBytes);
  l.data_paragraphs = uint16_t(data_paragraphs);
  l.block_paragraphs = uint16_t(block);
  return l;
}

// A DOS program file (MZ) for the image: its load module is the code and the initialised
// data (the native tag naming `native` in the code, the initial data in place), and its
// header asks for the image's block, so that DOS exec refuses it with error 8 when the
// memory left is too small. Empty when the name is not a valid host program name.
std::vector<uint8_t> program_file(const Image& image, std::string_view native);

// ---- start-up ----

// The host program's main() of a program of the run-time start-up:
//   int main(int argc, char** argv) { crt::run<kImage, play_main>(argc, argv, "play"); }
// (kImage and play_main at namespace scope). DOS must have the image's block free.
template <const Image& kImage, int (*kMain)(int, char**)>
[[noreturn]] void run(int argc, char** argv, const char* name);
// The same for a program that does its own sizing: its entry runs after start_image.
template <const Image& kImage, int (*kEntry)()>
[[noreturn]] void run_image(int argc, char** argv, const char* name);

// The run-time's start-up, then main(argc, argv), then exit with its result. argv[0] is the
// program's path from its environment (as DOS exec passes it); argv[1]... are the runs of
// the command tail between blanks and TABs, taken as they stand (no quoting, no case
// change). When the block cannot be made the image's size, "Not enough memory for the
// program" goes to standard error and the program ends with status 255.
[[noreturn]] void start(const Image& image, int (*main)(int, char**));
// The same start-up without main: what `start` does before it calls main (for the
// library's own tests). The arguments are then `argument_count` and `argument`.
void start_up(const Image& image);
int argument_count();
char* argument(int index);  // null past the last
// The image alone: code and initialised data placed, the run-time's data and the standard
// streams ready, the near top at the end of the block (64 KB at most). The program's block,
// zero data, heap and stack are its own business. Ends with status 255 and the message
// above when the block does not hold code and initialised data.
void start_image(const Image& image);

// ---- the data segment ----

// The running program's data segment (0 when the run-time is not started).
uint16_t data_segment();
// The bytes of the data segment that are the program's: the stack top of the run-time
// start-up, or the near top set by the program.
uint32_t near_top();
// A program that sizes its own memory tells the run-time where its near area ends (at most
// 10000h); the modelled stack pointer starts there, as after "SP := top of the near area".
// The program then pushes its start-up frames with stack_push; the modelled stack does not
// move with calls, so the stack pointer stays where they leave it for the rest of the run.
bool set_near_top(uint32_t top);

// A host pointer to [offset, offset + count) of the data segment, or null when any of it
// lies at or past the near top. Never a pointer outside the program's data segment.
uint8_t* near_bytes(uint16_t offset, uint32_t count);
// The same for a record; also null when the offset does not suit the record's alignment.
template <class T>
T* near_ptr(uint16_t offset) {
  static_assert(std::is_trivially_copyable_v<T>, "data-segment records hold plain data");
  if (offset % alignof(T) != 0) return nullptr;
  return reinterpret_cast<T*>(near_bytes(offset, sizeof(T)));
}
// The data-segment offset of a host pointer to `count` bytes; false when they are not all
// inside the program's data segment.
bool near_offset(const void* pointer, uint32_t count, uint16_t& offset);

// ---- the modelled stack ----

// The stack pointer: a data-segment offset (0 stands for 10000h at the top of a full segment).
uint16_t stack_pointer();
// Lowers the stack pointer by `bytes` (made even) and returns the new value, the offset of
// the pushed bytes; 0 when that would reach below the end of the initialised data.
uint16_t stack_push(uint16_t bytes);

template <const Image& kImage, int (*kMain)(int, char**)>
void run(int argc, char** argv, const char* name) {
  static_assert(layout(kImage).valid && kImage.start_up == StartUp::runtime, "a valid image of the run-time start-up");
  pc::run_program(argc, argv, {name, []() -> int { start(kImage, kMain); }, layout(kImage).block_paragraphs});
}

template <const Image& kImage, int (*kEntry)()>
void run_image(int argc, char** argv, const char* name) {
  static_assert(layout(kImage).valid && kImage.start_up == StartUp::own, "a valid image of a program's own start-up");
  pc::run_program(argc, argv, {name, []() -> int {
                                 start_image(kImage);
                                 return kEntry();
                               },
                               layout(kImage).block_paragraphs});
}

}  // namespace crt
