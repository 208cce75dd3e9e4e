// Fuzz entry for DOS name mapping. The first byte picks the current directory and the
// call's flags, the rest is the DOS name. A name either fails with a DOS error or splits
// into upper-case 8.3 components, and whatever it maps to lies inside drive C:, symlinks
// that lead out included.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/paths.h"

namespace pc::dos {

namespace {

[[noreturn]] void broken(const char* what, std::string_view name) {
  std::fprintf(stderr, "DOS name mapping broken: %s for '%.*s'\n", what, int(name.size()), name.data());
  std::abort();
}

bool known_error(uint16_t e) { return e == 2 || e == 3 || e == 5 || e == 15; }

}  // namespace

// The drive the mapping is checked against: a file, a folder with a file, a folder of
// mixed case, and symlinks that lead out of the drive and back into it.
void prepare_fuzz_drive(const std::string& drive) {
  mkdir((drive + "/SUB").c_str(), 0755);
  mkdir((drive + "/Mixed").c_str(), 0755);
  std::ofstream(drive + "/FILE.TXT") << "x";
  std::ofstream(drive + "/SUB/INNER.DAT") << "y";
  std::ofstream(drive + "/Mixed/lower.txt") << "z";
  (void)symlink("/", (drive + "/OUT").c_str());
  (void)symlink("/etc/hostname", (drive + "/ESCAPE.TXT").c_str());
  (void)symlink("SUB", (drive + "/BACK").c_str());
  (void)symlink("../..", (drive + "/SUB/UP").c_str());
}

void check_dos_name(Machine& m, const uint8_t* data, size_t size) {
  if (size == 0) return;
  const uint8_t flags = data[0];
  const std::string_view current_dirs[] = {"", "SUB", "MIXED", "OUT", "SUB\\UP"};
  const std::string_view current = current_dirs[(flags & 7) % std::size(current_dirs)];
  const bool wildcards = flags & 0x08;
  const bool may_be_new = flags & 0x10;
  const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> parts;
  uint16_t error = split_dos_path(current, name, parts, wildcards);
  if (error) {
    if (!known_error(error)) broken("unknown split error", name);
    return;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == "." || p == ".." || p.find_first_of("\\/:") != std::string::npos) broken("a step out of the folder", name);
    if (p != upper(p)) broken("a component not in upper case", name);
    if (!valid_83(p, wildcards && last)) broken("a component that is not 8.3", name);
    std::string fcb = fcb_form(p);
    if (fcb.size() != 11) broken("an FCB form of the wrong size", name);
    if (p.find_first_of("?*") == std::string::npos && !fcb_match(fcb, fcb)) broken("an FCB form that misses itself", name);
    std::string device;
    if (is_device_name(p, device) && p.substr(0, p.find('.')) != device) broken("a device name", name);
  }
  if (wildcards) return;  // wildcard names go to the directory search, not to the mapping
  DriveEntry entry;
  error = find_entry(m, parts, may_be_new, entry);
  if (error) {
    if (!known_error(error)) broken("unknown mapping error", name);
    return;
  }
  // The directory held for the entry, as the host names it, lies inside the drive.
  char link[64], held[PATH_MAX], root[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", entry.dir.get());
  ssize_t n = readlink(link, held, sizeof held - 1);
  if (n <= 0 || !realpath(m.profile().drive_c, root)) broken("an entry without its directory", name);
  std::string_view dir(held, size_t(n)), top(root);
  if (dir != top && !(dir.substr(0, top.size()) == top && dir.size() > top.size() && dir[top.size()] == '/'))
    broken("a host directory outside the drive", name);
  if (entry.name.find('/') != std::string::npos || entry.name == "..") broken("an entry name that leaves its folder", name);
  if (!entry.exists && !may_be_new) broken("a missing entry mapped", name);
}

}  // namespace pc::dos

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<pc::Machine> machine = [] {
    char pattern[] = "/tmp/vpc-paths-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    pc::dos::prepare_fuzz_drive(pattern);
    pc::Profile profile;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", pattern);
    return pc::Machine::boot(profile);
  }();
  pc::dos::check_dos_name(*machine, data, size);
  return 0;
}
#endif
