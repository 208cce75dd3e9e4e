// Writes the menus' sample issue files into the folder named on the command line.
#include "issue_menu.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/runtime/graphics.h"

namespace {

// A failed open also ends in the error branch: it sets the stream's fail state, and the write that
// follows then does nothing.
bool write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs and picture bytes as they were built on systems that
  // translate line ends.
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "issue_menu: cannot write %s\n", (dir / name).c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: issue_menu FOLDER\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  // With an error code this call doesn't throw; if the folder can't be made, the writes below fail
  // and report it.
  std::filesystem::create_directories(dir, ec);
  namespace gr = pc::graphics;
  bool ok = write(dir, gr::driver_file_name(gr::kDriverCga), gr::encode_driver_file(gr::standard_driver(gr::kDriverCga)));
  // &= still calls write() after a failure, where && would skip it, so the remaining files are
  // attempted and each failure gets its message.
  ok &= write(dir, gr::driver_file_name(gr::kDriverEga), gr::encode_driver_file(gr::standard_driver(gr::kDriverEga)));
  ok &= write(dir, "46.exe", issue_menu::title_screen_dump());
  ok &= write(dir, "47.exe", issue_menu::background_screen_dump());
  ok &= write(dir, "40.exe", issue_menu::menu_picture_pcx());
  for (const issue_menu::Article& a : issue_menu::articles()) ok &= write(dir, a.file, a.bytes);
  return ok ? 0 : 1;
}
