// Fuzz entry for the program loader of DOS exec: any file either fails as a bad format or
// as too large, or gives an image whose load module comes from the file, whose relocations
// all lie inside the memory it asks for, and that names a valid host program; loading it
// into memory stays inside the address space.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/dos/exec.h"
#include "platform/dos/native_tag.h"
#include "platform/dos/psp.h"

namespace pc::dos {

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "program image broken: %s\n", what);
  std::abort();
}

constexpr uint16_t kLoadPsp = 0x0100;

}  // namespace

void check_program_file(Machine& m, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  std::string tag;
  bool has_tag = find_native_tag(data, size, tag);
  if (has_tag && !valid_native_name(tag)) broken("an invalid name found as a tag");
  ProgramImage image;
  uint16_t error = parse_program_image(file, image);
  if (error == kErrBadFormat || error == kErrInsufficientMemory) return;
  if (error != 0) broken("an unknown error");
  if (!valid_native_name(image.native)) broken("an invalid host program name");
  if (image.load_module.size() > file.size()) broken("a load module larger than the file");
  if (image.max_paragraphs < image.min_paragraphs) broken("less memory at most than at least");
  if (!image.exe && image.load_module != file) broken("a .COM image that is not the file");
  if (image.exe && image.min_paragraphs < kPspParagraphs + (image.load_module.size() + 15) / 16)
    broken("less memory than the load module");
  for (uint32_t at : image.relocations)
    if (at + 2 > (image.min_paragraphs - kPspParagraphs) * 16) broken("a relocation outside the program's memory");
  load_image(m, image, kLoadPsp);
}

}  // namespace pc::dos

#ifdef VPC_FUZZ_TARGET
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<pc::Machine> machine = pc::Machine::boot(pc::Profile{});
  pc::dos::check_program_file(*machine, data, size);
  return 0;
}
#endif
