// For the run-time's tests and fuzz target: a machine in this process with BIOS, video (for
// the console; the fuzz target has none) and DOS, a fresh drive C:, and a program started on
// it whose run-time is set up with `image`.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/machine.h"
#include "platform/runtime/crt/image.h"
#include "platform/video/video.h"

namespace crt::testing {

// A program of the run-time start-up, of the sizes of a small tool.
inline constexpr uint8_t kTestData[] = "initialised data";
inline constexpr Image kTestImage{
    .code_bytes = 0x3000,
    .data_bytes = 0x200,
    .bss_bytes = 0x100,
    .heap_bytes = 0x2000,
    .stack_bytes = 0x800,
    .initial_data = kTestData,
    .initial_data_bytes = sizeof kTestData,
};

struct TestMachine {
  std::string dir;
  std::unique_ptr<pc::Machine> m;

  explicit TestMachine(const Image& image = kTestImage, uint16_t memory_kb = 640, bool video = true) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "vpc-crt-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    pc::Profile profile;
    profile.memory_kb = memory_kb;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir.c_str());
    std::snprintf(profile.trace, sizeof profile.trace, "%s/trace.txt", dir.c_str());
    m = pc::Machine::boot(profile);
    m->on_end = [d = dir] {
      std::error_code ec;
      fs::remove_all(d, ec);
    };
    pc::install_bios(*m);
    if (video) pc::install_video(*m);
    pc::install_dos(*m);
    std::string error;
    if (!pc::start_dos_process(*m, "CRTTEST", " one two", error)) std::abort();
    if (image.start_up == StartUp::runtime)
      start_up(image);
    else
      start_image(image);
  }
  ~TestMachine() {
    m.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  void put_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string file(const std::string& name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string trace() const {
    std::fflush(nullptr);
    return file("trace.txt");
  }
};

}  // namespace crt::testing
