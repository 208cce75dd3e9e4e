/*
 * Takes the program from DOS entry to its exit. Memory is laid out first, which leaves the command
 * tail on the new stack; the tail is then cut into arguments in place and the viewer runs with
 * pointers into it. The rest is text output, near allocation and the ways to stop. These share the
 * message texts in the data segment and meet in exit_program, except for a lack of memory at the
 * very start, which goes straight to DOS.
 */
#include "viewer/start_up.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/image.h"
#include "viewer/console.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/interrupts.h"
#include "viewer/main_flow.h"
#include "viewer/near_heap.h"
#include "viewer/start_screen.h"

namespace vumex {

namespace {

constexpr uint16_t kPspTopSegment = 0x02;
constexpr uint16_t kPspTail = 0x80;
constexpr uint16_t kParagraphBytes = 16;
constexpr uint16_t kStdout = 1;

[[noreturn]] void end_through_dos(uint8_t status) {
  pc::Regs r;
  r.ax = uint16_t(0x4C00 | status);
  pc::intr(0x21, r);
  pc::machine().end_process(status);  // only when no DOS answered
}

[[noreturn]] void not_enough_memory() {
  print_dos_string(near_text(kNotEnoughMemoryText));
  end_through_dos(kExitNoMemory);
}

void put_word(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Digits into the decimal buffer, then out through DOS.
void print_number(uint32_t n) {
  char* buffer = zero_data().decimal_buffer;
  // A 32-bit number has at most 10 digits. They are produced lowest first and reversed into the
  // buffer; the do loop makes 0 print as one digit.
  char digits[11];
  int count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
  buffer[count] = 0;
  print_dos_string(near_offset(buffer));
}

}  // namespace

uint16_t set_up_memory() {
  // Entered from DOS with the segment registers at the program segment prefix.
  const uint16_t psp = pc::current_psp(pc::machine());
  const uint16_t ds = data_segment();
  initialised_data().psp_segment = psp;

  // This word of the prefix is the segment just past the memory DOS gave the program.
  const uint16_t top = pc::peek16(psp, kPspTopSegment);
  // Also keeps the subtraction below from going under 0.
  if (top <= kTopReserve) not_enough_memory();
  uint32_t limit = uint32_t(top - kTopReserve);
  // All sizes here are in paragraphs. The near area has to stay within reach of offsets from DS,
  // however much memory is free.
  if (limit > uint32_t(ds) + kSegmentLimit) limit = uint32_t(ds) + kSegmentLimit;
  const uint32_t data_end = uint32_t(ds) + kLayout.data_end / kParagraphBytes;
  if (data_end >= limit) not_enough_memory();
  const uint32_t free = limit - data_end;
  if (free < kMinimumNearArea) not_enough_memory();
  const uint32_t near_area = free < kMaximumNearArea ? free : kMaximumNearArea;
  const uint16_t near_top = uint16_t(data_end + near_area);

  {
    // SS := DS, SP := the top of the near area, and a zero frame pointer pushed.
    InterruptsOff off;
    // Interrupts are off so that no handler runs on a stack that is only half moved.
    crt::set_near_top(uint32_t(near_top - ds) * kParagraphBytes);
    put_word(near_bytes(crt::stack_push(2), 2), 0);
  }

  pc::Regs r;
  r.ax = 0x4A00;
  r.es = psp;
  // The block is cut to end at near_top, counted from the prefix where it begins. What lies above
  // becomes free for DOS to hand out as far memory.
  r.bx = uint16_t(near_top - psp);
  pc::intr(0x21, r);  // the result does not matter

  // The command tail onto the new stack: length byte, text and CR, moved as words.
  const uint8_t length = pc::peek8(psp, kPspTail);
  // Length byte and CR add 2 to the text, and the sum is rounded up to even: a length of 5 gives 8
  // bytes, a length of 4 gives 6.
  const uint16_t bytes = uint16_t((length + 3) & ~1);
  const uint16_t tail = crt::stack_push(bytes);
  uint8_t* copy = near_bytes(tail, bytes);
  for (uint16_t i = 0; i < bytes; i += 2) put_word(copy + i, pc::peek16(psp, uint16_t(kPspTail + i)));

  clear_zero_data();
  return tail;
}

void start_up() {
  build_argv(set_up_memory());
  exit_program(0);
}

// Blanks become NULs and capitals small letters inside the tail itself, so the tail must stay on
// the stack while the arguments are in use. For the tail " /V A.GIF" of length 9, slot 1 points at
// tail + 2, "/v", slot 2 at tail + 5, "a.gif", and the count is 3.
int build_argv(uint16_t tail) {
  // Two bytes are enough to read the length; the full view can be taken only once it is known.
  uint8_t* text = near_bytes(tail, 2);
  const uint8_t length = text[0];
  text = near_bytes(tail, uint32_t(length) + 2);
  for (uint16_t i = 1; i <= length; ++i) {
    if (text[i] == ' ' || text[i] == '\t') text[i] = 0;
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = uint8_t(text[i] + 0x20);
  }
  text[length + 1] = 0;  // the CR

  const uint16_t vector = crt::stack_push(kArgumentSlots * 2);
  uint8_t* slots = near_bytes(vector, kArgumentSlots * 2);
  std::memset(slots, 0, kArgumentSlots * 2);
  // Starts at 1 because slot 0 is kept for the program name, filled in after the loop.
  uint16_t count = 1;
  for (uint16_t i = 1; i <= length + 1u;) {
    if (text[i] == 0) {
      ++i;
      continue;
    }
    put_word(slots + count * 2, uint16_t(tail + i));
    ++count;
    if (count == kTooManyArguments) {
      print_dos_string(near_text(kTooManyArgumentsText));
      exit_program(1);
    }
    while (i <= length + 1u && text[i] != 0) ++i;
  }
  put_word(slots, near_text(kProgramNameText));
  run_viewer(count, vector);
  return 0;
}

// A negative code asks for the memory report and ends with its positive value: -3 prints the
// report and exits with status 3. Open handles are closed in either case.
void exit_program(int16_t code) {
  uint8_t status = uint8_t(code);
  if (code < 0) {
    status = uint8_t(-code);
    print_dos_string(near_text(kReportStartText));
    const uint16_t high_water = far_high_water();
    if (high_water != 0) {
      // The high water is a segment, so its distance from the prefix times 16 gives bytes.
      print_decimal_32(uint32_t(uint16_t(high_water - initialised_data().psp_segment)) * kParagraphBytes);
      print_dos_string(near_text(kMemoryUsedText));
    }
    print_decimal(near_free_space());
    print_dos_string(near_text(kLocalFreeText));
  }
  crt::close_open_handles();
  end_through_dos(status);
}

// DOS's string output ends at "$": one goes over the NUL for the call.
void print_dos_string(uint16_t text) {
  // The text is changed for the length of the call, so it must be writable, and a '$' of its own
  // would end the output early.
  if (text == 0) return;
  const uint16_t length = near_string_length(text);
  uint8_t* end = near_bytes(uint16_t(text + length), 1);
  if (!end || *end != 0) return;
  *end = '$';
  pc::Regs r;
  r.ax = 0x0900;
  r.ds = data_segment();
  r.dx = text;
  pc::intr(0x21, r);
  *near_bytes(uint16_t(text + length), 1) = 0;
}

void print_decimal(uint16_t n) { print_number(n); }
void print_decimal_32(uint32_t n) { print_number(n); }

// Goes out by length through the current output routine, so a '$' in the text is printed like any
// other character.
void print_line(uint16_t text) {
  write_output(kStdout, text, near_string_length(text));
  write_output(kStdout, near_text(kLineEndText), 2);
}

// An odd space goes to the left: a text of 5 in a width of 10 gets 3 blanks before and 2 after.
// Texts longer than the width get no blanks but are still written whole.
void print_centred(uint16_t width, std::initializer_list<uint16_t> texts) {
  uint32_t total = 0;
  for (uint16_t t : texts) total += near_string_length(t);
  if (total > width) total = width;
  const uint32_t before = (width - total + 1) / 2;
  for (uint32_t i = 0; i < before; ++i) print_char(' ');
  for (uint16_t t : texts) write_output(kStdout, t, near_string_length(t));
  for (uint32_t i = 0; i < width - total - before; ++i) print_char(' ');
}

uint16_t near_alloc_or_die(uint32_t size) {
  // A size above FFFFh would lose its high bits in the cast and yield a block too small, so it
  // counts as a failed allocation.
  const uint16_t block = size <= 0xFFFF ? near_alloc(uint16_t(size)) : 0;
  if (block != 0) {
    std::memset(near_bytes(block, size), 0, size);
    return block;
  }
  // The start-up screen comes back before the message, which would otherwise be printed in the
  // picture's mode and lost with it.
  restore_start_screen();
  print_dos_string(near_text(kNearOverflowText));
  print_decimal_32(size);
  print_dos_string(near_text(kBytesRequestedText));
  print_decimal(near_free_space());
  print_dos_string(near_text(kBytesFreeText));
  exit_program(1);
}

// 0 and FFFFh both stand for no block. The variable is cleared, so a second release does nothing.
void near_release(uint16_t& pointer) {
  if (pointer != 0 && pointer != 0xFFFF) near_free(pointer);
  pointer = 0;
}

void fatal_message(std::initializer_list<uint16_t> texts) {
  restore_start_screen();
  for (uint16_t t : texts) print_dos_string(t);
  print_dos_string(near_text(kLineEndText));
  exit_program(1);
}

void fatal_text(uint16_t text) { fatal_message({text}); }

// Unlike fatal_message this leaves the screen as it is.
void abort_message(uint16_t text) {
  print_dos_string(near_text(kAbortText));
  print_dos_string(text);
  print_dos_string(near_text(kLineEndText));
  exit_program(1);
}

}  // namespace vumex
