#include "player/pcx_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/heap.h"
#include "player/dos_services.h"
#include "player/iff_picture.h"
#include "player/memory.h"
#include "player/player_data.h"
#include "player/read_buffer.h"

namespace play {

namespace {

// Header fields (little-endian words).
constexpr int kManufacturer = 0;
constexpr int kVersion = 1;
constexpr int kEncoding = 2;
constexpr int kBitsPerPixel = 3;
constexpr int kXMin = 4, kYMin = 6, kXMax = 8, kYMax = 10;
constexpr int kHResolution = 12, kVResolution = 14;
constexpr int kHeaderPalette = 16;
constexpr int kPlanes = 65;
constexpr int kBytesPerLine = 66;

constexpr uint8_t kZsoftMark = 0x0A;
constexpr uint8_t kRunLengthEncoding = 1;
constexpr uint8_t kVersionWithTrailer = 5;
constexpr uint8_t kRunMark = 0xC0;
constexpr uint8_t kRunCount = 0x3F;
constexpr int16_t kAfterTheEnd = 0x7FFF;  // what a failed read leaves to come
constexpr int kHeaderColours = 16;
constexpr int kChunkPixels = 256;         // 2- and 4-bit rows are unpacked in pieces of this

// The header bytes, then room for the trailer.
constexpr uint16_t kHeaderBufferBytes = kPcxHeaderBytes + kPcxTrailerBytes;

// The fixed palettes of single-plane pictures of 1 and 2 bits.
constexpr PaletteEntry kBlack{0, 0, 0, 0};
constexpr PaletteEntry kWhite{0xFF, 0xFF, 0xFF, 0};
constexpr PaletteEntry kTwoBitColours[4] = {kBlack, {0xFF, 0xFF, 0x55, 0}, {0xFF, 0x55, 0xFF, 0}, kWhite};

PcxLoaderState& pcx() { return player_data().pcx; }

uint8_t* header() { return crt::near_bytes(pcx().header_buffer, kHeaderBufferBytes); }

uint16_t word_at(const uint8_t* h, int offset) { return uint16_t(h[offset] | h[offset + 1] << 8); }

PaletteEntry entry_of(const uint8_t* rgb) { return {rgb[2], rgb[1], rgb[0], 0}; }

// The 256 colours of a version-5 trailer: kPcxLoaded; kPcxNoPalette, and the palette
// untouched, without one; kPcxReadFailed when a read of it failed.
int read_trailer(int handle, uint8_t* buffer, PaletteEntry* palette) {
  uint8_t* mark = buffer;
  uint8_t* colours = buffer + 1;
  int result = kPcxNoPalette;
  if (buffered_seek(handle, -int32_t(kPcxTrailerBytes), kSeekEnd) >= 0) {
    const int got_mark = read_direct(handle, mark, 1);
    const int got_colours = got_mark == 1 ? read_direct(handle, colours, kPcxTrailerBytes - 1) : 0;
    if (got_mark < 0 || got_colours < 0)
      result = kPcxReadFailed;
    else if (got_colours == kPcxTrailerBytes - 1 && *mark == kPcxTrailerMark)
      result = kPcxLoaded;
  }
  if (result == kPcxLoaded)
    for (int i = 0; i < kColourCount; ++i) palette[i] = entry_of(colours + 3 * i);
  buffered_seek(handle, kPcxDataOffset, kSeekStart);
  return result;
}

// The palette for the picture; kPcxNoPalette for 8 bits a pixel without a trailer.
int set_pcx_palette(int handle, const uint8_t* h, uint8_t pixel_depth, PaletteEntry* palette) {
  const uint8_t bits = h[kBitsPerPixel], planes = h[kPlanes];
  if (bits == 2 && planes == 1) {
    std::copy(std::begin(kTwoBitColours), std::end(kTwoBitColours), palette);
    return kPcxLoaded;
  }
  if (bits == 1 && planes == 1) {
    palette[0] = kBlack;
    palette[1] = kWhite;
    return kPcxLoaded;
  }
  if (pixel_depth == 8)
    return h[kVersion] == kVersionWithTrailer ? read_trailer(handle, header() + kPcxHeaderBytes, palette)
                                              : kPcxNoPalette;
  std::fill(palette, palette + kColourCount, kBlack);
  const int colours = pixel_depth >= 4 ? kHeaderColours : 1 << pixel_depth;
  for (int i = 0; i < colours; ++i) palette[i] = entry_of(h + kHeaderPalette + 3 * i);
  return kPcxLoaded;
}

// Decodes one plane's part of a scan line, `line_bytes` bytes, keeping the first `kept`.
// Once the file has ended the rest is zeros at once.
void decode_line(int handle, uint8_t* to, uint16_t kept, uint16_t line_bytes) {
  PcxLoaderState& s = pcx();
  for (uint32_t i = 0; i < line_bytes; ++i) {
    if (s.ended) {
      if (i < kept) std::memset(to + i, 0, kept - i);
      return;
    }
    next_pcx_data_byte(handle);
    if (i < kept) to[i] = s.value;
  }
}

// Pixels of 2 or 4 bits, the high bits first, from the kept bytes of a line to a bitmap row.
void unpack_packed_pixels(const uint8_t* line, uint16_t kept, uint8_t bits, pc::FarPtr row, uint16_t row_bytes) {
  const uint32_t pixels = std::min<uint32_t>(row_bytes, uint32_t(kept) * (8 / bits));
  const uint8_t mask = uint8_t((1 << bits) - 1);
  uint8_t chunk[kChunkPixels];
  for (uint32_t x0 = 0; x0 < pixels; x0 += kChunkPixels) {
    const uint32_t count = std::min<uint32_t>(kChunkPixels, pixels - x0);
    for (uint32_t x = 0; x < count; ++x) {
      const uint32_t bit = (x0 + x) * bits;
      chunk[x] = uint8_t(line[bit / 8] >> (8 - bits - bit % 8) & mask);
    }
    pc::machine().write_block(row.linear_address() + x0, chunk, count);
  }
}

// One byte of the picture data; false at the end of the file or a failed read, from which
// on every byte is 0.
bool next_file_byte(int handle, uint8_t& byte) {
  PcxLoaderState& s = pcx();
  const int got = read_buffered_byte(handle, byte);
  if (got == 1) return true;
  if (got < 0) s.read_failed = 1;
  s.ended = 1;
  s.remaining = kAfterTheEnd;
  s.value = 0;
  return false;
}

}  // namespace

int load_pcx_picture(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook) {
  request.hot_x = request.hot_y = 0;
  PcxPictureInfo info;
  int result = check_pcx_header(handle, request, palette, hook, info);
  if (result == kPcxLoaded && hook) result = read_pcx_image(handle, request, info);
  free_pcx_header();
  return result;
}

int check_pcx_header(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook,
                     PcxPictureInfo& info) {
  PcxLoaderState& s = pcx();
  if (s.header_buffer == 0) s.header_buffer = near_ref(crt::malloc(kHeaderBufferBytes), kHeaderBufferBytes);
  uint8_t* h = header();
  if (!h) return kPcxRefused;
  const int got = read_direct(handle, h, kPcxHeaderBytes);
  if (got < 0) return kPcxReadFailed;
  if (got < kPcxHeaderBytes) return kPcxRefused;
  if (buffered_seek(handle, kPcxDataOffset, kSeekStart) < 0) return kPcxRefused;
  const uint8_t version = h[kVersion], bits = h[kBitsPerPixel], planes = h[kPlanes];
  if (h[kManufacturer] != kZsoftMark || (version != 2 && version != 3 && version != 5) ||
      h[kEncoding] != kRunLengthEncoding || (bits != 1 && planes != 1))
    return kPcxRefused;

  info = PcxPictureInfo{};
  info.width = uint16_t(word_at(h, kXMax) - word_at(h, kXMin) + 1);
  info.height = uint16_t(word_at(h, kYMax) - word_at(h, kYMin) + 1);
  info.h_resolution = word_at(h, kHResolution);
  info.v_resolution = word_at(h, kVResolution);
  info.pixel_depth = uint8_t(bits * planes);
  info.transparent_colour = kDefaultFillColour;
  if (palette) {
    const int set = set_pcx_palette(handle, h, info.pixel_depth, palette);
    if (set != kPcxLoaded) return set;
  }

  request.x = request.y = 0;
  request.x_aspect = request.y_aspect = 1;
  request.width = info.width;
  request.height = info.height;
  request.page_width = info.h_resolution;
  request.page_height = info.v_resolution;
  request.transparent_colour = kDefaultFillColour;
  request.planes = info.pixel_depth;
  if (hook && hook(request, PictureSize{info.width, info.height}) != 0) return kPcxRefused;
  return kPcxLoaded;
}

int read_pcx_image(int handle, PictureRequest& request, const PcxPictureInfo& info) {
  const BitmapDescriptor* bitmap = near_record<BitmapDescriptor>(request.bitmap);
  const uint8_t* h = header();
  if (!bitmap || !h) return kPcxRefused;
  const uint8_t bits = h[kBitsPerPixel], file_planes = h[kPlanes];
  const uint16_t bytes_per_line = word_at(h, kBytesPerLine);
  const uint16_t rows = std::min(bitmap->height, info.height);
  const uint16_t planes_combined = std::min<uint16_t>(info.pixel_depth, 8);
  const uint16_t plane_row_bytes = uint16_t((uint32_t(bitmap->width) + 15) / 16 * 2);
  const uint16_t line_bytes = bits > 1 ? bytes_per_line : 1;

  const uint16_t plane_block = alloc_block(uint16_t(planes_combined * plane_row_bytes));
  const uint16_t line_block = plane_block ? alloc_block(line_bytes) : 0;
  pc::Machine& m = pc::machine();
  uint8_t* plane_rows = plane_block ? m.ram_view(plane_block, 0, uint32_t(planes_combined) * plane_row_bytes) : nullptr;
  uint8_t* line = line_block ? m.ram_view(line_block, 0, line_bytes) : nullptr;
  if (!plane_rows || !line) {
    free_block(line_block);
    free_block(plane_block);
    return kPcxNoMemory;
  }

  PcxLoaderState& s = pcx();
  s.ended = s.read_failed = 0;
  open_read_buffer(0);
  const uint16_t keep = std::min(bitmap->bytes_per_row, bytes_per_line);
  for (uint16_t r = 0; r < rows; ++r) {
    s.value = 0;
    s.remaining = 0;
    const pc::FarPtr row = row_address(*bitmap, r, 0);
    if (bits == 1) {
      // Planes beyond the eighth are decoded and dropped.
      const uint16_t kept = std::min(keep, plane_row_bytes);
      for (uint16_t p = 0; p < file_planes; ++p)
        decode_line(handle, p < planes_combined ? plane_rows + p * plane_row_bytes : nullptr,
                    p < planes_combined ? kept : 0, bytes_per_line);
      planes_to_chunky({0, plane_block}, plane_row_bytes, planes_combined, row, uint16_t(kept * 8), 8, 0);
    } else if (bits == 8) {
      decode_line(handle, line, keep, bytes_per_line);
      far_copy(line_block, 0, row.segment, row.offset, keep);
    } else if (bits == 2 || bits == 4) {
      decode_line(handle, line, keep, bytes_per_line);
      unpack_packed_pixels(line, keep, bits, row, bitmap->bytes_per_row);
    } else {
      // No row conversion for other depths: their kept pixels are colour 0.
      far_fill(row.segment, row.offset, keep, 0);
    }
  }
  close_read_buffer(handle);
  free_block(line_block);
  free_block(plane_block);
  return s.read_failed ? kPcxReadFailed : kPcxLoaded;
}

void next_pcx_data_byte(int handle) {
  PcxLoaderState& s = pcx();
  if (s.remaining > 0) {
    --s.remaining;
    return;
  }
  // After the end of the file (or a read error) every further byte is 0, without reading.
  uint8_t byte = 0;
  if (s.ended || !next_file_byte(handle, byte)) return;
  if ((byte & kRunMark) == kRunMark) {
    // A count of 0 delivers the value once, as a count of 1 does.
    s.remaining = int16_t((byte & kRunCount) - 1);
    next_file_byte(handle, s.value);
    return;
  }
  s.value = byte;
}

void free_pcx_header() {
  PcxLoaderState& s = pcx();
  crt::free(crt::near_bytes(s.header_buffer, kHeaderBufferBytes));
  s.header_buffer = 0;
}

}  // namespace play
