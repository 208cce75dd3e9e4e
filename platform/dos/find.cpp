#include "platform/dos/find.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/dos/drive.h"
#include "platform/dos/paths.h"

namespace pc::dos {

namespace {

// Reserved bytes 0-20 of the find record: our search state.
constexpr uint16_t kStateDrive = 0;
constexpr uint16_t kStatePattern = 1;     // 11 bytes, FCB form
constexpr uint16_t kStateAttributes = 12;
constexpr uint16_t kStateNext = 13;       // word: index of the next directory entry
constexpr uint16_t kStateSlot = 15;       // find directory slot in DOS's record
constexpr uint16_t kStateMark = 16;       // 4 bytes
constexpr char kMark[4] = {'V', 'F', 'N', 'D'};
constexpr uint32_t kFcbChars = 11;

// The sorted listings of this process's searches, one per search slot: find first lists
// the directory once and find next walks the listing, looking each entry up on the host as
// it reaches it. A slot set by another search (or in another process) is listed again.
struct Listing {
  uint32_t serial = 0;  // the find first it belongs to (0: none)
  DriveDir dir;
  std::vector<HostEntry> entries;
};
struct Listings {
  Listing slots[kFindSlots];
};

uint32_t dta_at(Machine& m, uint16_t offset) {
  FarPtr dta = state(m).dta;
  return linear(dta.segment, uint16_t(dta.offset + offset));
}

std::vector<std::string> split_dir(const char* text) {
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

uint16_t search(Machine& m) {
  State& s = state(m);
  for (uint32_t i = 0; i < 4; ++i)
    if (m.read8(dta_at(m, uint16_t(kStateMark + i))) != uint8_t(kMark[i])) return kErrNoMoreFiles;
  uint8_t slot = m.read8(dta_at(m, kStateSlot));
  if (slot >= kFindSlots) return kErrNoMoreFiles;
  std::string pattern(kFcbChars, ' ');
  for (uint32_t i = 0; i < kFcbChars; ++i) pattern[i] = char(m.read8(dta_at(m, uint16_t(kStatePattern + i))));
  uint8_t attributes = m.read8(dta_at(m, kStateAttributes));
  uint16_t next = m.read16(dta_at(m, kStateNext));
  if (attributes == kAttrVolume) return kErrNoMoreFiles;  // drive C: has no volume label

  Listing& listing = m.process_object<Listings>().slots[slot];
  if (listing.serial != s.find_serial[slot]) {
    listing.serial = 0;
    listing.entries.clear();
    if (listing.dir.open(m, split_dir(s.find_dir[slot])) != 0) return kErrNoMoreFiles;
    listing.entries = list_host_directory(listing.dir.fd());
    listing.serial = s.find_serial[slot];
  }
  const std::vector<HostEntry>& entries = listing.entries;
  for (size_t i = next; i < entries.size(); ++i) {
    const HostEntry& e = entries[i];
    if (!fcb_match(pattern, fcb_form(e.dos_name))) continue;
    // An entry deleted since the listing is gone; a link leading out of drive C: is not
    // there for DOS.
    struct stat st {};
    if (listing.dir.look_up(e.host_name, st) != 0) continue;
    uint8_t attribute = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if ((attribute & kAttrDirectory) && !(attributes & kAttrDirectory)) continue;
    if (!(attribute & kAttrDirectory) && read_only_mode(st.st_mode)) attribute |= kAttrReadOnly;
    m.write8(dta_at(m, kFindAttribute), attribute);
    m.write16(dta_at(m, kFindTime), dos_time(st.st_mtime));
    m.write16(dta_at(m, kFindDate), dos_date(st.st_mtime));
    uint32_t size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
    m.write16(dta_at(m, kFindSize), uint16_t(size));
    m.write16(dta_at(m, kFindSize + 2), uint16_t(size >> 16));
    for (uint16_t k = 0; k < 13; ++k)
      m.write8(dta_at(m, uint16_t(kFindName + k)), k < e.dos_name.size() ? uint8_t(e.dos_name[k]) : 0);
    m.write16(dta_at(m, kStateNext), uint16_t(i + 1));
    return 0;
  }
  m.write16(dta_at(m, kStateNext), uint16_t(entries.size()));
  return kErrNoMoreFiles;
}

std::tm local_time(int64_t unix_seconds) {
  std::time_t t = std::time_t(unix_seconds);
  std::tm tm {};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

uint16_t dos_time(int64_t unix_seconds) {
  std::tm tm = local_time(unix_seconds);
  if (tm.tm_year < 80) return 0;
  return uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | (tm.tm_sec / 2));
}

uint16_t dos_date(int64_t unix_seconds) {
  std::tm tm = local_time(unix_seconds);
  if (tm.tm_year < 80) return uint16_t(1 << 5 | 1);  // 1980-01-01
  int year = std::min(tm.tm_year - 80, 127);
  return uint16_t(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

uint16_t find_first(Machine& m, const std::string& pattern, uint8_t attributes) {
  State& s = state(m);
  std::vector<std::string> parts;
  uint16_t error = split_dos_path(s.current_dir, pattern, parts, true);
  if (error || parts.empty()) return kErrPathNotFound;
  std::string last = parts.back();
  parts.pop_back();
  DriveDir host;
  if (host.open(m, parts) != 0) return kErrPathNotFound;
  std::string dir;
  for (const std::string& p : parts) dir += (dir.empty() ? "" : "\\") + p;
  if (dir.size() >= kDirBytes - 4) return kErrPathNotFound;  // longer than DOS's 63 characters
  uint8_t slot = s.next_find_slot;
  s.next_find_slot = uint8_t((slot + 1) % kFindSlots);
  std::strncpy(s.find_dir[slot], dir.c_str(), kDirBytes - 1);
  s.find_dir[slot][kDirBytes - 1] = 0;
  s.find_serial[slot] = ++s.find_serials;
  Listing& listing = m.process_object<Listings>().slots[slot];
  listing.entries = list_host_directory(host.fd());
  listing.dir = std::move(host);
  listing.serial = s.find_serial[slot];
  std::string fcb = fcb_form(last);
  m.write8(dta_at(m, kStateDrive), kDriveC + 1);
  for (uint32_t i = 0; i < kFcbChars; ++i) m.write8(dta_at(m, uint16_t(kStatePattern + i)), uint8_t(fcb[i]));
  m.write8(dta_at(m, kStateAttributes), attributes);
  m.write16(dta_at(m, kStateNext), 0);
  m.write8(dta_at(m, kStateSlot), slot);
  for (uint32_t i = 0; i < 4; ++i) m.write8(dta_at(m, uint16_t(kStateMark + i)), uint8_t(kMark[i]));
  return search(m);
}

uint16_t find_next(Machine& m) { return search(m); }

}  // namespace pc::dos
