// native_stub PROGRAM FILE: writes a DOS program file (a .COM image when FILE ends in .COM,
// an MZ .EXE image otherwise) whose native tag runs the host program PROGRAM.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/native_tag.h"
#include "platform/dos/paths.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: native_stub PROGRAM FILE\n");
    return 2;
  }
  std::string program = argv[1];
  if (!pc::dos::valid_native_name(program)) {
    std::fprintf(stderr, "native_stub: '%s' is not a program name (1-32 letters, digits, '_', '-', '.')\n",
                 argv[1]);
    return 2;
  }
  std::string file = argv[2];
  bool com = file.size() >= 4 && pc::dos::upper(file.substr(file.size() - 4)) == ".COM";
  std::vector<uint8_t> bytes = com ? pc::dos::make_native_com(program) : pc::dos::make_native_exe(program);
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "native_stub: cannot write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
