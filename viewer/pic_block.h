// PicBlock: the run-length coded block of PIC files and packed BSAVE data.
//
//   offset 0  16 bits  packed size: the whole block, this word included
//   offset 2  16 bits  unpacked size: the bytes the block decodes to
//   offset 4   8 bits  marker
//   offset 5           coded data: every byte other than the marker stands for itself;
//                      marker, n (1-255), value is a run of n; marker, 0, a 16-bit count,
//                      value is a run of that count (0 writes nothing)
#pragma once
#include <cstdint>
#include <span>

#include "viewer/transfers.h"

namespace vumex {

inline constexpr uint16_t kPicBlockHeaderBytes = 5;
inline constexpr uint16_t kPicBlockLargestPiece = 8192;  // source bytes one block codes at most

// The buffer a block of `count` source bytes needs at worst: the header, the bytes, and two
// more for each lone marker, which as the least frequent value occurs count ÷ 256 times at most.
constexpr uint32_t pic_block_buffer_bytes(uint32_t count) { return count + count / 64 + 16; }

// Decodes the coded data of a block: never reads past `block` (nor past its packed size) and
// writes at most `out.size()` bytes; what the data describe beyond that is dropped. Returns
// the number of bytes the data describe, which may exceed out.size(). A run cut off by the
// block's end ends the data.
uint32_t pic_rle_decode(std::span<const uint8_t> block, std::span<uint8_t> out);

// The block of `block_bytes` bytes at `block` decoded to `destination`, writing at most
// `room` bytes (both spans in conventional memory); the block's unpacked size field, or 0
// with nothing written when a span is not plain RAM. `described`, when given, receives the
// number of bytes the data describe.
uint16_t pic_rle_decode_block(FarAddress block, uint32_t block_bytes, FarAddress destination, uint32_t room,
                              uint32_t* described = nullptr);

// The marker of a block: the lowest byte value that does not occur in the source, or, when
// all 256 occur, the lowest of the least frequent.
uint8_t pic_choose_marker(std::span<const uint8_t> source);

// Codes `source` (at most 8192 bytes) as one complete block into `out`; the packed size, or
// 0 when `out` is smaller than pic_block_buffer_bytes of the source.
uint16_t pic_rle_encode(std::span<const uint8_t> source, std::span<uint8_t> out);

// The far form: `count` bytes at `source` coded into the buffer at `destination`, which
// holds pic_block_buffer_bytes(count) bytes. The packed size, 0 when a span is not plain RAM.
uint16_t pic_rle_encode_block(FarAddress source, FarAddress destination, uint16_t count);

}  // namespace vumex
