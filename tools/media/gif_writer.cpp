/*
 * Checks an indexed picture against its colour table size, then streams it through giflib into a
 * byte vector. The checks come first, so a refused picture never opens an encoder. Once giflib is
 * open, the remaining exits go through one closing step that also settles the error text.
 */
#include "tools/media/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>

namespace media {

namespace {

// giflib calls this for its output; UserData is the `file` vector given to EGifOpen. Returning the
// full count tells giflib that the write succeeded.
int append(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + count);
  return count;
}

// Row order of the four interlace passes.
std::vector<int> row_order(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  // With height 10 the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass whose start lies
  // beyond the height adds nothing.
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

bool write_gif(const IndexedImage& image, const GifOptions& options, Bytes& file, std::string& error) {
  file.clear();
  // Finds the smallest depth that holds the colours: 16 gives 4, while 100 stops at 7 and is
  // refused because 128 differs from it.
  int depth = 1;
  while ((1 << depth) < options.colours) ++depth;
  if ((1 << depth) != options.colours || depth > 8 || image.width == 0 || image.height == 0) {
    error = "colours must be a power of two from 2 to 256";
    return false;
  }
  for (uint8_t p : image.pixels)
    if (p >= options.colours) {
      error = "a pixel lies outside the colour table";
      return false;
    }
  int status = 0;
  GifFileType* gif = EGifOpen(&file, append, &status);
  if (!gif) {
    error = GifErrorString(status);
    return false;
  }
  // Reads gif->Error before EGifCloseFile frees the handle. A failure while closing is reported
  // only if nothing failed earlier, so the first error is kept.
  auto close = [&](bool ok) {
    if (!ok) error = GifErrorString(gif->Error);
    if (EGifCloseFile(gif, &status) == GIF_ERROR && ok) {
      error = GifErrorString(status);
      ok = false;
    }
    return ok;
  };
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(options.colours, nullptr), GifFreeMapObject);
  for (int i = 0; i < options.colours; ++i)
    map->Colors[i] = {image.palette[size_t(i)].red, image.palette[size_t(i)].green, image.palette[size_t(i)].blue};
  EGifSetGifVersion(gif, options.gif89);
  const int screen_width = options.screen_width ? options.screen_width : image.width;
  const int screen_height = options.screen_height ? options.screen_height : image.height;
  if (EGifPutScreenDesc(gif, screen_width, screen_height, depth, 0, options.local_table ? nullptr : map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif, options.left, options.top, image.width, image.height, options.interlaced,
                       options.local_table ? map.get() : nullptr) == GIF_ERROR)
    return close(false);
  // EGifPutLine takes a non-const pointer, so each row goes through this buffer and the image
  // stays untouched.
  std::vector<GifPixelType> line(image.width);
  for (int y : row_order(image.height, options.interlaced)) {
    std::copy_n(&image.pixels[size_t(y) * image.width], image.width, line.begin());
    if (EGifPutLine(gif, line.data(), image.width) == GIF_ERROR) return close(false);
  }
  return close(true);
}

}  // namespace media
