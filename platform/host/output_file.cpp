/*
 * Opens output files one path component at a time, each relative to a folder already held open, so
 * a folder swapped for a link midway cannot redirect the rest of the walk. The whole name is
 * checked before any folder is made. A failure comes back as a code with a message, which a caller
 * may hand to output_file_failed to end the run.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/host/output.h"

namespace pc {

// Walks the name's folders from the shots folder down, each opened without following a
// symbolic link (and made when missing), so that no link can lead the file elsewhere.
int open_output_file(const Machine& m, const std::string& name, std::string& error) {
  const std::string shots = m.profile().shots;
  std::vector<std::string> parts;
  std::stringstream in(name);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  auto fail = [&](int result, const std::string& what) {
    error = "cannot write " + shots + "/" + name + ": " + what;
    return result;
  };
  for (const std::string& part : parts)
    if (part.empty() || part == "." || part == "..") return fail(kOutputRefused, "not a name inside the shots folder");
  if (parts.empty()) return fail(kOutputRefused, "no name");
  // The shots folder must exist already and may itself be a link; the ban on links starts beneath
  // it.
  int dir = open(shots.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fail(kOutputFailed, std::strerror(errno));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const char* part = parts[i].c_str();
    // EEXIST also covers a plain file or a link of that name; the openat below tells them apart.
    if (mkdirat(dir, part, 0755) != 0 && errno != EEXIST) {
      int e = errno;
      close(dir);
      return fail(kOutputFailed, std::strerror(e));
    }
    int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved first, because close may change errno.
    int e = errno;
    close(dir);
    if (next < 0 && (e == ELOOP || e == ENOTDIR)) return fail(kOutputRefused, "a folder of the name is a link or no folder");
    if (next < 0) return fail(kOutputFailed, std::strerror(e));
    dir = next;
  }
  int fd = openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  int e = errno;
  close(dir);
  if (fd < 0 && e == ELOOP) return fail(kOutputRefused, "the name is a symbolic link");
  if (fd < 0) return fail(kOutputFailed, std::strerror(e));
  return fd;
}

bool output_file_failed(Machine& m, std::string& error) {
  m.output_failed(error);
  error.clear();  // reported: the machine is ending
  return false;
}

}  // namespace pc
