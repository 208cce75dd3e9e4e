// Host access beneath drive C:. A DOS name's components are resolved from a descriptor of the
// drive's root one at a time (openat with O_NOFOLLOW), and every use of the entry found (open,
// create, delete, rename, stat, listing) is one call on the descriptor of its directory with
// its name there, never a host path looked up again. A symbolic link met on the way is
// followed by hand while it stays inside the drive; one that leads out fails with error 5, and
// one swapped in after the lookup makes the use fail: nothing outside drive C: is reached.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/paths.h"
#include "platform/machine/machine.h"

namespace pc::dos {

// An owned host descriptor.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;
  ~HostFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// An entry of drive C:: the directory that holds it (held open) and its host name there.
struct DriveEntry {
  HostFd dir;
  std::string name;     // the host name; a new entry's is its DOS name
  bool exists = false;
  struct stat st {};    // of an existing entry (after the links that led to it)
};

// A directory of drive C: held open, with the directories above it up to the root (a link
// in it may lead up).
class DriveDir {
 public:
  // Opens the directory that `components` (from split_dos_path) name; none is the root.
  // 0, 3 (a component is missing or no directory) or 5 (a link on the way leads out).
  uint16_t open(Machine& m, const std::vector<std::string>& components);
  int fd() const { return dirs_.empty() ? -1 : dirs_.back().get(); }
  // The entry `host_name` of this directory, links followed inside drive C:: 0 with its
  // stat, 2 when it is not there (any more), 5 when it leads out.
  uint16_t look_up(const std::string& host_name, struct stat& st) const;

 private:
  friend uint16_t find_entry(Machine&, const std::vector<std::string>&, bool, DriveEntry&);
  std::vector<HostFd> dirs_;   // from the root down
  std::string root_real_;      // the root's host path with its links resolved
  std::string root_given_;     // as the profile gives it
};

// Resolves components (from split_dos_path): all but the last must be directories (else 3),
// the last must exist unless `may_be_new` (else 2); 5 when a link on the way leads out (or
// nowhere). No components (the root) is 5.
uint16_t find_entry(Machine& m, const std::vector<std::string>& components, bool may_be_new, DriveEntry& entry);

// The uses of an entry, each one call on its directory that follows no link (-1 / false
// with errno when it fails).
// open: O_NOFOLLOW and O_NONBLOCK are added (a FIFO swapped in does not block; the blocking
// mode is restored); with O_CREAT | O_EXCL it creates a new file or fails.
int open_entry(const DriveEntry& entry, int flags, mode_t mode = 0666);
bool stat_entry(const DriveEntry& entry, struct stat& st);
bool unlink_entry(const DriveEntry& entry);
// Never over an entry that exists (EEXIST), even one that appeared after the lookup.
bool rename_entry(const DriveEntry& from, const DriveEntry& to);

// The host entries of an open host directory that DOS can see (see list_host_directory).
std::vector<HostEntry> list_host_directory(int dir_fd);

}  // namespace pc::dos
