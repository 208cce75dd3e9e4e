/*
 * Builds, writes and finds the tag that names a host program inside a DOS image. Both makers check
 * the name, then share the same stub code, which the .EXE form puts behind an MZ header. The
 * search applies the same name check to what it reads, so a damaged or chance match is passed
 * over.
 */
#include "platform/dos/native_tag.h"

#include <algorithm>
#include <cstring>

namespace pc::dos {

namespace {

// The code of a stub: INT 20h (end the program), so that on a real machine it ends at once.
std::vector<uint8_t> stub_code(std::string_view program) {
  std::vector<uint8_t> code = {0xCD, 0x20};
  std::string tag = native_tag(program);
  code.insert(code.end(), tag.begin(), tag.end());
  return code;
}

// Stores the low byte first, as MZ headers need; both bytes must already exist in the vector.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

}  // namespace

bool valid_native_name(std::string_view name) {
  if (name.empty() || name.size() > kNativeNameMax || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// Does not check the name: callers do so with valid_native_name first.
std::string native_tag(std::string_view program) {
  std::string tag(kNativeTagPrefix);
  tag += program;
  tag.push_back('\0');
  return tag;
}

bool write_native_tag(std::vector<uint8_t>& image, size_t offset, std::string_view program) {
  if (!valid_native_name(program)) return false;
  std::string tag = native_tag(program);
  // The offset is compared first because the subtraction is unsigned and would wrap for an offset
  // past the end. The image is never enlarged.
  if (offset > image.size() || image.size() - offset < tag.size()) return false;
  std::memcpy(image.data() + offset, tag.data(), tag.size());
  return true;
}

bool find_native_tag(const uint8_t* image, size_t size, std::string& program) {
  const uint8_t* end = image + size;
  const uint8_t* p = image;
  while (true) {
    p = std::search(p, end, kNativeTagPrefix.begin(), kNativeTagPrefix.end());
    if (p == end) return false;
    const uint8_t* name = p + kNativeTagPrefix.size();
    // One byte more than the longest name, so that the NUL after a 32-character name is still
    // found, and never past the image.
    const uint8_t* limit = name + std::min<size_t>(size_t(end - name), kNativeNameMax + 1);
    const uint8_t* nul = std::find(name, limit, uint8_t(0));
    if (nul != limit) {
      std::string candidate(reinterpret_cast<const char*>(name), size_t(nul - name));
      if (valid_native_name(candidate)) {
        program = candidate;
        return true;
      }
    }
    // Moves on by one byte only, so a tag that begins inside the rejected stretch is still found.
    ++p;
  }
}

std::vector<uint8_t> make_native_com(std::string_view program) {
  if (!valid_native_name(program)) return {};
  return stub_code(program);
}

std::vector<uint8_t> make_native_exe(std::string_view program) {
  if (!valid_native_name(program)) return {};
  constexpr size_t kHeaderBytes = 64;
  std::vector<uint8_t> code = stub_code(program);
  std::vector<uint8_t> file(kHeaderBytes, 0);
  file.insert(file.end(), code.begin(), code.end());
  size_t size = file.size();
  file[0] = 'M';
  file[1] = 'Z';
  // Bytes used in the last 512-byte page, then the page count rounded up. For "vumex" the code is
  // 2 + 17 = 19 bytes and the file 83, giving 83 and 1.
  put16(file, 0x02, uint16_t(size % 512));
  put16(file, 0x04, uint16_t((size + 511) / 512));
  put16(file, 0x06, 0);                  // relocations
  put16(file, 0x08, kHeaderBytes / 16);  // header paragraphs
  put16(file, 0x0A, 0x0010);             // minimum extra paragraphs: room for a stack
  put16(file, 0x0C, 0xFFFF);             // maximum extra paragraphs
  // The stack segment is the first paragraph after the code, relative to the load address: 19
  // bytes give 2. SP = 0100h then needs 256 bytes, just the 16 extra paragraphs asked for above.
  put16(file, 0x0E, uint16_t((code.size() + 15) / 16));  // SS
  put16(file, 0x10, 0x0100);             // SP
  put16(file, 0x14, 0);                  // IP
  put16(file, 0x16, 0);                  // CS
  put16(file, 0x18, kHeaderBytes);       // relocation table
  return file;
}

}  // namespace pc::dos
