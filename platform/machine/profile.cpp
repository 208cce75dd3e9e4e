/*
 * Turns the VPC_* environment variables into a Profile and maps cards and processors to and from
 * their names. profile_from_environment starts from the defaults of Profile and works through the
 * variables in a fixed order, because the machine name picks the card, and the card then decides
 * the usual processor and the permitted memory range. The first bad setting ends the work with a
 * message and false, leaving the profile partly filled, so it is usable only after a true result.
 * The name tables serve both directions: parsing a variable and naming an enum value.
 */
#include "platform/machine/profile.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace pc {

namespace {

// Also the ceiling for VPC_LIMIT; it lies well inside 32 bits, so the cast into limit_seconds
// loses nothing.
constexpr long kMaxLimitSeconds = 1000000;  // the latest time a script line may name

// One row ties a name to its card or pair. A `second` of none marks a single card, which card_name
// relies on.
struct CardName {
  const char* name;
  DisplayCard card;
  DisplayCard second = DisplayCard::none;
};

// The VPC_MACHINE names. Every card has one; "vga-hercules" names a pair.
constexpr CardName kCards[] = {
    {"none", DisplayCard::none},
    {"mda", DisplayCard::mda},
    {"hercules", DisplayCard::hercules},
    {"incolor", DisplayCard::incolor},
    {"cga", DisplayCard::cga},
    {"plantronics", DisplayCard::plantronics},
    {"att", DisplayCard::att},
    {"toshiba", DisplayCard::toshiba},
    {"pcjr", DisplayCard::pcjr},
    {"tandy", DisplayCard::tandy},
    {"ega", DisplayCard::ega},
    {"ega64", DisplayCard::ega64},
    {"ega-mono", DisplayCard::ega_mono},
    {"ega-multisync", DisplayCard::ega_multisync},
    {"mcga", DisplayCard::mcga},
    {"vga", DisplayCard::vga},
    {"paradise", DisplayCard::paradise},
    {"paradise256", DisplayCard::paradise256},
    {"ati", DisplayCard::ati},
    {"trident", DisplayCard::trident},
    {"tseng", DisplayCard::tseng},
    {"video7", DisplayCard::video7},
    {"v7chip", DisplayCard::v7chip},
    {"orchid", DisplayCard::orchid},
    {"vga-hercules", DisplayCard::vga, DisplayCard::hercules},
};

struct CpuName {
  const char* name;
  CpuClass cpu;
};

// Searched by VPC_CPU and by cpu_name, so a new CpuClass needs a row here; the VPC_CPU error text
// lists the names separately.
constexpr CpuName kCpus[] = {
    {"8088", CpuClass::i8088},   {"8086", CpuClass::i8086},   {"80186", CpuClass::i80186},
    {"80286", CpuClass::i80286}, {"80386", CpuClass::i80386},
};

// What a DOS disk can report as free: a 32-bit count of bytes.
constexpr unsigned long long kLargestDiskFree = 0xFFFFFFFFull;

// Copies the text with its closing zero, or leaves `out` untouched when it does not fit: a 16-byte
// field takes at most 15 characters.
bool copy_string(char* out, size_t size, const std::string& value) {
  if (value.size() + 1 > size) return false;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return true;
}

// Works on the text of the path, so the target need not exist and symbolic links stay unresolved.
// Relative paths start at the current directory; if that cannot be found, the path comes back as
// given.
std::string absolute(const char* path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? std::string(path) : p.lexically_normal().string();
}

// The error_code overload makes a missing or unreachable path answer false instead of throwing.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

const char* card_name(DisplayCard card) {
  // Pairs are skipped, so DisplayCard::vga gives "vga" and not "vga-hercules", whatever the order
  // of the rows.
  for (const CardName& c : kCards)
    if (c.card == card && c.second == DisplayCard::none) return c.name;
  return "?";
}

CpuClass default_cpu(DisplayCard card) {
  // Without a default label, a compiler that checks enum switches can point out a new card that
  // has no processor here.
  switch (card) {
    case DisplayCard::none:
    case DisplayCard::mda:
    case DisplayCard::hercules:
    case DisplayCard::incolor:
    case DisplayCard::cga:
    case DisplayCard::plantronics:
    case DisplayCard::pcjr:
    case DisplayCard::tandy:
      return CpuClass::i8088;
    case DisplayCard::mcga:
    case DisplayCard::att:
      return CpuClass::i8086;
    case DisplayCard::toshiba:
    case DisplayCard::ega:
    case DisplayCard::ega64:
    case DisplayCard::ega_mono:
    case DisplayCard::ega_multisync:
      return CpuClass::i80286;
    case DisplayCard::vga:
    case DisplayCard::paradise:
    case DisplayCard::paradise256:
    case DisplayCard::ati:
    case DisplayCard::trident:
    case DisplayCard::tseng:
    case DisplayCard::video7:
    case DisplayCard::v7chip:
    case DisplayCard::orchid:
      return CpuClass::i80386;
  }
  return CpuClass::i80386;
}

uint16_t reported_memory_kb(const Profile& profile) {
  if (profile.card != DisplayCard::pcjr) return profile.memory_kb;
  // The display pages begin on a 32 KB boundary (as the 32 KB modes need) within the first
  // 128 KB; memory beyond that is not the PCjr's.
  uint16_t top = std::max(std::min(profile.memory_kb, kPcjrMaxMemoryKb), kPcjrMinMemoryKb);
  // Takes the screen off the top and rounds down to 32 KB: 100 KB gives (100 - 32) / 32 = 2
  // blocks, so 64 KB is reported; 128 gives 96. The clamp above keeps the result at 32 or more.
  return uint16_t((top - kPcjrScreenKb) / kPcjrScreenKb * kPcjrScreenKb);
}

const char* cpu_name(CpuClass cpu) {
  for (const CpuName& c : kCpus)
    if (c.cpu == cpu) return c.name;
  return "?";
}

bool profile_from_environment(Profile& profile, std::string& error) {
  // Whatever the caller had in the profile is dropped, so unset variables mean defaults.
  profile = Profile{};
  if (const char* m = std::getenv("VPC_MACHINE"); m && *m) {
    bool found = false;
    for (const CardName& c : kCards)
      if (std::strcmp(c.name, m) == 0) {
        profile.card = c.card;
        profile.second_card = c.second;
        found = true;
      }
    if (!found || !copy_string(profile.machine, sizeof profile.machine, m)) {
      error = std::string("unknown VPC_MACHINE '") + m + "'";
      return false;
    }
  }
  // Must follow the choice of card and precede VPC_CPU, which overrides it.
  profile.cpu = default_cpu(profile.card);
  if (const char* cpu = std::getenv("VPC_CPU"); cpu && *cpu) {
    bool found = false;
    for (const CpuName& c : kCpus)
      if (std::strcmp(c.name, cpu) == 0) {
        profile.cpu = c.cpu;
        found = true;
      }
    if (!found) {
      error = std::string("VPC_CPU must be 8088, 8086, 80186, 80286 or 80386, not '") + cpu + "'";
      return false;
    }
  }
  bool pcjr = profile.card == DisplayCard::pcjr;
  // The general default of 640 KB is beyond the PCjr's range, so it is replaced before VPC_MEMORY
  // is read.
  if (pcjr) profile.memory_kb = kPcjrMaxMemoryKb;
  if (const char* kb = std::getenv("VPC_MEMORY"); kb && *kb) {
    char* end = nullptr;
    long value = std::strtol(kb, &end, 10);
    long low = pcjr ? kPcjrMinMemoryKb : 16, high = pcjr ? kPcjrMaxMemoryKb : 640;
    // strtol stops at the first character it cannot use, so "12k" leaves `end` on the k and is
    // refused. An overflowing number saturates and fails the range check.
    if (*end || value < low || value > high) {
      error = std::string(pcjr ? "VPC_MEMORY on the PCjr must be 64 to 128 (KB), not '"
                               : "VPC_MEMORY must be 16 to 640 (KB), not '") + kb + "'";
      return false;
    }
    profile.memory_kb = uint16_t(value);
  }
  if (const char* bytes = std::getenv("VPC_DISK_FREE"); bytes && *bytes) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(bytes, &end, 10);
    // strtoull would accept a minus sign and wrap the value, so the first character must be a
    // digit. 4294967296 is one past the limit and is refused.
    if (*end || bytes[0] < '0' || bytes[0] > '9' || value > kLargestDiskFree) {
      error = std::string("VPC_DISK_FREE must be a number of bytes up to 4294967295, not '") + bytes + "'";
      return false;
    }
    profile.disk_free_bytes = int64_t(value);
  }
  if (const char* mouse = std::getenv("VPC_MOUSE"); mouse && *mouse) {
    if (std::strcmp(mouse, "0") != 0 && std::strcmp(mouse, "1") != 0) {
      error = std::string("VPC_MOUSE must be 0 or 1, not '") + mouse + "'";
      return false;
    }
    profile.mouse = mouse[0] == '1';
  }
  // Presence alone counts here, even with an empty value; VPC_DISPLAY then overrides the result.
  bool has_display_env = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  profile.window = has_display_env;
  if (const char* d = std::getenv("VPC_DISPLAY"); d && *d) {
    if (std::strcmp(d, "window") == 0) {
      profile.window = true;
    } else if (std::strcmp(d, "none") == 0) {
      profile.window = false;
    } else {
      error = std::string("VPC_DISPLAY must be window or none, not '") + d + "'";
      return false;
    }
  }
  if (const char* hold = std::getenv("VPC_HOLD"); hold && *hold) {
    if (std::strcmp(hold, "0") != 0 && std::strcmp(hold, "1") != 0) {
      error = std::string("VPC_HOLD must be 0 or 1, not '") + hold + "'";
      return false;
    }
    profile.hold = hold[0] == '1';
  }
  if (const char* limit = std::getenv("VPC_LIMIT"); limit && *limit) {
    char* end = nullptr;
    long value = std::strtol(limit, &end, 10);
    if (*end || value < 1 || value > kMaxLimitSeconds) {
      error = std::string("VPC_LIMIT must be 1 to ") + std::to_string(kMaxLimitSeconds) + " (virtual seconds), not '" +
              limit + "'";
      return false;
    }
    profile.limit_seconds = uint32_t(value);
  }
  // An empty value has a meaning here, unlike elsewhere: it clears comspec_set and stores an empty
  // string, while an unset variable keeps the default path.
  if (const char* c = std::getenv("VPC_COMSPEC")) {
    profile.comspec_set = *c != 0;
    if (!copy_string(profile.comspec, sizeof profile.comspec, c)) {
      error = "VPC_COMSPEC is too long";
      return false;
    }
  }
  const char* drive = std::getenv("VPC_DRIVE_C");
  if (!copy_string(profile.drive_c, sizeof profile.drive_c, absolute(drive && *drive ? drive : "."))) {
    error = "VPC_DRIVE_C is too long";
    return false;
  }
  // Checks the stored absolute path, so the copy has to come first.
  if (!is_directory(profile.drive_c)) {
    error = std::string("VPC_DRIVE_C is not a directory: ") + profile.drive_c;
    return false;
  }
  const char* shots = std::getenv("VPC_SHOTS");
  if (!copy_string(profile.shots, sizeof profile.shots, absolute(shots && *shots ? shots : ".")) ||
      !is_directory(profile.shots)) {
    error = std::string("VPC_SHOTS is not a directory: ") + (shots ? shots : ".");
    return false;
  }
  if (const char* s = std::getenv("VPC_SCRIPT"); s && *s) {
    std::error_code ec;
    // A path that is too long, missing or a directory gets the same message.
    if (!copy_string(profile.script, sizeof profile.script, absolute(s)) || !std::filesystem::exists(s, ec) ||
        std::filesystem::is_directory(s, ec)) {
      error = std::string("VPC_SCRIPT is not a readable file: ") + s;
      return false;
    }
  }
  if (const char* t = std::getenv("VPC_TRACE"); t && *t) {
    std::string path = absolute(t);
    // The trace file itself need not exist yet, but its parent directory must, and the path may
    // not be a directory.
    if (!copy_string(profile.trace, sizeof profile.trace, path) ||
        !is_directory(std::filesystem::path(path).parent_path().string()) || is_directory(path)) {
      error = std::string("VPC_TRACE must name a file in an existing directory: ") + t;
      return false;
    }
  }

  char exe[PATH_MAX];
  // readlink writes no closing zero; the byte held back here leaves room for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    copy_string(profile.bin_dir, sizeof profile.bin_dir, std::filesystem::path(exe).parent_path().string());
  }
  // Comes after the executable's own directory so that VPC_BIN replaces it.
  if (const char* bin = std::getenv("VPC_BIN"); bin && *bin) copy_string(profile.bin_dir, sizeof profile.bin_dir, absolute(bin));
  return true;
}

}  // namespace pc
