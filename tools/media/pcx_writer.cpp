/*
 * Writes the fixed header, then the picture line by line with the planes of a line one after
 * another, then the palette trailer if it applies. One rounded line length governs the header
 * field, the packing buffer and the run-length coder, so the three must stay in step.
 */
#include "tools/media/pcx_writer.h"

namespace media {

Bytes write_pcx(const IndexedImage& image, const PcxOptions& options) {
  // One bit with one plane counts as planar; the packed depths need exactly one plane.
  const bool planar = options.bits == 1 && options.planes >= 1 && options.planes <= 4;
  const bool packed = options.planes == 1 && (options.bits == 2 || options.bits == 4 || options.bits == 8);
  if (!(planar || packed) || image.width == 0 || image.height == 0) return {};
  // At 1 bit a width of 321 needs 41 bytes, rounded up to 42.
  const size_t line = (size_t(options.bits) * image.width + 7) / 8, bytes_per_line = (line + 1) & ~size_t(1);

  Bytes file = {0x0A, options.version, 1, uint8_t(options.bits)};
  put_le16(file, options.x_min);
  put_le16(file, options.y_min);
  // The window's far corner is inclusive: 320 pixels from 0 end at 319.
  put_le16(file, options.x_min + image.width - 1u);
  put_le16(file, options.y_min + image.height - 1u);
  put_le16(file, options.h_resolution ? options.h_resolution : image.width);
  put_le16(file, options.v_resolution ? options.v_resolution : image.height);
  for (int i = 0; i < 16; ++i) {
    const Rgb8 c = image.palette[size_t(i)];
    file.insert(file.end(), {c.red, c.green, c.blue});
  }
  file.push_back(0);
  file.push_back(uint8_t(options.planes));
  put_le16(file, unsigned(bytes_per_line));
  put_le16(file, 1);  // palette information: colour
  // The fields so far take 70 bytes; zeros fill the rest of the header.
  file.resize(128, 0);

  std::vector<uint8_t> plane_line(bytes_per_line);
  for (int y = 0; y < image.height; ++y)
    for (int p = 0; p < options.planes; ++p) {
      plane_line.assign(bytes_per_line, 0);
      pack_pixels(&image.pixels[size_t(y) * image.width], image.width, options.bits, p, plane_line.data());
      // Coding each plane line separately keeps runs from crossing into the next plane or row.
      const std::vector<uint8_t> coded = picture_builder::encode_rle_line(plane_line.data(), plane_line.size());
      file.insert(file.end(), coded.begin(), coded.end());
    }
  if (options.bits == 8 && options.trailer) {
    file.push_back(0x0C);
    for (const Rgb8& c : image.palette) file.insert(file.end(), {c.red, c.green, c.blue});
  }
  return file;
}

}  // namespace media
