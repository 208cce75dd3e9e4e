// A machine profile: what the virtual PC is made of, read once at boot from the harness
// variables (VPC_MACHINE, VPC_MEMORY, ...) and kept in the shared machine record.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The display hardware of a profile. Each card brings its own BIOS answers and ROM.
enum class DisplayCard : uint8_t {
  none,      // no display adapter and no video ROM
  mda,
  hercules,
  cga,
  ega,       // 256 KB, enhanced colour display
  ega64,     // 64 KB, enhanced colour display
  ega_mono,  // 256 KB, monochrome display
  mcga,
  vga,
  paradise,
  ati,
  trident,
  tseng,
};

// The processor class of a profile: what the flags register and the shifter answer.
enum class CpuClass : uint8_t { i8088, i8086, i80186, i80286, i80386 };

struct Profile {
  char machine[16] = "vga";          // the VPC_MACHINE name
  DisplayCard card = DisplayCard::vga;
  CpuClass cpu = CpuClass::i80386;   // VPC_CPU, else the machine's usual processor
  uint16_t memory_kb = 640;          // conventional memory
  bool mouse = true;
  bool window = false;               // present in an SDL window (else headless)
  bool hold = true;                  // VPC_HOLD: the window keeps the last screen of the run
  uint32_t limit_seconds = 3600;     // VPC_LIMIT: virtual seconds a headless run may take
  bool comspec_set = true;
  char comspec[128] = "C:\\COMMAND.COM";
  char drive_c[1024] = {};           // absolute host directory
  char script[1024] = {};
  char shots[1024] = {};
  char trace[1024] = {};
  char bin_dir[1024] = {};           // where the host programs live
};

// Builds a profile from the environment. Returns false with a message for bad settings.
bool profile_from_environment(Profile& profile, std::string& error);
const char* card_name(DisplayCard card);
// The processor a machine with this display card usually had: XT-class cards an 8088, the
// MCGA (PS/2 model 30) an 8086, the EGA an 80286, VGA and super-VGA an 80386.
CpuClass default_cpu(DisplayCard card);
const char* cpu_name(CpuClass cpu);

}  // namespace pc
