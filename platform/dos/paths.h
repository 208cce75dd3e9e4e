// DOS names on drive C:. A DOS name ("C:\SUB\FILE.TXT", "file.txt", "..\x") is split into
// upper-case 8.3 components from the root of the drive, then mapped component by component
// to the host directory that is drive C:, matching host entries without regard to case
// (drive.h). Nothing can reach outside that directory: ".." stops at the root, and other
// drives, control bytes and host symlinks that lead out fail with a DOS error.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr uint32_t kMaxPathBytes = 128;  // a DOS path with its NUL

// Reads an ASCIIZ name at seg:off; false when no NUL comes within kMaxPathBytes.
bool read_dos_name(Machine& m, uint16_t segment, uint16_t offset, std::string& name);

// An exact DOS 8.3 component ("NAME.EXT"; letters of either case, nothing to cut, no
// trailing dot), optionally with ? and *.
bool valid_83(std::string_view name, bool wildcards = false);
// One component of a DOS name as DOS takes it: letters, digits and DOS's punctuation (and
// ? and * with `wildcards`), at most one dot. A name part longer than 8 or an extension
// longer than 3 characters is cut, a trailing dot means no extension ("NAME." is NAME),
// and the result is upper case. False for a component DOS refuses.
bool dos_component(std::string_view part, bool wildcards, std::string& component);
std::string upper(std::string_view text);
// A host file without owner write permission is read-only (attribute 01h) on DOS.
bool read_only_mode(uint32_t host_mode);
// "NAME.EXT" -> the 11-byte blank-padded FCB form; '*' fills the rest of its part with '?'.
std::string fcb_form(std::string_view name);
// DOS wildcard match of two FCB forms ('?' in the pattern matches any byte, blanks too).
bool fcb_match(std::string_view pattern, std::string_view name);

// Splits a DOS name into its components from the drive's root, applying the current
// directory and the "." and ".." components (".." at the root is error 3). Returns 0 or a DOS error (3 for a bad path, 15 for another
// drive). With `wildcards`, the last component may hold ? and *.
uint16_t split_dos_path(std::string_view current_dir, std::string_view name, std::vector<std::string>& components,
                        bool wildcards = false);

// The host entries of a host directory that DOS can see: valid 8.3 names, sorted by their
// upper-case form, each upper-case name once (list_host_directory of drive.h).
struct HostEntry {
  std::string dos_name;   // upper case
  std::string host_name;  // as on the host
};

// Is this component a character device name (CON, NUL, AUX, PRN, COM1-COM4, LPT1-LPT3,
// CLOCK$, with any extension)?
bool is_device_name(std::string_view component, std::string& device);

}  // namespace pc::dos
