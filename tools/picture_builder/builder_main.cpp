// picture_builder IN.png OUT.exe [depth] [raw]: makes a self-displaying picture file from a
// palette PNG. depth is 1, 2, 3, 4 or 8 (default 8); "raw" stores the lines uncoded.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/picture_builder/picture_builder.h"

// Ends with 2 for a wrong command line, 1 when reading, building or writing fails, and 0 on
// success.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: picture_builder IN.png OUT.exe [depth 1|2|3|4|8] [raw]\n");
    return 2;
  }
  int depth = 8;
  picture_builder::Compression compression = picture_builder::Compression::rle;
  // Depth and "raw" may come in either order; if a depth is given twice, the later one counts. The
  // length test turns away "16", and also an empty argument, whose zero byte strchr would find.
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "raw") == 0) {
      compression = picture_builder::Compression::raw;
    } else if (std::strlen(argv[i]) == 1 && std::strchr("12348", argv[i][0])) {
      depth = argv[i][0] - '0';
    } else {
      std::fprintf(stderr, "picture_builder: unknown argument '%s'\n", argv[i]);
      return 2;
    }
  }
  picture_builder::IndexedImage image;
  std::string error;
  std::vector<uint8_t> file;
  // The output is opened only after both steps succeed, so bad input leaves an existing file
  // untouched.
  if (!picture_builder::read_indexed_png(argv[1], image, error) ||
      !picture_builder::build_picture_file(image, depth, compression, file, error)) {
    std::fprintf(stderr, "picture_builder: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "picture_builder: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
