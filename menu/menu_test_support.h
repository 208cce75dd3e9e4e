// Helpers of the menus' behaviour tests: a headless run on a drive C: that holds the
// sample issue, with files replaced or removed per test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bios/fonts.h"
#include "platform/host/testing.h"

namespace menu::test {

namespace fs = std::filesystem;
using pc::testing::Image;
using pc::testing::RunOptions;
using pc::testing::RunResult;

struct MenuRun {
  std::string program = "menu_ega";
  std::string machine = "vga";
  std::string script;
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> replace;  // name -> bytes put on drive C:
  std::vector<std::string> remove;             // issue files left off drive C:
};

// The sample issue: VPC_ISSUE, or the issue folder beside the bin folder.
inline std::string issue_dir() {
  if (const char* dir = std::getenv("VPC_ISSUE"); dir && *dir) return dir;
  return pc::testing::bin_dir() + "/../issue";
}

inline std::vector<std::string> issue_files() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(issue_dir())) files.push_back(entry.path().string());
  return files;
}

inline std::string issue_file(const std::string& name) { return pc::testing::read_file(issue_dir() + "/" + name); }

inline RunResult run_menu(const MenuRun& run) {
  RunOptions o;
  o.program = run.program;
  o.env = run.env;
  o.env["VPC_MACHINE"] = run.machine;
  o.script = run.script;
  o.timeout_seconds = 60;
  for (const std::string& path : issue_files()) {
    std::string name = fs::path(path).filename().string();
    bool skip = run.replace.count(name) > 0;
    for (const std::string& r : run.remove) skip = skip || r == name;
    if (!skip) o.copy_files.push_back(path);
  }
  for (const auto& [name, bytes] : run.replace) o.files.emplace_back(name, bytes);
  return pc::testing::run_headless(o);
}

// One script line at virtual time `t` (seconds since boot).
inline std::string at(double t, const std::string& action) {
  char line[160];
  std::snprintf(line, sizeof line, "%.6f %s\n", t, action.c_str());
  return line;
}

// A press and release of `button` at x,y, starting at time `t`.
inline std::string click_at(double t, int x, int y, const char* button = "left") {
  char line[160];
  std::snprintf(line, sizeof line, "%.3f mouse %d %d\n+0.02 down %s\n+0.05 up %s\n", t, x, y, button, button);
  return line;
}

// Times (seconds) of the trace lines that contain `text`.
inline std::vector<double> trace_times(const RunResult& r, const std::string& text) {
  std::vector<double> times;
  for (const std::string& line : r.trace_lines(text)) times.push_back(std::stod(line));
  return times;
}

// Trims the blanks at the end of a text-dump line.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// True where the 8x8 font sets a dot of `text` drawn with its top-left corner at x,y.
inline bool font_dot(const std::string& cp437, int x0, int y0, int x, int y) {
  if (y < y0 || y >= y0 + 8 || x < x0 || x >= x0 + int(cp437.size()) * 8) return false;
  uint8_t c = uint8_t(cp437[size_t((x - x0) / 8)]);
  return pc::kFont8x8[c * 8 + (y - y0)] & (0x80 >> ((x - x0) % 8));
}

// A text file as DOS editors write it: CR LF line ends and Ctrl-Z.
inline std::string dos_text(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s + '\x1A';
}

}  // namespace menu::test
