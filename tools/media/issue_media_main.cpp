// issue_media DIR: writes the viewer's and the player's sample pictures, animation and script.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/media/sample_media.h"

// Generates the sample files in memory first, then writes them into the given folder, so a failed
// generation ends the program before it creates the folder. The exit status is 2 for wrong usage
// and 1 for a failure.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: issue_media DIR\n");
    return 2;
  }
  std::vector<media::SampleFile> files;
  std::string error;
  if (!media::sample_files(files, error)) {
    std::fprintf(stderr, "issue_media: %s\n", error.c_str());
    return 1;
  }
  // `ec` keeps a failure from throwing; a folder that could not be made shows up below as a file
  // that cannot be written.
  std::error_code ec;
  std::filesystem::create_directories(argv[1], ec);
  for (const media::SampleFile& file : files) {
    const std::filesystem::path path = std::filesystem::path(argv[1]) / file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "issue_media: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
