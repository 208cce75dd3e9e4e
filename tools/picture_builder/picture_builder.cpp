/*
 * Turns an indexed image into the bytes of a program file that displays it, and reads such an
 * image from a palette PNG. Building checks depth, pixel count and colours first, then appends the
 * patched viewer and the picture lines, each split by depth and, for rle, coded on its own. The MZ
 * header in front is filled in last because it depends on the total size. Reading goes through
 * libpng, whose errors jump back into the reader and come out like the others, as false with a
 * message.
 */
#include "tools/picture_builder/picture_builder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace picture_builder {

namespace {

constexpr uint8_t kRunFlag = 0xC0;
// The count shares its byte with the flag. 64 is 40h, a bit the flag already sets, so C0h | 64
// would read back as a count of zero.
constexpr size_t kMaxRun = 63;
constexpr uint32_t kMaxFileBytes = 0xFFFFu * 512u;  // what the MZ page count can say
constexpr uint64_t kDeflateMaxRatio = 1032;          // deflate's best: 258 bytes from 2 bits

bool valid_depth(int depth) { return depth == 1 || depth == 2 || depth == 3 || depth == 4 || depth == 8; }

}  // namespace

std::vector<uint8_t> encode_rle_line(const uint8_t* line, size_t count) {
  std::vector<uint8_t> out;
  out.reserve(count + count / 8);
  for (size_t i = 0; i < count;) {
    const uint8_t v = line[i];
    size_t run = 1;
    while (i + run < count && run < kMaxRun && line[i + run] == v) ++run;
    // A value with both top bits set would be taken for a count, so it is written as a run even
    // when alone: C5h becomes C1h C5h, while a lone 05h stays one byte.
    if (run > 1 || (v & kRunFlag) == kRunFlag) {
      out.push_back(uint8_t(kRunFlag | run));
      out.push_back(v);
    } else {
      out.push_back(v);
    }
    i += run;
  }
  return out;
}

std::vector<std::vector<uint8_t>> stored_lines(const IndexedImage& image, int y, int depth) {
  const size_t plane_bytes = (size_t(image.width) + 7) / 8;
  if (depth == 8) return {std::vector<uint8_t>(image.pixels.begin() + ptrdiff_t(size_t(y) * image.width),
                                               image.pixels.begin() + ptrdiff_t(size_t(y + 1) * image.width))};
  // Bit planes: plane k holds bit k of every colour number, bit 7 the leftmost pixel.
  std::vector<std::vector<uint8_t>> planes(size_t(depth), std::vector<uint8_t>(plane_bytes, 0));
  for (int x = 0; x < image.width; ++x) {
    const uint8_t colour = image.at(x, y);
    // Colour 5 at x = 10 and depth 3 sets bit 20h of byte 1 in planes 0 and 2 and leaves plane 1
    // alone.
    for (int k = 0; k < depth; ++k)
      if (colour >> k & 1) planes[size_t(k)][size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  }
  return planes;
}

bool build_picture_file(const IndexedImage& image, int depth, Compression compression,
                        std::vector<uint8_t>& file, std::string& error) {
  if (!valid_depth(depth)) {
    error = "depth must be 1, 2, 3, 4 or 8";
    return false;
  }
  // stored_lines indexes the pixels by width and height without checks of its own, so the sizes
  // must agree before it runs.
  if (image.pixels.size() != size_t(image.width) * image.height) {
    error = "image size does not match its pixels";
    return false;
  }
  const int colours = depth == 8 ? 256 : 1 << depth;
  // Splitting into planes keeps only the low bits of a colour, so 16 at depth 4 would silently
  // turn into 0 if it got past this loop.
  for (uint8_t p : image.pixels) {
    if (p >= colours) {
      error = "colour " + std::to_string(p) + " does not fit depth " + std::to_string(depth);
      return false;
    }
  }

  vun::PictureHeader header;
  header.width = image.width;
  header.height = image.height;
  // The length before coding: 77 pixels take 77 bytes at depth 8, and otherwise 10 bytes per
  // plane, the last with three unused bits.
  header.bytes_per_line = depth == 8 ? image.width : uint16_t((uint32_t(image.width) + 7) / 8);
  header.depth = uint16_t(depth);
  header.compression = compression == Compression::rle ? vun::kCompressionRle : 0;
  header.signature = vun::tool_signature();

  file.assign(vun::kMzHeaderBytes, 0);
  std::vector<uint8_t> viewer = vun::viewer_image();
  vun::header_to_bytes(header, viewer.data() + vun::kPictureHeader);
  for (size_t i = 0; i < image.palette.size(); ++i) {
    viewer[vun::kPicturePalette + i * 3] = image.palette[i].red;
    viewer[vun::kPicturePalette + i * 3 + 1] = image.palette[i].green;
    viewer[vun::kPicturePalette + i * 3 + 2] = image.palette[i].blue;
  }
  file.insert(file.end(), viewer.begin(), viewer.end());
  for (int y = 0; y < image.height; ++y) {
    for (const std::vector<uint8_t>& line : stored_lines(image, y, depth)) {
      if (compression == Compression::raw) {
        file.insert(file.end(), line.begin(), line.end());
      } else {
        const std::vector<uint8_t> coded = encode_rle_line(line.data(), line.size());
        file.insert(file.end(), coded.begin(), coded.end());
      }
    }
    // Tested after each picture line, so an oversized image stops soon after the limit instead of
    // being coded to its end. The caller's vector then holds a partial file.
    if (file.size() > kMaxFileBytes) {
      error = "picture too large for a program file";
      return false;
    }
  }
  const auto mz = vun::mz_header(uint32_t(file.size()));
  std::copy(mz.begin(), mz.end(), file.begin());
  return true;
}

namespace {

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void png_error_to_message(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng must not get control back after an error, so this jumps to the setjmp in
  // read_indexed_png, with the message already stored.
  png_longjmp(png, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  return read_indexed_png(in.get(), path, image, error);
}

bool read_indexed_png(std::FILE* in, const std::string& path, IndexedImage& image, std::string& error) {
  // The file's size bounds the image it can hold: deflate packs at most kDeflateMaxRatio
  // bytes into one, so a header that announces more is refused before the pixels are allocated.
  long file_bytes = -1;
  // Measuring moves the stream, so it is set back to its start, wherever it stood before. It stays
  // open for the caller to close.
  if (std::fseek(in, 0, SEEK_END) == 0) file_bytes = std::ftell(in);
  if (file_bytes < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
    error = "cannot read " + path;
    return false;
  }
  PngReader r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, png_error_to_message, png_warning_ignored);
  if (!r.png) return (error = "out of memory"), false;
  r.info = png_create_info_struct(r.png);
  if (!r.info) return (error = "out of memory"), false;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(r.png))) {
    error = path + ": " + error;
    return false;
  }
  png_init_io(r.png, in);
  // Only the header, palette and pixels matter here. Skipping every ancillary chunk unread
  // also keeps a damaged chunk length from having libpng allocate gigabytes for it.
  png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(r.png, r.info);
  if (png_get_color_type(r.png, r.info) != PNG_COLOR_TYPE_PALETTE) {
    error = path + ": not a palette PNG";
    return false;
  }
  const png_uint_32 width = png_get_image_width(r.png, r.info);
  const png_uint_32 height = png_get_image_height(r.png, r.info);
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
    error = path + ": image size out of range";
    return false;
  }
  // Each row is one filter byte plus its packed pixels: 40x24 at 8 bits gives 24 * 41 = 984 bytes.
  // The bit depth has to be the one stored in the file, so this comes before packing is switched
  // on.
  const uint64_t data_bytes = uint64_t(height) * (1 + (uint64_t(width) * png_get_bit_depth(r.png, r.info) + 7) / 8);
  if (data_bytes > uint64_t(file_bytes) * kDeflateMaxRatio) {
    error = path + ": the file is too short for its image size";
    return false;
  }
  png_set_packing(r.png);  // 1, 2 and 4-bit indices to one byte each
  png_read_update_info(r.png, r.info);
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  // From here on the caller's image is overwritten, so a decoding error further down returns false
  // with the image already changed.
  image.pixels.assign(size_t(width) * height, 0);
  rows.resize(height);
  // libpng decodes straight into the pixels through these pointers. That relies on one byte per
  // index, which png_set_packing provides.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + size_t(y) * width;
  png_read_image(r.png, rows.data());
  png_colorp colours = nullptr;
  int count = 0;
  image.palette = {};
  if (png_get_PLTE(r.png, r.info, &colours, &count) & PNG_INFO_PLTE) {
    // Entries past the PNG's own palette keep the black set just above.
    for (int i = 0; i < count && i < 256; ++i) image.palette[size_t(i)] = {colours[i].red, colours[i].green, colours[i].blue};
  }
  png_read_end(r.png, nullptr);
  return true;
}

}  // namespace picture_builder
