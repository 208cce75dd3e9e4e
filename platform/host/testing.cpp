/*
 * Runs one built program in a child process and collects what it leaves behind. run_headless lays
 * out a fresh folder for drive C:, shots, script, trace and captured output, forks, polls the
 * child until it ends or the deadline passes, then reads the output files into the result. Drive
 * files and shots are not loaded then: the RunResult accessors read them from disk at each call,
 * so a copy of the result must stay alive while they are used.
 */
#include "platform/host/testing.h"

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace pc::testing {

namespace fs = std::filesystem;

namespace {

// A variable set to the empty string counts as unset and gives the fallback too.
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "vpc-run-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

}  // namespace

std::string bin_dir() { return env_or("VPC_BIN", VPC_BUILD_BIN); }
std::string issue_dir() { return env_or("VPC_ISSUE", VPC_BUILD_ISSUE); }
std::string source_dir() { return env_or("VPC_SOURCE", VPC_SOURCE_ROOT); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

bool read_png(const std::string& path, Image& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Asks libpng to convert to 8-bit RGB, so palette and RGB shots come out alike. It must precede
  // PNG_IMAGE_SIZE, which works from the format.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(size_t(png.width) * png.height);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  return true;
}

std::string RunResult::file(const std::string& name) const { return read_file(dir + "/" + name); }
std::string RunResult::text(const std::string& name) const { return read_file(shots + "/" + name); }

std::vector<std::string> RunResult::text_lines(const std::string& name) const {
  std::vector<std::string> lines;
  std::istringstream in(text(name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool RunResult::shot(const std::string& name, Image& image) const { return read_png(shots + "/" + name, image); }

std::vector<std::string> RunResult::trace_lines(const std::string& containing) const {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.find(containing) != std::string::npos) lines.push_back(line);
  return lines;
}

RunResult run_headless(const RunOptions& options) {
  RunResult result;
  std::string root = make_temp_dir();
  if (root.empty()) return result;
  bool keep = std::getenv("VPC_KEEP_RUNS") != nullptr;
  // The pointer is null, but the deleter still runs when the last copy goes. It is set before the
  // fork, so a failed start is tidied up too. Only `root` is removed: a drive_c given by the
  // caller stays.
  result.cleanup = std::shared_ptr<void>(nullptr, [root, keep](void*) {
    std::error_code ec;
    if (!keep) fs::remove_all(root, ec);
  });
  result.dir = options.drive_c.empty() ? root + "/c" : options.drive_c;
  result.shots = root + "/shots";
  fs::create_directories(result.dir);
  fs::create_directories(result.shots);
  for (const auto& [name, bytes] : options.files) write_file(result.dir + "/" + name, bytes);
  for (const std::string& path : options.copy_files) {
    std::error_code ec;
    fs::copy_file(path, result.dir + "/" + fs::path(path).filename().string(), fs::copy_options::overwrite_existing, ec);
  }
  std::string script_path = root + "/script.txt";
  if (!options.script.empty()) write_file(script_path, options.script);
  std::string trace_path = root + "/trace.txt";
  std::string out_path = root + "/stdout.txt";
  std::string err_path = root + "/stderr.txt";
  std::string program = bin_dir() + "/" + options.program;

  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    // A process group of its own lets the timeout's kill(-pid) reach the processes the program
    // starts as well.
    setpgid(0, 0);
    // Settings inherited from the tester's shell must not change the run.
    for (const char* name : {"VPC_MACHINE", "VPC_MEMORY", "VPC_MOUSE", "VPC_COMSPEC", "VPC_JOIN", "VPC_SCRIPT",
                             "VPC_TRACE", "DISPLAY", "WAYLAND_DISPLAY"})
      unsetenv(name);
    setenv("VPC_DISPLAY", "none", 1);
    setenv("VPC_DRIVE_C", result.dir.c_str(), 1);
    setenv("VPC_SHOTS", result.shots.c_str(), 1);
    if (options.trace) setenv("VPC_TRACE", trace_path.c_str(), 1);
    if (!options.script.empty()) setenv("VPC_SCRIPT", script_path.c_str(), 1);
    // Applied last, so a test can override the harness's own values, VPC_DISPLAY included.
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(result.dir.c_str()) != 0) _exit(126);
    FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    if (!out || !err) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process; the test sees status 127, or 126 when the setup above failed.
    _exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    // WNOHANG returns at once while the child runs, which leaves room to check the deadline
    // between the short sleeps.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // An exit with code 3 gives 3; death by a signal gives -1, the same as a timeout.
  result.status = status == -1 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  result.trace = read_file(trace_path);
  return result;
}

}  // namespace pc::testing
