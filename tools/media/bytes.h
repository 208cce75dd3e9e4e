// Byte-order helpers for building files in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace media {

using Bytes = std::vector<uint8_t>;

// Low byte first; bits above the sixteenth are dropped, so 12345h is stored as 45h 23h.
inline void put_le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void put_le32(Bytes& b, uint32_t v) { put_le16(b, v & 0xFFFF), put_le16(b, v >> 16); }
inline void put_be16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
inline void put_be32(Bytes& b, uint32_t v) { put_be16(b, v >> 16), put_be16(b, v & 0xFFFF); }
// Overwrites two bytes already in the buffer, so at + 1 must lie below its size; nothing is
// appended.
inline void set_le16(Bytes& b, size_t at, unsigned v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
inline void set_be32(Bytes& b, size_t at, uint32_t v) {
  // The shifts run 24, 16, 8, 0: high byte first.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline void put_text(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

}  // namespace media
