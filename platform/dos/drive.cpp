#include "platform/dos/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/dos/dos_state.h"

namespace pc::dos {

namespace {

constexpr int kMaxLinks = 40;  // links followed for one name, as the host allows

enum class Found { entry, missing, not_directory, outside, failed };

// A walk down drive C:: the directories from the root to where it stands (descriptors it
// borrows or owns), and the links it has followed.
struct Walk {
  std::vector<int> fds;
  std::vector<HostFd> owned;
  const std::string& root_real;
  const std::string& root_given;
  int links = 0;
  int top() const { return fds.back(); }
};

// `path` inside `root` (an absolute host path): what follows the root, without its slash.
bool under(std::string_view path, const std::string& root, std::string_view& rest) {
  if (root.empty()) return false;
  std::string_view r = root;
  while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
  if (r == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path.substr(0, r.size()) != r) return false;
  if (path.size() == r.size()) {
    rest = {};
    return true;
  }
  if (path[r.size()] != '/') return false;
  rest = path.substr(r.size() + 1);
  return true;
}

Found step(Walk& w, const std::string& name, bool want_dir, std::string& leaf, struct stat& st);

// The entry `name` of the top directory is a link: its target, from the root (an absolute
// target that names a place inside the drive) or from the top directory.
Found follow(Walk& w, const std::string& name, bool want_dir, std::string& leaf, struct stat& st) {
  if (++w.links > kMaxLinks) return Found::failed;  // a loop
  char buffer[PATH_MAX];
  ssize_t n = readlinkat(w.top(), name.c_str(), buffer, sizeof buffer);
  if (n <= 0 || size_t(n) >= sizeof buffer) return Found::failed;
  std::string_view target(buffer, size_t(n));
  if (target[0] == '/') {
    std::string_view rest;
    if (!under(target, w.root_real, rest) && !under(target, w.root_given, rest)) return Found::outside;
    w.fds.resize(1);
    target = rest;
  }
  std::vector<std::string> parts;
  while (!target.empty()) {
    size_t slash = target.find('/');
    std::string_view part = target.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  if (parts.empty()) parts.emplace_back(".");
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (Found f = step(w, parts[i], true, leaf, st); f != Found::entry) return f;
  return step(w, parts.back(), want_dir, leaf, st);
}

// Takes one host entry of the top directory: a directory is entered (`want_dir`), anything
// else is left as the leaf (its name in the top directory and its stat).
Found step(Walk& w, const std::string& name, bool want_dir, std::string& leaf, struct stat& st) {
  if (name == "." || name == "..") {  // only in the targets of links
    if (name == "..") {
      if (w.fds.size() == 1) return Found::outside;
      w.fds.pop_back();
    }
    leaf = ".";
    return fstat(w.top(), &st) == 0 ? Found::entry : Found::failed;
  }
  if (fstatat(w.top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Found::missing : errno == ENOTDIR ? Found::not_directory : Found::failed;
  if (S_ISLNK(st.st_mode)) return follow(w, name, want_dir, leaf, st);
  if (!want_dir) {
    leaf = name;
    return Found::entry;
  }
  if (!S_ISDIR(st.st_mode)) return Found::not_directory;
  int fd = openat(w.top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Found::missing : errno == ELOOP || errno == ENOTDIR ? Found::not_directory : Found::failed;
  w.owned.emplace_back(fd);
  w.fds.push_back(fd);
  return Found::entry;
}

// A listing of an open directory from its start (a descriptor of its own, so that the
// held one keeps no reading position), or null.
DIR* open_listing(int dir_fd) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  if (!d) close(fd);
  return d;
}

// The host name that a DOS component stands for in a directory: the first in sorted order
// of the names that DOS sees as this one.
bool match_host_name(int dir_fd, const std::string& component, std::string& host) {
  DIR* d = open_listing(dir_fd);
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() != component.size() || !valid_83(name) || upper(name) != component) continue;
    if (!found || name < host) host = name;
    found = true;
  }
  closedir(d);
  return found;
}

std::string real_path(const char* path) {
  char buffer[PATH_MAX];
  return realpath(path, buffer) ? std::string(buffer) : std::string();
}

uint16_t error_of(Found f) {
  switch (f) {
    case Found::entry: return 0;
    case Found::missing:
    case Found::not_directory: return kErrPathNotFound;
    default: return kErrAccessDenied;
  }
}

}  // namespace

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HostFd::~HostFd() {
  if (fd_ >= 0) close(fd_);
}

uint16_t DriveDir::open(Machine& m, const std::vector<std::string>& components) {
  dirs_.clear();
  root_given_ = m.profile().drive_c;
  root_real_ = real_path(root_given_.c_str());
  HostFd root(::open(root_given_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return kErrPathNotFound;
  Walk w{{root.get()}, {}, root_real_, root_given_};
  std::string host, leaf;
  struct stat st {};
  for (const std::string& component : components) {
    if (!match_host_name(w.top(), component, host)) return kErrPathNotFound;
    if (Found f = step(w, host, true, leaf, st); f != Found::entry) return error_of(f);
  }
  // Keep the walk's directories, each held by a descriptor of our own.
  for (int fd : w.fds) {
    dirs_.emplace_back(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!dirs_.back().valid()) {
      dirs_.clear();
      return kErrAccessDenied;
    }
  }
  return 0;
}

uint16_t DriveDir::look_up(const std::string& host_name, struct stat& st) const {
  if (dirs_.empty()) return kErrFileNotFound;
  Walk w{{}, {}, root_real_, root_given_};
  for (const HostFd& d : dirs_) w.fds.push_back(d.get());
  std::string leaf;
  Found f = step(w, host_name, false, leaf, st);
  return f == Found::entry ? 0 : f == Found::outside ? kErrAccessDenied : kErrFileNotFound;
}

uint16_t find_entry(Machine& m, const std::vector<std::string>& components, bool may_be_new, DriveEntry& entry) {
  entry = DriveEntry{};
  if (components.empty()) return kErrAccessDenied;  // the root directory
  DriveDir dir;
  std::vector<std::string> above(components.begin(), components.end() - 1);
  if (uint16_t e = dir.open(m, above)) return e;
  const std::string& last = components.back();
  std::string host;
  if (!match_host_name(dir.fd(), last, host)) {
    if (!may_be_new) return kErrFileNotFound;
    entry.dir = HostFd(fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0));
    entry.name = last;
    return entry.dir.valid() ? 0 : kErrAccessDenied;
  }
  Walk w{{}, {}, dir.root_real_, dir.root_given_};
  for (const HostFd& d : dir.dirs_) w.fds.push_back(d.get());
  Found f = step(w, host, false, entry.name, entry.st);
  // A link that leads nowhere is no file to open, nor a name to create through.
  if (f == Found::missing) return kErrAccessDenied;
  if (f != Found::entry) return error_of(f);
  entry.dir = HostFd(fcntl(w.top(), F_DUPFD_CLOEXEC, 0));
  entry.exists = true;
  return entry.dir.valid() ? 0 : kErrAccessDenied;
}

int open_entry(const DriveEntry& entry, int flags, mode_t mode) {
  int fd = openat(entry.dir.get(), entry.name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool stat_entry(const DriveEntry& entry, struct stat& st) {
  return fstatat(entry.dir.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool unlink_entry(const DriveEntry& entry) { return unlinkat(entry.dir.get(), entry.name.c_str(), 0) == 0; }

bool rename_entry(const DriveEntry& from, const DriveEntry& to) {
  if (renameat2(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A host file system without the no-replace rename: check, then rename.
  struct stat st {};
  if (fstatat(to.dir.get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str()) == 0;
}

std::vector<HostEntry> list_host_directory(int dir_fd) {
  std::vector<HostEntry> entries;
  DIR* d = open_listing(dir_fd);
  if (!d) return entries;
  while (dirent* e = readdir(d)) {
    std::string_view host = e->d_name;
    if (host == "." || host == ".." || !valid_83(host)) continue;
    entries.push_back({upper(host), std::string(host)});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.dos_name != b.dos_name ? a.dos_name < b.dos_name : a.host_name < b.host_name;
  });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const HostEntry& a, const HostEntry& b) { return a.dos_name == b.dos_name; }),
                entries.end());
  return entries;
}

}  // namespace pc::dos
