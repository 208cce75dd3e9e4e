// vun: the viewer at the front of every self-displaying picture. It finds its own program
// image in memory (the PSP's segment + 10h), shows the picture held there and waits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/program.h"
#include "platform/machine/cpu.h"
#include "selfpic/detect.h"
#include "selfpic/display_modes.h"
#include "selfpic/line_draw.h"
#include "selfpic/options.h"
#include "selfpic/picture_layout.h"
#include "selfpic/timed_wait.h"

namespace vun {

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kDataOffsetField = kPictureHeader + 6;

enum ExitStatus : int { kExitNormal = 0, kExitNoAdapter = 1, kExitBadAdapter = 2 };

uint16_t current_psp() {
  pc::Regs r;
  r.ax = 0x6200;
  pc::intr(0x21, r);
  return r.bx;
}

// DOS string output of a "$"-terminated text of the image.
void print(uint16_t image_segment, uint16_t offset) {
  pc::Regs r;
  r.ax = 0x0900;
  r.ds = image_segment;
  r.dx = offset;
  pc::intr(0x21, r);
}

void wait_for_key() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x16, r);
}

PictureHeader read_header(uint16_t image_segment) {
  uint8_t bytes[kPictureHeaderBytes];
  for (uint16_t i = 0; i < kPictureHeaderBytes; ++i) bytes[i] = pc::peek8(image_segment, uint16_t(kPictureHeader + i));
  return header_from_bytes(bytes);
}

// Started from a host shell as "vun FILE [options]": the picture file to load.
const char* g_host_file = nullptr;
std::string g_host_tail;

int stub_main() {
  if (g_host_file) {
    // Load the picture file as DOS exec would, in place of the process that started us.
    std::string error;
    if (!pc::start_dos_process_from_image(pc::machine(), g_host_file, g_host_tail, error)) {
      std::fprintf(stderr, "vun: %s\n", error.c_str());
      pc::machine().end_machine(125);
    }
  }
  const uint16_t psp = current_psp();
  const uint16_t image = uint16_t(psp + kPspParagraphs);
  // The stored data offset is never trusted: the data starts above the viewer's stack.
  pc::poke16(image, kDataOffsetField, kDataOffset);
  const PictureHeader header = read_header(image);

  const OptionState options = parse_options([psp](uint16_t offset) { return pc::peek8(psp, offset); }, header.depth);
  if (options.action == OptionAction::version) {
    print(image, kVersionMessage);
    return kExitNormal;
  }
  if (options.action == OptionAction::help) {
    print(image, kHelpText);
    print(image, kVersionMessage);
    return kExitNormal;
  }

  uint16_t adapter = options.adapter;
  if (adapter == kAdapterNone) adapter = detect_adapter(image);
  if (adapter == kAdapterNone) {
    print(image, kNoCardMessage);
    print(image, kHelpText);
    return kExitNoAdapter;
  }

  DrawJob job;
  job.header = header;
  job.image_segment = image;
  if (!set_display_mode(adapter, header.depth, image, job.geometry)) {
    print(image, kBadCardMessage);
    return kExitBadAdapter;
  }
  // The banked option flag stays set when a later option names a plain adapter; the table
  // was then built with 2-byte entries, and it is read in that form.
  job.banked = options.banked != 0 && is_banked_adapter(adapter);
  MachineLineIo io;
  draw_picture(io, job);

  if (options.seconds != 0)
    wait_seconds(options.seconds, options.key_ends_wait != 0);
  else
    wait_for_key();
  restore_text_mode(adapter, options.no_text_restore != 0);
  return kExitNormal;
}

}  // namespace

}  // namespace vun

int main(int argc, char** argv) {
  if (const char* join = std::getenv("VPC_JOIN"); !join || !*join) {
    if (argc < 2) {
      std::fprintf(stderr, "usage: vun FILE [options]\n");
      return 125;
    }
    vun::g_host_file = argv[1];
    for (int i = 2; i < argc; ++i) vun::g_host_tail += std::string(" ") + argv[i];
    argv[1] = argv[0];  // the options alone make the first process's tail
    pc::run_program(argc - 1, argv + 1, {"vun", vun::stub_main});
  }
  pc::run_program(argc, argv, {"vun", vun::stub_main});
}
