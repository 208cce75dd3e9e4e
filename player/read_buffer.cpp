/*
 * Reads go through one shared buffer in DOS memory, whose unread bytes lie between pos and fill,
 * while DOS's own file position stands at the end of what was fetched. Opening comes first and
 * empties the buffer; without one, reads fall through to DOS directly. The buffer does not record
 * which handle filled it, so one file at a time may use it. The direct reads and seek_file bypass
 * it and leave its unread bytes in place.
 */
#include "player/read_buffer.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "player/dos_services.h"
#include "player/memory.h"
#include "player/player_data.h"

namespace play {

namespace {

ReadBuffer& buffer() { return player_data().read_buffer; }

bool empty(const ReadBuffer& b) { return b.pos == b.fill; }

// The host view of the buffer's bytes.
uint8_t* buffer_bytes(const ReadBuffer& b) { return pc::machine().ram_view(b.segment, 0, b.size); }

}  // namespace

void open_read_buffer(uint8_t write_flag) {
  ReadBuffer& b = buffer();
  b.write_flag = write_flag;
  if (b.segment == 0) {
    // A buffer only while 4096 more bytes of DOS memory stay to be had.
    for (uint16_t size : kReadBufferSizes) {
      // Each size is kept only if the reserve can be allocated beside it. With about 10 KB free,
      // 16384 fails, 8192 fits but leaves too little and is given back, and 4096 is tried next.
      const uint16_t segment = alloc_block(size);
      if (segment == 0) continue;
      const uint16_t reserve = alloc_block(kReadBufferReserve);
      if (reserve != 0) {
        free_block(reserve);
        b.segment = segment;
        b.size = size;
        break;
      }
      free_block(segment);
    }
  }
  // Also drops bytes left from an earlier file when the buffer was already held.
  b.fill = b.pos = 0;
}

void close_read_buffer(int) {
  ReadBuffer& b = buffer();
  b.segment = free_block(b.segment);
  b.size = 0;
  b.fill = b.pos = 0;
}

int read_direct(int handle, void* destination, uint16_t count) {
  const pc::FarPtr at = near_far(destination, count);
  if (at.is_null()) return -1;
  return read_file(handle, at, count);
}

int buffered_read(int handle, void* destination, uint16_t count) {
  ReadBuffer& b = buffer();
  uint8_t* bytes = b.segment ? buffer_bytes(b) : nullptr;
  // A large read skips the copy, but only when nothing is unread; otherwise the buffered bytes
  // must go out first to keep file order.
  if (!bytes || (empty(b) && count >= b.size)) return read_direct(handle, destination, count);
  if (near_far(destination, count).is_null()) return -1;  // the destination lies in the data segment
  uint8_t* to = static_cast<uint8_t*>(destination);
  uint16_t wanted = count;
  while (wanted > 0) {
    if (empty(b)) {
      const int got = read_file(handle, {0, b.segment}, b.size);
      if (got <= 0) {
        b.fill = b.pos = 0;
        return got;  // bytes already handed out are not reported
      }
      b.fill = uint16_t(got);
      b.pos = 0;
    }
    uint16_t step = uint16_t(b.fill - b.pos);
    if (step > wanted) step = wanted;
    std::memcpy(to, bytes + b.pos, step);
    to += step;
    b.pos = uint16_t(b.pos + step);
    wanted = uint16_t(wanted - step);
  }
  return count;
}

int read_buffered_byte(int handle, uint8_t& destination) {
  ReadBuffer& b = buffer();
  if (b.segment && !empty(b)) {
    if (const uint8_t* bytes = buffer_bytes(b)) {
      destination = bytes[b.pos++];
      return 1;
    }
  }
  // DOS needs a destination in the data segment, which the caller's variable may not be, so the
  // byte goes through the record.
  const int got = buffered_read(handle, &b.byte, 1);
  if (got == 1) destination = b.byte;
  return got;
}

int prefill_read_buffer(int handle, uint16_t most) {
  ReadBuffer& b = buffer();
  // Filling over unread bytes would lose them, since DOS has already moved past them.
  if (b.segment == 0 || !empty(b)) return 0;
  const int got = read_file(handle, {0, b.segment}, most < b.size ? most : b.size);
  b.pos = 0;
  b.fill = got > 0 ? uint16_t(got) : 0;
  return got;
}

int32_t buffered_seek(int handle, int32_t offset, uint8_t origin) {
  ReadBuffer& b = buffer();
  if (b.segment) {
    const uint16_t unread = uint16_t(b.fill - b.pos);
    if (origin == kSeekCurrent && offset >= 0 && offset <= unread) {
      b.pos = uint16_t(b.pos + offset);
      return 0;
    }
    // The file stands after the buffered bytes; a relative move counts from the reader's place.
    b.pos = b.fill;
    // With 412 bytes unread, a move of 500 becomes 88 from DOS's position, and a move of -10
    // becomes -422.
    if (origin == kSeekCurrent) offset -= unread;
  }
  int32_t position = 0;
  if (dos_seek(handle, offset, origin, position) != 0) return -1;
  return position;
}

int read_exact(int handle, void* destination, uint16_t count) {
  return read_direct(handle, destination, count) == count ? 0 : -1;
}

int32_t seek_file(int handle, int32_t offset, uint8_t origin) {
  int32_t position = 0;
  const uint16_t error = dos_seek(handle, offset, origin, position);
  // The critical error is taken first so that it is cleared even when the seek itself failed.
  if (take_critical_error() != 0 || error != 0) return -1;
  return position;
}

}  // namespace play
