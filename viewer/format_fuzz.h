// Fuzz entries of the picture readers and of the two LZW coders. Each takes one input on a
// booted viewer machine and answers "" when everything held (no crash, no hang, nothing
// left allocated, a loaded picture of a sane shape, the encoder's stream decoding back to
// its picture), else what went wrong. The normal tests run them over malformed corpora.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/runtime/crt/handles.h"
#include "viewer/far_memory.h"
#include "viewer/load_picture.h"
#include "viewer/near_heap.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex::fuzz {

std::string check_pic_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size);
std::string check_pcx_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size);
// Even sizes are whole files; odd ones the image data of a fixed 64x40 256-colour image.
std::string check_gif_reader(testing::ViewerPc& pc, const uint8_t* data, size_t size);
// The input makes a picture (first bytes: width, height, depth), written as GIF and read back.
std::string check_lzw_encoder(testing::ViewerPc& pc, const uint8_t* data, size_t size);

// A PCX header whose picture fits in far memory while its two line buffers do not: the
// reader takes them with far_alloc_bytes_or_die, so the viewer ends with the allocation
// overflow message, as it should for such a file. That ends the process too, so the fuzz
// entries leave these inputs out (the bounds are those of load_pcx and picture_create).
inline bool pcx_ends_the_program(const std::string& bytes) {
  if (bytes.size() < 68 || uint8_t(bytes[0]) != 0x0A || bytes[2] != 1) return false;
  const auto word = [&](size_t at) { return int64_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  const int64_t width = word(8) - word(4) + 1, height = word(10) - word(6) + 1;
  const int64_t bits = uint8_t(bytes[3]), planes = bytes[65] ? uint8_t(bytes[65]) : 1;
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF || planes > 4 || bits < 1 || bits > 8) return false;
  const int64_t line_bytes = (bits * width + 7) / 8;
  const int64_t picture = (line_bytes * height + 15) / 16 * planes;
  const int64_t buffers = (line_bytes * planes + 64 + 15) / 16 + (2 * line_bytes * planes + 15) / 16;
  const int64_t free = far_largest_free();
  constexpr int64_t kBlockHeaders = 3;  // a paragraph before each block
  return picture < free && picture + buffers + kBlockHeaders > free;
}

// Whether a reader may return a picture of no pixels: load_pic does for a header of width or
// height 0 (load_picture then refuses it as no valid picture file).
enum class EmptyPicture { refused, allowed };

// One file through one reader: the memory as before once the picture is freed.
inline std::string check_reader(testing::ViewerPc& pc, const std::string& bytes, uint16_t (*reader)(uint16_t),
                                EmptyPicture empty = EmptyPicture::refused) {
  pc.put_file("FUZZ.DAT", bytes);
  far_free(far_alloc(1));
  const uint16_t heap = near_free_space(), far = far_largest_free();
  const int handle = crt::open("FUZZ.DAT", crt::kOpenBinary);
  if (handle < 5) return "the file did not open";
  uint16_t picture = reader(uint16_t(handle));
  crt::close(handle);
  const uint16_t result = load_result();
  std::string failure;
  if (picture == 0 && result != kLoadInvalid && result != kLoadNoMemory) failure = "no picture, but load_result " + std::to_string(result);
  if (picture != 0) {
    const Picture p = picture_record(picture);
    if (result != kLoadOk) failure = "a picture with load_result " + std::to_string(result);
    const bool no_pixels = p.width == 0 || p.height == 0;
    if ((no_pixels && empty == EmptyPicture::refused) || (!no_pixels && p.buffer_segment == 0))
      failure = "a picture without pixels";
    picture_free(picture);
  }
  if (failure.empty() && (near_free_space() != heap || far_largest_free() != far)) failure = "memory left allocated";
  return failure;
}

}  // namespace vumex::fuzz

#ifdef VPC_FUZZ_TARGET
#include <cstdio>
#include <cstdlib>

#include "viewer/main_flow.h"
#include "viewer/start_up.h"

// The machine is set up without the start-up, which alone would call this.
void vumex::run_viewer(uint16_t, uint16_t) { exit_program(0); }

namespace vumex::fuzz {
// The libFuzzer entry of one check on a machine kept for the whole run.
inline int fuzz_one(std::string (*check)(testing::ViewerPc&, const uint8_t*, size_t), const char* what,
                    const uint8_t* data, size_t size) {
  static testing::ViewerPc pc;
  const std::string failure = check(pc, data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", what, failure.c_str());
    std::abort();
  }
  return 0;
}
}  // namespace vumex::fuzz
#endif
