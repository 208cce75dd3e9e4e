// Running a program headless for behaviour tests: a fresh drive C:, the harness variables,
// an input script; then the exit status, what went to stdout/stderr, shots, text dumps and
// the trace. Programs are taken from VPC_BIN (the build's bin folder).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pc::testing {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct RunOptions {
  std::string program;                        // a program in the bin folder
  std::vector<std::string> args;              // host arguments (become the DOS command tail)
  std::map<std::string, std::string> env;     // VPC_MACHINE, VPC_MEMORY, ... ("" sets it empty)
  std::string script;                         // script text; empty = no script
  std::vector<std::pair<std::string, std::string>> files;  // name -> bytes, put on drive C:
  std::vector<std::string> copy_files;        // host files copied onto drive C: (same name)
  std::string drive_c;                        // use this directory instead of a fresh one
  bool trace = true;
  int timeout_seconds = 120;                  // host seconds before the run is killed
};

struct RunResult {
  int status = -1;       // host exit status; -1 when killed (timeout) or not started
  std::string out;       // host stdout
  std::string err;       // host stderr
  std::string dir;       // the run's folder (drive C: unless drive_c was given)
  std::string shots;     // where shot/text files went
  std::string trace;     // the whole trace

  std::string file(const std::string& name) const;       // a file of drive C:
  std::string text(const std::string& name) const;       // a text dump
  std::vector<std::string> text_lines(const std::string& name) const;
  bool shot(const std::string& name, Image& image) const;  // a PNG shot
  std::vector<std::string> trace_lines(const std::string& containing) const;

  std::shared_ptr<void> cleanup;  // removes the folder when the last copy goes
};

RunResult run_headless(const RunOptions& options);

std::string bin_dir();      // VPC_BIN
std::string issue_dir();    // VPC_ISSUE (the sample issue of the build)
std::string source_dir();   // VPC_SOURCE
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);
bool read_png(const std::string& path, Image& image);

}  // namespace pc::testing
