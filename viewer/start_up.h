// The frame of vumex: the entry that sizes the program's own memory and builds the argument
// vector from the DOS command tail, the one exit through which every run ends, and the
// routines that print messages and report trouble. Texts are near pointers.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace vumex {

// Start-up sizes, in paragraphs.
inline constexpr uint16_t kTopReserve = 0x60;         // left free below the top of the block
inline constexpr uint16_t kSegmentLimit = 0x1000;     // the near area stays within 64 KB
inline constexpr uint16_t kMinimumNearArea = 0x200;   // 8 KB
inline constexpr uint16_t kMaximumNearArea = 0x400;   // 16 KB
inline constexpr uint16_t kArgumentSlots = 32;        // argv: slot 0 and at most 30 arguments
inline constexpr uint16_t kTooManyArguments = 32;     // the count at which the tail is refused

inline constexpr uint8_t kExitNoMemory = 255;

// The program entry: memory set-up, build_argv, status 0 if that ever returns.
[[noreturn]] void start_up();
// Steps 1-7 of the start-up (ends the program with status 255 when memory is short):
// returns the near pointer of the command tail copied onto the stack.
uint16_t set_up_memory();
// Splits the copied tail (length byte first) into the argument vector on the stack and
// calls run_viewer with it; returns 0 if that ever returns.
int build_argv(uint16_t tail);

// A negative code prints the memory report and ends with status -code; any other ends with
// the code's low 8 bits. Open handles 5-31 are closed first.
[[noreturn]] void exit_program(int16_t code);

void print_dos_string(uint16_t text);
void print_decimal(uint16_t n);
void print_decimal_32(uint32_t n);
void print_line(uint16_t text);
void print_centred(uint16_t width, std::initializer_list<uint16_t> texts);

// Near blocks filled with zeros; sizes above 16 bits never fit and take the failure path.
uint16_t near_alloc_or_die(uint32_t size);
void near_release(uint16_t& pointer);

[[noreturn]] void fatal_message(std::initializer_list<uint16_t> texts);
[[noreturn]] void fatal_text(uint16_t text);
[[noreturn]] void abort_message(uint16_t text);

inline constexpr char kNotEnoughMemoryText[] = "Not enough memory to run program";
inline constexpr char kTooManyArgumentsText[] = "\r\nToo many arguments\r\n";
inline constexpr char kProgramNameText[] = "c";
inline constexpr char kLineEndText[] = "\r\n";
inline constexpr char kReportStartText[] = "\r\n\t";
inline constexpr char kMemoryUsedText[] = " bytes of memory used, ";
inline constexpr char kLocalFreeText[] = " bytes of local memory free\r\n\r\n";
inline constexpr char kAbortText[] = "\r\nABORT:- ";
inline constexpr char kNearOverflowText[] = "Internal Memory allocation overflow, ";
inline constexpr char kBytesRequestedText[] = " bytes requested,  ";
inline constexpr char kBytesFreeText[] = " bytes free\r\n\r\n";

}  // namespace vumex
