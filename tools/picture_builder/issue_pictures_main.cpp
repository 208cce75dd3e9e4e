// issue_pictures DIR: writes the issue's self-displaying pictures vun1.exe ... vun10.exe.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/picture_builder/issue_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: issue_pictures DIR\n");
    return 2;
  }
  std::error_code ec;
  // This form reports failure through ec instead of throwing, and ec is not looked at: a directory
  // that could not be made shows up at vun1.exe, whose stream fails and ends the run with status
  // 1.
  std::filesystem::create_directories(argv[1], ec);
  for (int n = 1; n <= picture_builder::kIssuePictures; ++n) {
    std::vector<uint8_t> file;
    std::string error;
    if (!picture_builder::build_picture_file(picture_builder::issue_picture(n), 8, picture_builder::Compression::rle,
                                             file, error)) {
      std::fprintf(stderr, "issue_pictures: picture %d: %s\n", n, error.c_str());
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/vun" + std::to_string(n) + ".exe";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // A stream that did not open is already failed and write leaves it so, which lets this one
    // test cover opening as well as writing.
    if (!out) {
      std::fprintf(stderr, "issue_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
