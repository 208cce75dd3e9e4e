// Hostile runs: unreadable program files, scripts that are devices, FIFOs or huge, shots
// aimed through symbolic links, a bad machine record for a joining process, a flood of keys
// and a killed first program. Each ends cleanly with its message (or, for the kill, leaves
// no process behind).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/dos/native_tag.h"
#include "platform/host/testing.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using testing::RunOptions;
using testing::RunResult;

// The process ids whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  // Each numeric folder of /proc is a process, and its stat line gives state and parent. Zombies
  // are left out, since they have ended already and merely wait to be reaped.
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold blanks or a ')', so parsing
    // starts after the last one: "42 (a) b) S 7 ..." gives state S and parent 7. A process that
    // ended meanwhile gives an empty line and is skipped.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') out.push_back(pid_t(std::stol(name)));
  }
  return out;
}

// Signal 0 delivers nothing and just tests for the process. A zombie still counts as alive until
// its parent has reaped it.
bool alive(pid_t pid) { return kill(pid, 0) == 0; }

template <class Condition>
bool within_seconds(double seconds, Condition done) {
  // Polls every 20 ms up to the deadline, then asks once more, so a condition that came true
  // during the last sleep still counts.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The first program (the probe in parent mode) runs its child on the same machine, one that
// keeps the host busy; killing the first one's host process, as a harness does at a
// time-out, takes the child with it.
void kill_the_first_program(const std::string& dir) {
  std::vector<uint8_t> com = dos::make_native_com("host_probe");
  testing::write_file(dir + "/CHILD.COM", std::string(com.begin(), com.end()));
  std::string program = testing::bin_dir() + "/host_probe";
  pid_t first = fork();
  // ASSERT_GE leaves the function with a bare return on failure, which is why this helper returns
  // void.
  ASSERT_GE(first, 0);
  // In the forked copy: the settings go into the environment because execl passes it on unchanged
  // to the new program.
  if (first == 0) {
    setenv("PROBE_MODE", "parent", 1);
    setenv("CHILD_MODE", "busy", 1);
    setenv("VPC_DISPLAY", "none", 1);
    setenv("VPC_DRIVE_C", dir.c_str(), 1);
    setenv("VPC_SCRIPT", (dir + "/script.txt").c_str(), 1);
    unsetenv("VPC_TRACE");
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), nullptr);
    // Reached when execl failed. _exit skips the exit handlers and stream buffers copied from the
    // test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  pid_t child = 0;
  EXPECT_TRUE(within_seconds(10, [&] {
    auto kids = children_of(first);
    if (!kids.empty()) child = kids[0];
    return child != 0;
  }));
  // SIGKILL cannot be caught, so the first program gets no chance to stop its child itself.
  kill(first, SIGKILL);
  int status = 0;
  // Reaps the first program, so that it does not stay behind as a zombie of the test.
  waitpid(first, &status, 0);
  if (child) {
    EXPECT_TRUE(within_seconds(5, [&] { return !alive(child); })) << "the child " << child << " lives on";
  }
  // Reached with a living child after the expectation above has failed; a busy process must not
  // outlast the test.
  if (child && alive(child)) kill(child, SIGKILL);
}

// One run: `set_up` changes the default options and prepares files in the scratch folder, then the
// exit status must match exactly and `says` must occur somewhere in standard error. `check`, when
// given, looks at the scratch folder before it is removed.
struct Hostile {
  const char* what;
  std::function<void(RunOptions&, const std::string& scratch)> set_up;
  int status;
  const char* says;  // on standard error
  std::function<void(const std::string& scratch)> check;
};

TEST(HostileRuns, EachEndsCleanlyWithItsMessage) {
  const Hostile cases[] = {
      {"a picture file that cannot be read",
       [](RunOptions& o, const std::string&) {
         o.program = "vun";
         o.args = {"/proc/self/mem"};
       },
       125, "vun: cannot open '/proc/self/mem': not a readable file (Input/output error)", nullptr},
      {"the script is a device",
       [](RunOptions& o, const std::string&) { o.env["VPC_SCRIPT"] = "/dev/zero"; },
       125, "the script /dev/zero is not a regular file", nullptr},
      {"the script is a FIFO",
       [](RunOptions& o, const std::string& scratch) {
         // Nobody opens this FIFO for writing, so a reader that opened it in the ordinary blocking
         // way would wait until the time-out.
         mkfifo((scratch + "/fifo").c_str(), 0600);
         o.env["VPC_SCRIPT"] = scratch + "/fifo";
       },
       125, "fifo is not a regular file", nullptr},
      {"the script is too large",
       [](RunOptions& o, const std::string& scratch) {
         std::string path = scratch + "/huge.txt";
         int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
         // Sets the length without writing data: 5 << 20 is 5242880 bytes, above the limit of
         // 4194304.
         EXPECT_EQ(ftruncate(fd, 5 << 20), 0);
         close(fd);
         o.env["VPC_SCRIPT"] = path;
       },
       125, "huge.txt is larger than 4194304 bytes", nullptr},
      {"shots aimed through symbolic links",
       [](RunOptions& o, const std::string& scratch) {
         fs::create_directories(scratch + "/outside");
         fs::create_directories(scratch + "/shots");
         testing::write_file(scratch + "/outside/victim.png", "keep");
         fs::create_directory_symlink(scratch + "/outside", scratch + "/shots/link");
         fs::create_symlink(scratch + "/outside/victim.png", scratch + "/shots/file.png");
         o.env["VPC_SHOTS"] = scratch + "/shots";
         // Two names pass through a linked folder while the program runs, one is a link itself,
         // and the end line tries the linked folder again as the machine ends.
         o.script = "0.2 shot link/x.png\n0.2 text link/y.txt\n0.2 shot file.png\nend text link/z.txt\n";
       },
       124, "a folder of the name is a link or no folder",
       [](const std::string& scratch) {
         // Following file.png would have truncated the victim; following the folder link would
         // have added x.png, y.txt or z.txt beside it.
         EXPECT_EQ(testing::read_file(scratch + "/outside/victim.png"), "keep");
         int files = 0;
         for (const auto& e : fs::directory_iterator(scratch + "/outside")) files += e.is_regular_file();
         EXPECT_EQ(files, 1);
       }},
      {"a joining process finds a record too small for a machine",
       [](RunOptions& o, const std::string& scratch) {
         std::string path = scratch + "/small";
         testing::write_file(path, std::string(100, 'x'));
         // Opened without O_CLOEXEC, so the number put into VPC_JOIN still names this file after
         // the exec.
         int fd = open(path.c_str(), O_RDWR);  // inherited by the program
         o.env["VPC_JOIN"] = std::to_string(fd);
       },
       125, "the machine to join is not a machine's memory", nullptr},
      {"more keys than the keyboard holds",
       [](RunOptions& o, const std::string&) {
         // Every line has the same time, so the keys fall due together and are pressed in one go,
         // with no pause for the program to take them out of the buffer.
         for (int i = 0; i < 800; ++i) o.script += "0.2 key a\n";
       },
       0, "the keyboard's buffer is full: key 'a' is lost", nullptr},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    // The process id keeps test runs going on side by side out of each other's folders.
    std::string scratch = (fs::temp_directory_path() / ("vpc-hostile-" + std::to_string(getpid()))).string();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    RunOptions o;
    o.program = "host_probe";
    o.env["PROBE_MODE"] = "idle";
    o.timeout_seconds = 20;
    // Called after the defaults are set, so a case may replace them, as the first one does with
    // the program.
    c.set_up(o, scratch);
    RunResult r = testing::run_headless(o);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.check) c.check(scratch);
    fs::remove_all(scratch);
  }
  SCOPED_TRACE("the first program is killed");
  std::string scratch = (fs::temp_directory_path() / ("vpc-hostile-kill-" + std::to_string(getpid()))).string();
  fs::create_directories(scratch);
  // The file must exist although it is empty: a script that cannot be read would end the first
  // program with status 125 before it started its child.
  testing::write_file(scratch + "/script.txt", "");
  kill_the_first_program(scratch);
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace pc
