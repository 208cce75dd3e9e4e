/*
 * Packs a piece of memory into one run-length block and unpacks it again. Encoding counts the byte
 * values to pick a marker, codes the source in one pass and stores the packed size last, when it
 * is known. Decoding walks the coded bytes up to the packed size or the end of the input,
 * whichever comes first. The far forms turn segment addresses into host memory and hand over to
 * the span forms. Nothing carries over from one block to the next.
 */
#include "viewer/pic_block.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine/cpu.h"

namespace vumex {

namespace {

// A coded run takes 3 bytes, so a run of 3 would gain nothing and 4 is the first to save one.
constexpr uint32_t kShortestRun = 4;    // runs shorter than this stand as they are
constexpr uint32_t kLongRun = 256;      // from here on the count takes 16 bits

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

uint8_t* plain_ram(FarAddress at, uint32_t count) { return pc::machine().ram_view(at.segment, at.offset, count); }

}  // namespace

uint32_t pic_rle_decode(std::span<const uint8_t> block, std::span<uint8_t> out) {
  if (block.size() < kPicBlockHeaderBytes) return 0;
  const size_t end = std::min<size_t>(block.size(), le16(block.data()));
  const uint8_t marker = block[4];
  uint32_t described = 0;
  const auto put = [&](uint8_t value, uint32_t count) {
    // Past the end of `out` the count still grows; this test also keeps the subtraction below from
    // wrapping.
    if (described < out.size()) {
      const uint32_t fits = std::min<uint32_t>(count, uint32_t(out.size() - described));
      std::memset(out.data() + described, value, fits);
    }
    described += count;
  };
  size_t at = kPicBlockHeaderBytes;
  while (at < end) {
    const uint8_t byte = block[at++];
    if (byte != marker) {
      put(byte, 1);
      continue;
    }
    // A run: its count byte, the 16-bit count after a 0, then the value; a run that the
    // block's end cuts off ends the data.
    if (at >= end) break;
    uint32_t count = block[at++];
    if (count == 0) {
      if (end - at < 2) break;
      count = le16(&block[at]);
      at += 2;
    }
    if (at >= end) break;
    put(block[at++], count);
  }
  return described;
}

uint16_t pic_rle_decode_block(FarAddress block, uint32_t block_bytes, FarAddress destination, uint32_t room,
                              uint32_t* described) {
  if (described) *described = 0;
  const uint8_t* in = plain_ram(block, block_bytes);
  uint8_t* out = plain_ram(destination, room);
  if (!in || !out || block_bytes < kPicBlockHeaderBytes) return 0;
  const uint32_t n = pic_rle_decode({in, block_bytes}, {out, room});
  if (described) *described = n;
  // This is the header's claim, not a measured count; a caller compares it with `described` to
  // find a block that holds more or less.
  return le16(in + 2);
}

uint8_t pic_choose_marker(std::span<const uint8_t> source) {
  std::array<uint32_t, 256> seen = {};
  for (uint8_t b : source) ++seen[b];
  unsigned marker = 0;
  for (unsigned v = 0; v < 256; ++v) {
    // The strict comparison keeps the lowest value on a tie: with 0 three times and the others
    // twice, 1 wins.
    if (seen[v] < seen[marker]) marker = v;
    if (seen[v] == 0) break;  // an absent value cannot be beaten
  }
  return uint8_t(marker);
}

uint16_t pic_rle_encode(std::span<const uint8_t> source, std::span<uint8_t> out) {
  const uint32_t count = uint32_t(source.size());
  if (count > kPicBlockLargestPiece || out.size() < pic_block_buffer_bytes(count)) return 0;
  const uint8_t marker = pic_choose_marker(source);
  put_le16(&out[2], count);
  out[4] = marker;
  uint32_t at = kPicBlockHeaderBytes;
  for (uint32_t i = 0; i < count;) {
    const uint8_t value = source[i];
    uint32_t run = 1;
    while (i + run < count && source[i + run] == value) ++run;
    i += run;
    // The marker value is coded as a run even when it stands alone, as the decoder would take a
    // bare one for the start of a run: a single 3 under marker 3 becomes 3, 1, 3.
    if (run < kShortestRun && value != marker) {
      std::memset(&out[at], value, run);
      at += run;
    } else if (run < kLongRun) {
      out[at++] = marker;
      out[at++] = uint8_t(run);
      out[at++] = value;
    } else {
      out[at++] = marker;
      out[at++] = 0;
      put_le16(&out[at], run);
      at += 2;
      out[at++] = value;
    }
  }
  put_le16(&out[0], at);
  return uint16_t(at);
}

uint16_t pic_rle_encode_block(FarAddress source, FarAddress destination, uint16_t count) {
  const uint32_t room = pic_block_buffer_bytes(count);
  const uint8_t* in = plain_ram(source, count);
  uint8_t* out = plain_ram(destination, room);
  if (!in || !out) return 0;
  return pic_rle_encode({in, count}, {out, room});
}

}  // namespace vumex
