// Fuzz entry of the LZW encoder: the first input bytes give a picture's width (1-256),
// height (1-64) and depth (8, 4, 2 or 1 bits, or 2-4 planes of 1 bit), the rest its pixels
// (repeated to fill it). Written as GIF, the file must read back to the same planes.
#include <cstring>

#include "viewer/format_fuzz.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/picture_formats.h"
#include "viewer/start_screen.h"

namespace vumex::fuzz {

std::string check_lzw_encoder(testing::ViewerPc& pc, const uint8_t* data, size_t size) {
  if (size < 4) return "";
  struct Depth {
    uint8_t bits, planes_minus_1;
  };
  static constexpr Depth kDepths[] = {{8, 0}, {4, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
  const uint16_t width = uint16_t(data[0] + 1), height = uint16_t(data[1] % 64 + 1);
  const Depth depth = kDepths[data[2] % std::size(kDepths)];
  uint16_t picture = picture_create(width, height, depth.bits, depth.planes_minus_1);
  if (picture == 0) return "no picture memory";
  Picture& p = picture_record(picture);
  p.palette = palette_block_create(4, 768);
  const uint32_t bytes = uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u);
  uint8_t* pixels = pc.m->ram_view(p.buffer_segment, 0, bytes);
  for (uint32_t i = 0; i < bytes; ++i) pixels[i] = data[3 + i % (size - 3)];
  // Only what a picture holds: the unused low bits of each line, and the paragraph tails, 0.
  const uint32_t line = (uint32_t(width) * depth.bits + 7) / 8;
  const uint8_t last_mask = uint8_t(0xFF << ((line * 8 - uint32_t(width) * depth.bits) & 7));
  for (unsigned k = 0; k <= p.planes_minus_1; ++k) {
    uint8_t* plane = pixels + k * uint32_t(p.plane_paragraphs) * 16;
    for (uint32_t y = 0; y < height; ++y) plane[y * line + line - 1] &= last_mask;
    std::memset(plane + line * height, 0, uint32_t(p.plane_paragraphs) * 16 - line * height);
  }
  const std::string before(reinterpret_cast<char*>(pixels), bytes);

  const int handle = crt::open("FUZZ.GIF", crt::kAccessWrite | crt::kOpenCreate | crt::kOpenTruncate | crt::kOpenBinary);
  if (handle < 5) return "the file did not open";
  const uint16_t written = write_gif_file(uint16_t(handle), picture);
  crt::close(handle);
  picture_free(picture);
  if (written != 0) return "the writer failed";

  // Read back at the picture's own depth, as a forced mode of that depth reads it.
  ViewerState& viewer = viewer_state();
  CurrentMode& mode = current_mode();
  const CurrentMode saved = mode;
  viewer.mode_forced = 1;
  mode.mode_bits = depth.bits;
  mode.mode_planes_minus_1 = depth.planes_minus_1;
  mode.colour_mask = 255;
  const int read = crt::open("FUZZ.GIF", crt::kOpenBinary);
  uint16_t again = load_gif(uint16_t(read));
  crt::close(read);
  viewer.mode_forced = 0;
  mode = saved;
  if (again == 0) return "the file did not read back: " + std::to_string(load_result());
  const Picture q = picture_record(again);
  const std::string after(reinterpret_cast<char*>(pc.m->ram_view(q.buffer_segment, 0, bytes)), bytes);
  picture_free(again);
  return after == before ? "" : "the planes read back differ";
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vumex::fuzz::fuzz_one(vumex::fuzz::check_lzw_encoder, "lzw encoder", data, size);
}
#endif
