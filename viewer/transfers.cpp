/*
 * Copies bytes between near, far and video memory of the emulated machine, and between memory and
 * DOS files. The moves work on linear addresses and end in block_move; near_move and far_move
 * first pick the direction that keeps overlapping data whole. File transfers leave their error in
 * the runtime's doserrno, which io_failed turns into 0 or 1 and clears. Buffers in video segments
 * go through the shared bounce buffer piece by piece.
 */
#include "viewer/transfers.h"

#include <cstring>
#include <vector>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/console.h"
#include "viewer/hardware.h"
#include "viewer/image.h"

namespace vumex {

namespace {

// Whether a copy in the given direction reads every byte before it is overwritten: then
// the result is that of one block move.
bool one_block(uint32_t from, uint32_t to, uint32_t count, bool upward) {
  // Ranges that do not overlap can be copied in either direction.
  if (to + count <= from || from + count <= to) return true;
  return upward ? to <= from : to >= from;
}

// Copies count bytes as one move (read all, then write), through the bus when either side
// is not plain RAM (video memory, ROM).
void block_move(uint32_t from, uint32_t to, uint32_t count) {
  // Both ways read the whole source before writing, so a unit that overlaps itself behaves like
  // one register load and store; hence memmove and not memcpy.
  pc::Machine& m = pc::machine();
  const uint8_t* source = m.ram_view(from, count);
  uint8_t* destination = m.ram_view(to, count);
  if (source && destination) {
    std::memmove(destination, source, count);
    return;
  }
  std::vector<uint8_t> bytes(count);
  m.read_block(from, bytes.data(), count);
  m.write_block(to, bytes.data(), count);
}

bool wide_moves(bool double_words) { return double_words && hardware_flags().cpu_80386; }

uint32_t near_linear(uint16_t offset, uint32_t count) {
  // Checks the whole range, not just its start; a count of 0 skips the check.
  if (count && !near_bytes(offset, count)) bad_near_pointer(offset, count);
  return pc::linear(data_segment(), offset);
}

// A DOS read or write of the data segment or a far buffer, recording its result.
uint16_t dos_transfer(uint16_t function, uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count,
                      uint16_t& done) {
  pc::Regs r;
  r.ax = function;
  r.bx = handle;
  r.cx = count;
  r.ds = segment;
  r.dx = offset;
  const uint16_t error = crt::dos_call(r);
  // On an error AX holds the error code and not a byte count, so it must not be taken for
  // progress.
  done = error ? 0 : r.ax;
  return error;
}

}  // namespace

// When the destination overlaps the source from above, the unit size shows in the result. Moving 8
// bytes from 100 to 102 by words repeats the word at 100 through 102-109, while double words give
// a different pattern, so such copies go unit by unit.
void move_up(uint32_t from, uint32_t to, uint32_t count, bool double_words) {
  if (count == 0) return;
  if (one_block(from, to, count, true)) return block_move(from, to, count);
  // An odd first byte alone, then words, or on a 386 an odd word alone and double words.
  if (count & 1) {
    block_move(from++, to++, 1);
    --count;
  }
  // The count is even by now, so bit 1 marks a word left over beside the double words: 7 bytes go
  // as 1, 2 and 4.
  if (wide_moves(double_words) && (count & 2)) {
    block_move(from, to, 2);
    from += 2, to += 2, count -= 2;
  }
  const uint32_t unit = wide_moves(double_words) ? 4 : 2;
  for (uint32_t i = 0; i < count; i += unit) block_move(from + i, to + i, unit);
}

void move_down(uint32_t from, uint32_t to, uint32_t count, bool double_words) {
  if (count == 0) return;
  if (one_block(from, to, count, false)) return block_move(from, to, count);
  // The same from the end: the odd byte and the odd word are the last ones.
  if (count & 1) {
    --count;
    block_move(from + count, to + count, 1);
  }
  if (wide_moves(double_words) && (count & 2)) {
    count -= 2;
    block_move(from + count, to + count, 2);
  }
  const uint32_t unit = wide_moves(double_words) ? 4 : 2;
  // The count is a multiple of the unit here, so i reaches exactly 0 and the unsigned subtraction
  // does not wrap. For 12 bytes in double words the offsets are 8, 4 and 0.
  for (uint32_t i = count; i >= unit; i -= unit) block_move(from + i - unit, to + i - unit, unit);
}

// Going up when the destination is lower, and down otherwise, reads each byte before it is
// overwritten, so overlapping ranges arrive intact.
void near_move(uint16_t source, uint16_t destination, uint16_t count) {
  if (count == 0) return;
  const uint32_t from = near_linear(source, count), to = near_linear(destination, count);
  if (destination < source)
    move_up(from, to, count);
  else
    move_down(from, to, count);
}

void far_move(uint16_t source_offset, uint16_t source_segment, uint16_t destination_offset,
              uint16_t destination_segment, uint16_t count) {
  if (count == 0) return;
  // Folds the offset into the segment so that comparing segments orders the addresses. 1000:0200
  // lies above 1010:0000 although its segment is lower; as 1020:0000 it compares correctly.
  const uint16_t s_segment = uint16_t(source_segment + (source_offset >> 4)), s_offset = source_offset & 15;
  const uint16_t d_segment = uint16_t(destination_segment + (destination_offset >> 4)),
                 d_offset = destination_offset & 15;
  const uint32_t from = pc::linear(s_segment, s_offset), to = pc::linear(d_segment, d_offset);
  if (d_segment < s_segment || (d_segment == s_segment && d_offset < s_offset))
    move_up(from, to, count);
  else
    move_down(from, to, count);
}

void copy_from_far(FarAddress source, uint16_t destination, uint16_t count) {
  if (count == 0) return;
  uint8_t* to = near_bytes(destination, count);
  if (!to) bad_near_pointer(destination, count);
  pc::machine().read_block(pc::linear(source.segment, source.offset), to, count);
}

void copy_to_far(FarAddress destination, uint16_t source, uint16_t count) {
  if (count == 0) return;
  const uint8_t* from = near_bytes(source, count);
  if (!from) bad_near_pointer(source, count);
  pc::machine().write_block(pc::linear(destination.segment, destination.offset), from, count);
}

uint16_t peek_far_byte(FarAddress at) { return pc::peek8(at.segment, at.offset); }
uint16_t peek_far_word(FarAddress at) { return pc::peek16(at.segment, at.offset); }

// 12345h becomes segment 1234h, offset 5. The segment keeps 16 bits, so the address must lie below
// 100000h.
ParagraphAddress linear_to_paragraph(uint32_t linear) { return {uint16_t(linear >> 4), uint16_t(linear & 15)}; }
// Rounds up: 0 gives 0, 16 gives 1, 17 gives 2. The 64-bit sum keeps counts near 4 GB from
// wrapping.
uint32_t bytes_to_paragraphs(uint32_t count) { return uint32_t((uint64_t(count) + 15) >> 4); }
// Rounds up to the next paragraph: 1000:0011 becomes 1002:0000. The offset comes first in
// FarAddress.
FarAddress align_to_paragraph(FarAddress at) { return {0, uint16_t(at.segment + ((at.offset + 15u) >> 4))}; }

// Reading the code clears it, so one transfer can be asked about once; a second call returns 0.
// kErrNoMoreFiles does not count as a failure.
uint16_t io_failed() {
  const uint16_t code = crt::doserrno();
  crt::set_doserrno(0);
  return code != 0 && code != kErrNoMoreFiles ? 1 : 0;
}

// A transfer of no bytes makes no DOS call: 40h with CX = 0 would cut the file.
ReadEnd read_near(uint16_t handle, uint16_t buffer, uint16_t count) {
  if (count == 0) return ReadEnd::complete;
  uint16_t done = 0;
  dos_transfer(0x3F00, handle, data_segment(), buffer, count, done);
  if (io_failed()) return ReadEnd::failed;
  // DOS reports the end of the file as a smaller count without an error, hence a result apart from
  // failed.
  return done < count ? ReadEnd::short_read : ReadEnd::complete;
}

uint16_t read_exact(uint16_t handle, uint16_t buffer, uint16_t count) {
  return read_near(handle, buffer, count) == ReadEnd::complete ? 0 : 1;
}

uint16_t write_exact(uint16_t handle, uint16_t buffer, uint16_t count) {
  if (count == 0) return 0;
  // A full disk also shows as a smaller count without an error, so the code is set by hand for
  // io_failed to find.
  if (write_output(handle, buffer, count) < count) crt::set_doserrno(kErrDiskFull);
  return io_failed();
}

uint16_t read_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  if (count == 0) return 0;
  if (segment < kVideoSegments) {
    uint16_t done = 0;
    dos_transfer(0x3F00, handle, segment, offset, count, done);
    // io_failed stands first so that the error code is cleared whatever the count was.
    return io_failed() || done < count ? 1 : 0;
  }
  const uint16_t bounce = near_offset(zero_data().bounce_buffer);
  while (count > 0) {
    const uint16_t chunk = count > kBounceBufferBytes ? kBounceBufferBytes : count;
    // A short or failed piece ends the read with 1; earlier pieces are already in place, but
    // nothing of this one is copied.
    if (read_exact(handle, bounce, chunk)) return 1;
    copy_to_far({offset, segment}, bounce, chunk);
    // Just the offset advances, so it wraps within the segment at 64 KB.
    offset = uint16_t(offset + chunk);
    count = uint16_t(count - chunk);
  }
  return 0;
}

uint16_t write_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  if (count == 0) return 0;
  if (segment < kVideoSegments) {
    uint16_t done = 0;
    dos_transfer(0x4000, handle, segment, offset, count, done);
    if (done < count) crt::set_doserrno(kErrDiskFull);
    return io_failed();
  }
  const uint16_t bounce = near_offset(zero_data().bounce_buffer);
  while (count > 0) {
    const uint16_t chunk = count > kBounceBufferBytes ? kBounceBufferBytes : count;
    copy_from_far({offset, segment}, bounce, chunk);
    // Pieces written before a failure stay in the file.
    if (write_exact(handle, bounce, chunk)) return 1;
    offset = uint16_t(offset + chunk);
    count = uint16_t(count - chunk);
  }
  return 0;
}

}  // namespace vumex
