// Moving bytes between the data segment and far memory, paragraph arithmetic, and exact
// reads and writes between files and either kind of memory, video memory included. The
// file routines answer 0 for success and 1 for failure.
#pragma once
#include <cstdint>

namespace vumex {

struct FarAddress {
  uint16_t offset;
  uint16_t segment;
};

// Overlap-safe copies: upward when the destination lies below the source, else downward.
void near_move(uint16_t source, uint16_t destination, uint16_t count);
void far_move(uint16_t source_offset, uint16_t source_segment, uint16_t destination_offset,
              uint16_t destination_segment, uint16_t count);
// Plain upward copies; offset + count stays within the far segment.
void copy_from_far(FarAddress source, uint16_t destination, uint16_t count);
void copy_to_far(FarAddress destination, uint16_t source, uint16_t count);
uint16_t peek_far_byte(FarAddress at);
uint16_t peek_far_word(FarAddress at);

struct ParagraphAddress {
  uint16_t paragraph;
  uint16_t offset;  // 0-15
};
ParagraphAddress linear_to_paragraph(uint32_t linear);
uint32_t bytes_to_paragraphs(uint32_t count);
FarAddress align_to_paragraph(FarAddress at);

// Buffers of read_exact and write_exact are near pointers.
uint16_t read_exact(uint16_t handle, uint16_t buffer, uint16_t count);
// How such a read ended, for a reader that goes on after a short one but not after a DOS error.
enum class ReadEnd : uint8_t { complete, short_read, failed };
ReadEnd read_near(uint16_t handle, uint16_t buffer, uint16_t count);
uint16_t write_exact(uint16_t handle, uint16_t buffer, uint16_t count);
uint16_t read_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
uint16_t write_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
// The recorded DOS error counts as a failure unless it is 0 or 18 (no more files); it is
// cleared either way.
uint16_t io_failed();

inline constexpr uint16_t kBounceBufferBytes = 1024;
inline constexpr uint16_t kVideoSegments = 0xA000;  // transfers from here on go through the bounce buffer
inline constexpr uint16_t kErrDiskFull = 28;        // recorded for a short write
inline constexpr uint16_t kErrNoMoreFiles = 18;

// The copy loops of the moves, on linear addresses: in ascending or descending address
// order, in 16-bit words, or in 32-bit double words on a 386 when `double_words` allows.
void move_up(uint32_t from, uint32_t to, uint32_t count, bool double_words = true);
void move_down(uint32_t from, uint32_t to, uint32_t count, bool double_words = true);

}  // namespace vumex
