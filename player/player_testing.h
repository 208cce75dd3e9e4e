// For the player's in-process tests: a machine with BIOS, video, mouse and DOS, a fresh
// drive C:, and the player's program image started on it with its data set up, but no
// run_player. Files are put on drive C: and the trace read back.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/host/testing.h"
#include "platform/machine/machine.h"
#include "platform/mouse/mouse.h"
#include "platform/video/video.h"
#include "player/image.h"
#include "player/play_list.h"
#include "player/player_data.h"

namespace play::testing {

struct MachineSetup {
  pc::DisplayCard card = pc::DisplayCard::vga;
  const char* machine = "vga";
  uint16_t memory_kb = 640;
  bool mouse = true;
  bool video = true;  // the fuzz target has none
  bool trace = true;  // benchmarks go without
  uint32_t limit_seconds = 3600;  // benchmarks spend more virtual time on the bus
};

struct PlayerMachine {
  std::string dir;
  std::unique_ptr<pc::Machine> m;

  explicit PlayerMachine(const MachineSetup& setup = {}) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "vpc-play-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    pc::Profile profile;
    profile.card = setup.card;
    std::snprintf(profile.machine, sizeof profile.machine, "%s", setup.machine);
    profile.cpu = pc::default_cpu(setup.card);
    profile.memory_kb = setup.memory_kb;
    profile.mouse = setup.mouse;
    profile.limit_seconds = setup.limit_seconds;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir.c_str());
    if (setup.trace) std::snprintf(profile.trace, sizeof profile.trace, "%s/trace.txt", dir.c_str());
    m = pc::Machine::boot(profile);
    m->on_end = [d = dir] {
      std::error_code ec;
      fs::remove_all(d, ec);
    };
    pc::install_bios(*m);
    if (setup.video) pc::install_video(*m);
    pc::install_mouse(*m);
    pc::install_dos(*m);
    std::string error;
    if (!pc::start_dos_process(*m, "PLAY", "", error, crt::layout(kImage).block_paragraphs)) std::abort();
    crt::start_up(kImage);
    init_player_data();
  }
  ~PlayerMachine() {
    m.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  PlayerMachine(const PlayerMachine&) = delete;
  PlayerMachine& operator=(const PlayerMachine&) = delete;

  void put_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
  }
  void make_dir(const std::string& name) const { std::filesystem::create_directories(dir + "/" + name); }
  std::string trace() const {
    std::fflush(nullptr);
    std::ifstream in(dir + "/trace.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// A command line for read_arguments: the program name, then the words.
struct Words {
  std::vector<std::string> words;
  std::vector<char*> argv;
  explicit Words(std::vector<std::string> w) : words(std::move(w)) {
    words.insert(words.begin(), "PLAY");
    for (std::string& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  int argc() const { return int(argv.size()) - 1; }
};

// A headless run of play with these words and harness variables.
inline pc::testing::RunOptions play_run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  pc::testing::RunOptions o;
  o.program = "play";
  o.args = std::move(args);
  o.env = std::move(env);
  o.env.emplace("VPC_DISPLAY", "none");
  o.timeout_seconds = 60;
  return o;
}

// The items of the play list, head first.
inline std::vector<const ItemRecord*> items() {
  std::vector<const ItemRecord*> out;
  for (uint16_t ref = head_ref(); ref != sentinel_ref(); ref = item_at(ref).next) out.push_back(&item_at(ref));
  return out;
}

}  // namespace play::testing
