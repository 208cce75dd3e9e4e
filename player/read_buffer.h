// The one read buffer in DOS memory between the picture loaders and DOS, with the
// unbuffered and exact reads and the seek that reports critical errors.
#pragma once
#include <cstdint>

namespace play {

inline constexpr uint16_t kReadBufferSizes[] = {16384, 8192, 4096, 2048, 1024, 512};
inline constexpr uint16_t kReadBufferReserve = 4096;  // DOS memory left free beside the buffer

struct ReadBuffer {
  uint16_t segment = 0;   // 0 when no buffer is held
  uint16_t size = 0;
  uint16_t fill = 0;      // valid bytes
  uint16_t pos = 0;       // the next byte to hand out; empty when pos == fill
  uint8_t write_flag = 0; // every caller passes 0 (read)
  uint8_t byte = 0;       // a one-byte read without a buffer lands here
};

void open_read_buffer(uint8_t write_flag);
void close_read_buffer(int handle);
// Destinations are in the data segment. count; 0 at the end of the file; -1 on an error.
int buffered_read(int handle, void* destination, uint16_t count);
// 1, or the 0 or -1 of buffered_read.
int read_buffered_byte(int handle, uint8_t& destination);
// The bytes read into an empty buffer (0 with no buffer or a full one), or -1 when the read failed.
int prefill_read_buffer(int handle, uint16_t most);
// 0 when a forward move stayed inside the buffered bytes; else the new file position, or a
// negative value on failure.
int32_t buffered_seek(int handle, int32_t offset, uint8_t origin);
int read_direct(int handle, void* destination, uint16_t count);
// 0 when exactly count bytes were read, else -1.
int read_exact(int handle, void* destination, uint16_t count);
// -1 when the seek failed or a critical error was pending (it is cleared).
int32_t seek_file(int handle, int32_t offset, uint8_t origin);

}  // namespace play
