/*
 * Gets and frees DOS memory blocks through interrupt 21h, and fills and copies memory given by
 * segment and offset. The far routines cut their range wherever an offset would pass the end of
 * its segment, and hand each piece to a span helper. The helpers work on host memory directly when
 * the machine gives a view of the range, and otherwise go byte by byte through the machine.
 */
#include "player/memory.h"

#include <cstring>

#include "platform/machine/cpu.h"

namespace play {

uint16_t alloc_block(uint16_t size) {
  pc::Regs r;
  r.ax = 0x4800;
  // Rounds up without adding to size first, which could overflow 16 bits: 17 bytes take 2
  // paragraphs, FFFFh bytes take 1000h.
  r.bx = uint16_t(size / 16 + (size % 16 ? 1 : 0));
  pc::intr(0x21, r);
  return r.carry() ? 0 : r.ax;
}

uint16_t free_block(uint16_t segment) {
  if (segment != 0) {
    pc::Regs r;
    r.ax = 0x4900;
    r.es = segment;
    pc::intr(0x21, r);
  }
  return 0;
}

namespace {

// The bytes from an offset to the end of its segment.
uint32_t room_to_segment_end(uint16_t offset) { return 0x10000u - offset; }

void fill_span(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
  pc::Machine& m = pc::machine();
  if (uint8_t* ram = m.ram_view(segment, offset, count)) {
    std::memset(ram, value, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) m.write8(pc::linear(segment, uint16_t(offset + i)), value);
}

void copy_span(uint16_t source_segment, uint16_t source_offset, uint16_t destination_segment,
               uint16_t destination_offset, uint32_t count) {
  pc::Machine& m = pc::machine();
  const uint8_t* from = m.ram_view(source_segment, source_offset, count);
  uint8_t* to = m.ram_view(destination_segment, destination_offset, count);
  if (from && to) {
    // Only a destination that starts inside the source needs the byte loop: copying from 0 to 1
    // must repeat the first byte, where memmove would keep the old contents.
    if (to <= from || to >= from + count) {
      std::memmove(to, from, count);
    } else {
      for (uint32_t i = 0; i < count; ++i) to[i] = from[i];  // forwards, as a string move does
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i)
    m.write8(pc::linear(destination_segment, uint16_t(destination_offset + i)),
             m.read8(pc::linear(source_segment, uint16_t(source_offset + i))));
}

}  // namespace

void far_fill(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value) {
  // An offset that passes FFFFh goes on at offset 0 of the same segment, as on an 8086.
  const uint32_t first = count < room_to_segment_end(offset) ? count : room_to_segment_end(offset);
  fill_span(segment, offset, first, value);
  // At offset FFF0h a count of 20h fills 10h bytes there and 10h from offset 0.
  if (first < count) fill_span(segment, 0, count - first, value);
}

void far_copy(uint16_t source_segment, uint16_t source_offset, uint16_t destination_segment,
              uint16_t destination_offset, uint16_t count) {
  uint32_t done = 0;
  while (done < count) {
    const uint16_t from = uint16_t(source_offset + done), to = uint16_t(destination_offset + done);
    uint32_t span = count - done;
    // Either side may reach its segment end first, so a copy can take up to three spans.
    if (span > room_to_segment_end(from)) span = room_to_segment_end(from);
    if (span > room_to_segment_end(to)) span = room_to_segment_end(to);
    copy_span(source_segment, from, destination_segment, to, span);
    done += span;
  }
}

}  // namespace play
