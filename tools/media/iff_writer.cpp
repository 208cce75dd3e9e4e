/*
 * Assembles an IFF form in memory, chunk by chunk, with the picture rows last. The form's size is
 * written as zero at first and set once the chunks are in place. The main picture and the optional
 * thumbnail share one row coder, which picks the chunky or the planar layout and compresses each
 * row on its own. Options that fail the opening check give an empty result.
 */
#include "tools/media/iff_writer.h"

#include <algorithm>

namespace media {

namespace {

// The size field counts the data alone; the zero byte after odd data keeps the next chunk on an
// even offset but is not part of the size.
void put_chunk(Bytes& form, const std::string& id, const Bytes& data) {
  put_text(form, id);
  put_be32(form, uint32_t(data.size()));
  form.insert(form.end(), data.begin(), data.end());
  if (data.size() % 2) form.push_back(0);
}

// The rows of a BODY (or TINY) chunk for `image`.
Bytes body_rows(const IndexedImage& image, const IffOptions& options) {
  Bytes body;
  auto emit = [&](const uint8_t* row, size_t count) {
    if (options.compress) {
      const Bytes coded = byterun1_row(row, count);
      body.insert(body.end(), coded.begin(), coded.end());
    } else {
      body.insert(body.end(), row, row + count);
    }
  };
  if (options.pbm) {
    // Rounds the width up to even: 5 pixels give a row of 6 bytes. Only `width` bytes are copied
    // in, so the pad byte stays 0.
    std::vector<uint8_t> row((image.width + 1u) & ~1u, 0);
    for (int y = 0; y < image.height; ++y) {
      std::copy_n(&image.pixels[size_t(y) * image.width], image.width, row.begin());
      emit(row.data(), row.size());
    }
    return body;
  }
  // Plane rows are whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes.
  const size_t row_bytes = (image.width + 15u) / 16 * 2;
  std::vector<uint8_t> plane(row_bytes), opaque(image.width);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* pixels = &image.pixels[size_t(y) * image.width];
    for (int p = 0; p < options.planes; ++p) {
      // Pixels have 8 bits, so nothing is packed for planes 8 and up; this fill is what makes them
      // zero instead of a repeat of plane 7.
      std::fill(plane.begin(), plane.end(), 0);
      if (p < 8) pack_pixels(pixels, image.width, 1, p, plane.data());
      emit(plane.data(), row_bytes);
    }
    if (options.mask) {
      // Turns the row into pixels of 1 or 0, so that packing their bit 0 yields the mask plane.
      for (size_t x = 0; x < image.width; ++x) opaque[x] = pixels[x] != options.transparent;
      std::fill(plane.begin(), plane.end(), 0);
      pack_pixels(opaque.data(), image.width, 1, 0, plane.data());
      emit(plane.data(), row_bytes);
    }
  }
  return body;
}

// Takes every fourth pixel of every fourth row without blending, since averaging palette indices
// would give unrelated colours. 320x200 becomes 80x50, and its pixel (3, 2) comes from (12, 8).
// Sides shorter than 4 still give 1.
IndexedImage thumbnail(const IndexedImage& image) {
  IndexedImage small;
  small.width = uint16_t(std::max(1, image.width / 4));
  small.height = uint16_t(std::max(1, image.height / 4));
  small.palette = image.palette;
  small.pixels.resize(size_t(small.width) * small.height);
  for (int y = 0; y < small.height; ++y)
    for (int x = 0; x < small.width; ++x)
      small.pixels[size_t(y) * small.width + size_t(x)] = image.at(std::min(x * 4, image.width - 1), std::min(y * 4, image.height - 1));
  return small;
}

}  // namespace

// Alternates between the longest run at `i` and a literal stretch. The bytes A A A B C C become
// 254 A, 0 B, 255 C. Both forms stop at 128 bytes, and longer stretches continue in the next turn
// of the loop.
Bytes byterun1_row(const uint8_t* row, size_t count) {
  Bytes out;
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of two or more.
    size_t literal = 1;
    // Looks one byte ahead so that a literal ends just before a pair of equal bytes, leaving the
    // pair to the run branch.
    while (i + literal < count && literal < 128 && !(i + literal + 1 < count && row[i + literal] == row[i + literal + 1]))
      ++literal;
    out.push_back(uint8_t(literal - 1));
    out.insert(out.end(), row + i, row + i + literal);
    i += literal;
  }
  return out;
}

Bytes write_iff(const IndexedImage& image, const IffOptions& options) {
  if (image.width == 0 || image.height == 0 || (!options.pbm && (options.planes < 1 || options.planes > 24)) ||
      options.cmap_colours < 0 || options.cmap_colours > 256)
    return {};
  Bytes form;
  put_text(form, "FORM");
  // Placeholder for the form size at offset 4, set at the end.
  put_be32(form, 0);
  put_text(form, options.pbm ? "PBM " : "ILBM");

  Bytes bmhd;
  put_be16(bmhd, image.width);
  put_be16(bmhd, image.height);
  put_be16(bmhd, 0);
  put_be16(bmhd, 0);
  bmhd.push_back(uint8_t(options.pbm ? 8 : options.planes));
  // PBM rows carry no mask plane, so the header must not announce one even if `mask` is set.
  bmhd.push_back(options.mask && !options.pbm ? 1 : 0);
  bmhd.push_back(options.compress ? 1 : 0);
  bmhd.push_back(0);
  put_be16(bmhd, options.transparent);
  bmhd.push_back(options.x_aspect);
  bmhd.push_back(options.y_aspect);
  put_be16(bmhd, options.page_width ? options.page_width : image.width);
  put_be16(bmhd, options.page_height ? options.page_height : image.height);
  put_chunk(form, "BMHD", bmhd);

  if (options.cmap_colours > 0) {
    Bytes cmap;
    for (int i = 0; i < options.cmap_colours; ++i) {
      const Rgb8 c = image.palette[size_t(i)];
      cmap.insert(cmap.end(), {c.red, c.green, c.blue});
    }
    put_chunk(form, "CMAP", cmap);
  }
  if (options.grab) {
    Bytes grab;
    put_be16(grab, options.grab->first);
    put_be16(grab, options.grab->second);
    put_chunk(form, "GRAB", grab);
  }
  for (const IffCycleRange& range : options.cycles) {
    Bytes crng;
    put_be16(crng, 0);
    put_be16(crng, range.rate);
    put_be16(crng, range.flags);
    crng.insert(crng.end(), {range.low, range.high});
    put_chunk(form, "CRNG", crng);
  }
  if (options.dpan) {
    Bytes dpan;
    put_be16(dpan, 4);  // version
    put_be16(dpan, 1);  // frames
    put_be32(dpan, 0);  // flags
    put_chunk(form, "DPAN", dpan);
  }
  if (options.tiny) {
    const IndexedImage small = thumbnail(image);
    Bytes tiny;
    put_be16(tiny, small.width);
    put_be16(tiny, small.height);
    // The thumbnail keeps the picture's layout, plane count and compression but drops the mask
    // plane.
    IffOptions rows = options;
    rows.mask = false;
    const Bytes body = body_rows(small, rows);
    tiny.insert(tiny.end(), body.begin(), body.end());
    put_chunk(form, "TINY", tiny);
  }
  for (const IffChunk& chunk : options.extra) put_chunk(form, chunk.id, chunk.data);
  put_chunk(form, "BODY", body_rows(image, options));
  // The form size leaves out the 8 bytes of the FORM id and the size field itself, but counts the
  // type id and the chunks with their padding.
  set_be32(form, 4, uint32_t(form.size() - 8));
  return form;
}

}  // namespace media
