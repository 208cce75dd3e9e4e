/*
 * Turns a stream of run, skip and dump operations into writes on a frame. One loop serves two
 * targets, host memory and the machine's memory, which differ just in how copy and fill carry out
 * a span. The loop checks each write against the frame's end before it calls them, so they do no
 * checks themselves.
 */
#include "player/run_skip_dump.h"

#include "platform/machine/cpu.h"

namespace play {

void MachineFrame::copy(uint32_t at, const uint8_t* from, uint32_t count) {
  pc::machine().write_span(base + at, from, count);
}

void MachineFrame::fill(uint32_t at, uint8_t value, uint32_t count) {
  pc::machine().fill_span(base + at, value, count);
}

template <class Frame>
DeltaResult decode_run_skip_dump(uint32_t length, const uint8_t* ops, Frame& frame) {
  uint32_t at = 0;   // next operation byte
  uint32_t pos = 0;  // frame position
  // Cannot wrap below zero: `at` moves on only after a check that the bytes are there.
  auto left = [&] { return length - at; };
  // A write of `count` bytes at pos, unless it would pass the frame's end.
  auto fits = [&](uint32_t count) { return count == 0 || pos + count <= kDeltaFrameBytes; };
  for (;;) {
    if (left() < 1) return {pos, DeltaEnd::read_past_body};
    const uint8_t op = ops[at++];
    uint32_t count = 0;
    bool run = false;
    if (op == kOpRun) {
      if (left() < 1) return {pos, DeltaEnd::read_past_body};
      count = ops[at++];
      run = true;
    } else if (op < kOpLong) {
      count = op;
    } else if (op > kOpLong) {
      // Skips are not checked; a position past the end matters only if a write of 1 byte or more
      // follows.
      pos += op - kOpLong;
      continue;
    } else {
      if (left() < 2) return {pos, DeltaEnd::read_past_body};
      const uint16_t word = uint16_t(ops[at] | ops[at + 1] << 8);
      at += 2;
      if (word == 0) return {pos, DeltaEnd::done};
      if (word < kLongDump) {
        pos += word;
        continue;
      }
      run = word >= kLongRun;
      count = run ? word - kLongRun : word - kLongDump;
    }
    if (run) {
      if (left() < 1) return {pos, DeltaEnd::read_past_body};
      // The value is consumed even when the count is 0; left behind, it would be read as the next
      // opcode.
      const uint8_t value = ops[at++];
      if (!fits(count)) return {pos + count, DeltaEnd::write_past_frame};
      if (count) frame.fill(pos, value, count);
    } else {
      if (left() < count) return {pos, DeltaEnd::read_past_body};
      if (!fits(count)) return {pos + count, DeltaEnd::write_past_frame};
      if (count) frame.copy(pos, ops + at, count);
      at += count;
    }
    pos += count;
  }
}

// The template's body is visible only here, so another frame type needs its own line here and an
// extern one in the header.
template DeltaResult decode_run_skip_dump<HostFrame>(uint32_t, const uint8_t*, HostFrame&);
template DeltaResult decode_run_skip_dump<MachineFrame>(uint32_t, const uint8_t*, MachineFrame&);

}  // namespace play
