// Fuzz entry for the EGA menu's picture reading: the header tests, then every line decoded
// into a 640x350 four-plane screen as the menu draws it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "menu/pcx_decode.h"

namespace {

struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t position;
};

bool memory_at_end(void* context) {
  auto* f = static_cast<MemoryFile*>(context);
  return f->position >= f->size;
}

uint16_t memory_read(void* context, uint8_t* out, uint16_t count) {
  auto* f = static_cast<MemoryFile*>(context);
  size_t n = f->position >= f->size ? 0 : f->size - f->position;
  if (n > count) n = count;
  if (n > 0) std::memcpy(out, f->data + f->position, n);
  f->position += n;
  return uint16_t(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace menu;
  constexpr int16_t kEgaDriver = 3;
  constexpr int16_t kMaxX = 639, kMaxY = 349;
  if (size < kPcxHeaderBytes) return 0;  // a short file ends the menu before any decoding
  PcxHeader header;
  std::memcpy(header.bytes, data, kPcxHeaderBytes);
  if (check_pcx_version(header) != 0 || check_pcx_depth(header, kEgaDriver) != 0) return 0;
  uint16_t bytes_per_line = header.bytes_per_line();
  std::vector<uint8_t> planes[kPcxMaxPlanes];
  for (uint8_t p = 0; p < header.planes(); ++p) planes[p].resize(bytes_per_line);
  std::vector<uint8_t> screen(4u * 80u * (kMaxY + 1));
  uint16_t copy_bytes = pcx_copy_bytes(header, kMaxX);
  int16_t last_line = pcx_last_line(header, kMaxY);
  MemoryFile file{data, size, kPcxHeaderBytes};
  PcxInput input{&file, memory_at_end, memory_read};
  PcxDecoder decoder;
  reset_pcx_decoder(decoder);
  for (int32_t y = 0; y <= last_line; ++y) {
    decode_pcx_line(decoder, input, header.planes(), bytes_per_line,
                    [&](uint8_t p, uint16_t i, uint8_t b) { planes[p].at(i) = b; });
    // A plane of no bytes (bytes per line 0) copies nothing; memcpy may not see its null data.
    for (uint8_t p = 0; p < header.planes() && copy_bytes > 0; ++p)
      std::memcpy(&screen.at((size_t(p) * (kMaxY + 1) + size_t(y)) * 80), planes[p].data(), copy_bytes);
  }
  return 0;
}
