// The native tag: the bytes "VPC-NATIVE:" followed by a host program name and a NUL, placed
// anywhere in a DOS program image. It names the host program (from the bin folder) that
// runs over the loaded image when DOS executes it; an image without one cannot run here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

inline constexpr std::string_view kNativeTagPrefix = "VPC-NATIVE:";
inline constexpr size_t kNativeNameMax = 32;

// A host program name a tag may carry: 1-32 letters, digits, '_', '-' or '.', not
// beginning with '.', so that no tag can name anything outside the bin folder.
bool valid_native_name(std::string_view name);

// The tag for `program`, NUL included.
std::string native_tag(std::string_view program);

// Writes the tag into `image` at `offset`; false when the name is invalid or it does not fit.
bool write_native_tag(std::vector<uint8_t>& image, size_t offset, std::string_view program);

// The first valid tag in `image`, or false.
bool find_native_tag(const uint8_t* image, size_t size, std::string& program);

// Small program files that run `program`: a .COM image (the tag behind a near jump to
// INT 20h) and an MZ .EXE image (64-byte header, the same code).
std::vector<uint8_t> make_native_com(std::string_view program);
std::vector<uint8_t> make_native_exe(std::string_view program);

}  // namespace pc::dos
