// Builds self-displaying picture files: an indexed image, a depth and a compression in, the
// bytes of a picture file (MZ header, viewer image, coded lines) out.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "selfpic/picture_layout.h"

namespace picture_builder {

struct IndexedImage {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;                 // colour numbers, row by row, top row first
  std::array<vun::Rgb8, 256> palette = {};
  uint8_t at(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }
};

enum class Compression : uint8_t { rle, raw };

// The run-length code of one line: runs of 1-63, single bytes C0h-FFh as runs of one, no
// run past the line's end, never the byte C0h.
std::vector<uint8_t> encode_rle_line(const uint8_t* line, size_t count);

// The stored lines of one picture line for a depth (1, 2, 3, 4 or 8), uncoded: depth 1 and 8
// one line, depths 2-4 one plane line per bit plane, plane 0 first.
std::vector<std::vector<uint8_t>> stored_lines(const IndexedImage& image, int y, int depth);

// The whole picture file. False with a message when the image does not fit the depth or
// the file format.
bool build_picture_file(const IndexedImage& image, int depth, Compression compression,
                        std::vector<uint8_t>& file, std::string& error);

// An 8-bit (or smaller) palette PNG through libpng, from a file or from an open seekable
// stream (`path` only names it in the messages).
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error);
bool read_indexed_png(std::FILE* in, const std::string& path, IndexedImage& image, std::string& error);

}  // namespace picture_builder
