// For the viewer's tests: a machine in this process with BIOS, video, mouse and DOS, a
// fresh drive C:, and vumex's image placed as DOS would start it, with its start-up's
// memory set-up done (or not). `run_to_exit` runs a body that ends the program in a child
// process and gives back its status, its standard output and its trace.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <vector>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse.h"
#include "platform/video/video.h"
#include "viewer/image.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/start_up.h"

namespace vumex::testing {

struct MachineOptions {
  pc::DisplayCard card = pc::DisplayCard::vga;
  const char* machine = nullptr;     // a VPC_MACHINE name instead of `card`
  uint16_t memory_kb = 640;
  int cpu = -1;                      // a pc::CpuClass, else the card's usual one
  std::string tail;                  // the DOS command tail
  int64_t disk_free = -1;
  bool set_up = true;                // run the start-up's memory set-up
  std::string dir;                   // drive C: (a fresh folder when empty)
};

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string fresh_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vpc-viewer-XXXXXX").string();
  return mkdtemp(pattern.data());
}

struct ViewerPc {
  std::string dir;
  bool own_dir = false;
  std::unique_ptr<pc::Machine> m;
  uint16_t tail = 0;  // the command tail on the stack, after the set-up

  explicit ViewerPc(const MachineOptions& o = {}) {
    dir = o.dir.empty() ? fresh_dir() : o.dir;
    own_dir = o.dir.empty();
    pc::Profile profile;
    profile.window = false;
    profile.card = o.card;
    if (o.machine) {
      setenv("VPC_MACHINE", o.machine, 1);
      std::string error;
      EXPECT_TRUE(pc::profile_from_environment(profile, error)) << error;
      unsetenv("VPC_MACHINE");
      profile.window = false;
    } else {
      std::snprintf(profile.machine, sizeof profile.machine, "%s", pc::card_name(o.card));
      profile.cpu = pc::default_cpu(o.card);
    }
    if (o.cpu >= 0) profile.cpu = pc::CpuClass(o.cpu);
    profile.memory_kb = o.memory_kb;
    profile.disk_free_bytes = o.disk_free;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir.c_str());
    std::snprintf(profile.trace, sizeof profile.trace, "%s/trace.txt", dir.c_str());
    if (const char* bin = std::getenv("VPC_BIN")) std::snprintf(profile.bin_dir, sizeof profile.bin_dir, "%s", bin);
    m = pc::Machine::boot(profile);
    if (own_dir) {
      m->on_end = [d = dir] {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
      };
    }
    pc::install_bios(*m);
    pc::install_video(*m);
    pc::install_mouse(*m);
    pc::install_dos(*m);
    std::string error;
    EXPECT_TRUE(pc::start_dos_process(*m, "VUMEX", o.tail, error, kLayout.block_paragraphs)) << error;
    crt::start_image(kImage);
    if (o.set_up) tail = set_up_memory();
  }
  ~ViewerPc() {
    m.reset();
    if (own_dir) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  ViewerPc(const ViewerPc&) = delete;
  ViewerPc& operator=(const ViewerPc&) = delete;

  void put_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string file(const std::string& name) const { return read_text_file(dir + "/" + name); }
  std::string trace() const {
    std::fflush(nullptr);
    return file("trace.txt");
  }
  uint16_t psp() const { return pc::current_psp(*m); }
};

// Sits in front of the display adapter's ports and notes every write with the state of the
// interrupt flag, and every access (reads too) with its virtual time.
class PortSpy : public pc::PortDevice {
 public:
  struct Write {
    uint16_t port;
    uint8_t value;
    bool interrupts;
    friend bool operator==(const Write& a, const Write& b) { return a.port == b.port && a.value == b.value; }
  };
  struct Access {
    uint16_t port;
    uint8_t value;
    bool read;
    bool interrupts;
    double seconds;
  };

  PortSpy(pc::Machine& m, uint16_t first, uint16_t last) : m_(m), first_(first) {
    for (uint32_t p = first; p <= last; ++p) inner_.push_back(m.bus().device_at(uint16_t(p)));
    m.bus().attach(first, last, this);
  }
  uint8_t in8(uint16_t port) override {
    pc::PortDevice* d = inner_[port - first_];
    const uint8_t value = d ? d->in8(port) : 0xFF;
    accesses.push_back({port, value, true, m_.interrupts_enabled(), m_.now_seconds()});
    return value;
  }
  void out8(uint16_t port, uint8_t value) override {
    writes.push_back({port, value, m_.interrupts_enabled()});
    accesses.push_back({port, value, false, m_.interrupts_enabled(), m_.now_seconds()});
    if (pc::PortDevice* d = inner_[port - first_]) d->out8(port, value);
  }
  // The writes from the last one equal to `w`, or none.
  std::vector<Write> from(const Write& w) const {
    auto at = std::find(writes.rbegin(), writes.rend(), w);
    if (at == writes.rend()) return {};
    return {writes.begin() + (writes.rend() - at - 1), writes.end()};
  }
  size_t count(uint16_t port, bool read = false) const {
    return size_t(std::count_if(accesses.begin(), accesses.end(),
                                [=](const Access& a) { return a.port == port && a.read == read; }));
  }
  void clear() {
    writes.clear();
    accesses.clear();
  }
  std::vector<Write> writes;
  std::vector<Access> accesses;

 private:
  pc::Machine& m_;
  uint16_t first_;
  std::vector<pc::PortDevice*> inner_;
};

inline std::ostream& operator<<(std::ostream& o, const PortSpy::Write& w) {
  return o << std::hex << w.port << ":" << int(w.value) << (w.interrupts ? "" : " cli");
}

// The hardware in the mode of a letter, and the letter current for drawing.
inline void set_mode(uint16_t letter) {
  set_video_mode_by_letter(letter);
  select_mode(letter);
}

// One byte of an EGA/VGA plane, read through the read map.
inline uint8_t plane_byte(uint8_t plane, uint16_t offset) {
  pc::out8(0x3CE, 4);
  pc::out8(0x3CF, plane);
  return pc::peek8(0xA000, offset);
}

// A near copy of a host text (on the near heap), for the routines that take near pointers.
inline uint16_t near_copy(const std::string& text) {
  const uint16_t p = near_alloc_or_die(text.size() + 1);
  std::memcpy(near_bytes(p, uint32_t(text.size() + 1)), text.c_str(), text.size() + 1);
  return p;
}

struct ExitRun {
  std::string out;    // what went to standard output
  std::string trace;
};

// Runs `body` on a fresh ViewerPc in a child process, where it must end the program with
// `status`; standard output and the trace come back.
inline ExitRun run_to_exit(const MachineOptions& options, int status, const std::function<void(ViewerPc&)>& body) {
  const std::string dir = fresh_dir();
  MachineOptions o = options;
  o.dir = dir;
  EXPECT_EXIT(
      {
        const int out = open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        ViewerPc pc(o);
        body(pc);
        std::fflush(nullptr);
        std::_Exit(200);  // the body should have ended the program
      },
      ::testing::ExitedWithCode(status), "");
  ExitRun r{read_text_file(dir + "/stdout.txt"), read_text_file(dir + "/trace.txt")};
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}

}  // namespace vumex::testing
