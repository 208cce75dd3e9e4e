/*
 * Moves picture data between DOS files and memory. Large transfers are given as linear addresses
 * and cut into pieces, each with a far address of its own, while single bytes and words go through
 * a small scratch area in the data segment.
 */
#include "viewer/picture_files.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/picture.h"

namespace vumex {

namespace {

constexpr uint32_t kPieceBytes = 0x8000;  // one DOS transfer; stays inside a normalised segment

// The address is normalised afresh for each piece, so offset plus size is at most 800Fh. For 9000h
// bytes at 12345h the calls are 1234:0005 with 8000h bytes and 1A34:0005 with 1000h. A count of 0
// succeeds without a transfer.
template <class Transfer>
uint16_t in_pieces(uint32_t linear, uint32_t count, Transfer transfer) {
  while (count > 0) {
    const uint32_t piece = count < kPieceBytes ? count : kPieceBytes;
    const FarAddress at = far_at(linear);
    if (transfer(at.segment, at.offset, uint16_t(piece))) return 1;
    linear += piece;
    count -= piece;
  }
  return 0;
}

}  // namespace

void zero_picture_buffer(const Picture& p) {
  const uint32_t bytes = uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u);
  if (uint8_t* view = pc::machine().ram_view(p.buffer_segment, 0, bytes)) std::memset(view, 0, bytes);
}

uint16_t read_linear(uint16_t handle, uint32_t linear, uint32_t count) {
  return in_pieces(linear, count, [&](uint16_t s, uint16_t o, uint16_t n) { return read_far(handle, s, o, n); });
}

uint16_t write_linear(uint16_t handle, uint32_t linear, uint32_t count) {
  return in_pieces(linear, count, [&](uint16_t s, uint16_t o, uint16_t n) { return write_far(handle, s, o, n); });
}

// The distance is signed and split over CX:DX, so -1 goes out as FFFFh:FFFFh. `position` is
// written only on success.
bool file_seek(uint16_t handle, SeekFrom from, int32_t distance, uint32_t& position) {
  pc::Regs r;
  r.ax = uint16_t(0x4200 | from);
  r.bx = handle;
  r.cx = uint16_t(uint32_t(distance) >> 16);
  r.dx = uint16_t(distance);
  const uint16_t error = crt::dos_call(r);
  io_failed();
  if (error) return false;
  position = uint32_t(r.dx) << 16 | r.ax;
  return true;
}

uint16_t write_file_byte(uint16_t handle, uint8_t value) {
  uint8_t* scratch = zero_data().file_bytes;
  scratch[0] = value;
  return write_exact(handle, near_offset(scratch), 1);
}

uint16_t write_file_word(uint16_t handle, uint16_t value) {
  uint8_t* scratch = zero_data().file_bytes;
  scratch[0] = uint8_t(value);
  scratch[1] = uint8_t(value >> 8);
  return write_exact(handle, near_offset(scratch), 2);
}

}  // namespace vumex
