/*
 * Turns the names DOS programs pass into checked, upper-case 8.3 components, and compares names
 * with wildcard patterns. split_dos_path resolves a whole path against the current directory and
 * hands each part to dos_component, so callers get a list counted from the root with no "." or
 * ".." left in it. For matching, fcb_form spreads pattern and name over 11 fixed columns and
 * fcb_match compares them column by column.
 */
#include "platform/dos/paths.h"

#include <sys/stat.h>


namespace pc::dos {

namespace {

constexpr size_t kNameChars = 8;
constexpr size_t kExtensionChars = 3;

// Dots, colons, separators, spaces and bytes above 7Fh are refused, so an accepted character
// cannot split a path.
bool valid_name_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(char(c)) != std::string_view::npos;
}

}  // namespace

// False means no NUL came within kMaxPathBytes; `name` then holds only the part read and must not
// be used.
bool read_dos_name(Machine& m, uint16_t segment, uint16_t offset, std::string& name) {
  name.clear();
  for (uint32_t i = 0; i < kMaxPathBytes; ++i) {
    uint8_t c = m.read8(linear(segment, uint16_t(offset + i)));
    if (c == 0) return true;
    name.push_back(char(c));
  }
  return false;
}

bool valid_83(std::string_view name, bool wildcards) {
  // Exactly 8.3: DOS takes it as it stands, with nothing cut and no trailing dot.
  std::string component;
  // Only the lengths are compared, so lower case passes. "LONGNAME1.TXT" is cut to 12 characters
  // from 13, and "README." loses its dot; both fail.
  return dos_component(name, wildcards, component) && component.size() == name.size();
}

// Overlong parts are cut, not refused: "longfilename.text" becomes "LONGFILE.TEX". An empty base
// or a second dot is refused, and `component` is set only on success.
bool dos_component(std::string_view part, bool wildcards, std::string& component) {
  size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : part.substr(dot + 1);
  if (base.empty() || ext.find('.') != std::string_view::npos) return false;
  for (std::string_view piece : {base, ext})
    for (char c : piece)
      if (!valid_name_char(uint8_t(c)) && !(wildcards && (c == '?' || c == '*'))) return false;
  component = upper(base.substr(0, kNameChars));
  if (!ext.empty()) component += "." + upper(ext.substr(0, kExtensionChars));
  return true;
}

// Only the owner's write bit counts.
bool read_only_mode(uint32_t host_mode) { return !(host_mode & S_IWUSR); }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string fcb_form(std::string_view name) {
  std::string out(kNameChars + kExtensionChars, ' ');
  size_t dot = name.find('.');
  std::string_view parts[2] = {name.substr(0, dot),
                               dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1)};
  size_t starts[2] = {0, kNameChars};
  size_t widths[2] = {kNameChars, kExtensionChars};
  for (int p = 0; p < 2; ++p) {
    for (size_t i = 0; i < parts[p].size() && i < widths[p]; ++i) {
      if (parts[p][i] == '*') {
        for (size_t j = i; j < widths[p]; ++j) out[starts[p] + j] = '?';
        break;
      }
      out[starts[p] + i] = upper(parts[p].substr(i, 1))[0];
    }
  }
  return out;
}

bool fcb_match(std::string_view pattern, std::string_view name) {
  if (pattern.size() != name.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// Returns 0 or a DOS error: 15 for a drive other than C:, 3 for a bad path. After an error
// `components` may hold part of the path.
uint16_t split_dos_path(std::string_view current_dir, std::string_view name, std::vector<std::string>& components,
                        bool wildcards) {
  components.clear();
  bool has_drive = name.size() >= 2 && name[1] == ':';
  if (has_drive) {
    if (upper(name.substr(0, 1))[0] != 'C') return 15;
    name.remove_prefix(2);
  } else if (name.empty()) {
    return 3;
  }
  bool from_root = !name.empty() && (name[0] == '\\' || name[0] == '/');
  if (from_root) {
    name.remove_prefix(1);
  } else {
    // A relative name, "C:FOO" included, starts from the parts of the current directory.
    std::string_view dir = current_dir;
    while (!dir.empty()) {
      size_t sep = dir.find('\\');
      components.emplace_back(dir.substr(0, sep));
      if (sep == std::string_view::npos) break;
      dir.remove_prefix(sep + 1);
    }
  }
  if (name.empty()) return 0;  // "C:\" (the root) or "C:" (the current directory)
  // Each component up to the next separator: "." stays where it is, ".." goes up one
  // (never above the root), empty components are refused.
  while (true) {
    size_t sep = name.find_first_of("\\/");
    std::string_view part = name.substr(0, sep);
    bool last = sep == std::string_view::npos;
    if (part == "..") {
      if (components.empty()) return 3;
      components.pop_back();
    } else if (part != ".") {
      std::string component;
      // Wildcards are allowed only in the last component. A trailing separator leaves an empty
      // last part, so "DIR\" ends in error 3 here.
      if (!dos_component(part, wildcards && last, component)) return 3;
      components.push_back(component);
    }
    if (last) break;
    name.remove_prefix(sep + 1);
  }
  return 0;
}

// Takes a single component, not a path. The extension is ignored, so "con.txt" is CON, but the
// base must match whole: "COM10" is no device.
bool is_device_name(std::string_view component, std::string& device) {
  std::string base = upper(component.substr(0, component.find('.')));
  for (const char* name : {"CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"})
    if (base == name) {
      device = name;
      return true;
    }
  return false;
}

}  // namespace pc::dos
