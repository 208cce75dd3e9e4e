// A machine profile: what the virtual PC is made of, read once at boot from the harness
// variables (VPC_MACHINE, VPC_MEMORY, ...) and kept in the shared machine record.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The display hardware of a profile. Each card brings its own BIOS answers and ROM.
enum class DisplayCard : uint8_t {
  none,           // no display adapter and no video ROM
  mda,
  hercules,
  incolor,        // Hercules InColor: four planes and a palette
  cga,
  plantronics,    // CGA with 32 KB and the two-plane 16-colour mode (3DDh)
  att,            // AT&T 6300: CGA with 32 KB and the 640x400 mode 40h
  toshiba,        // Toshiba with plasma display: CGA with 32 KB and the 640x400 mode 74h
  pcjr,           // IBM PCjr: video gate array, the screen in system RAM
  tandy,          // Tandy 1000: CGA with 32 KB, video array and mode 9
  ega,            // 256 KB, enhanced colour display
  ega64,          // 64 KB, enhanced colour display
  ega_mono,       // 256 KB, monochrome display
  ega_multisync,  // 256 KB, multisync colour display (also 480-line timings)
  mcga,
  vga,
  paradise,       // 512 KB
  paradise256,    // the same card with 256 KB
  ati,
  trident,
  tseng,
  video7,         // Video 7 with its extension BIOS, 512 KB
  v7chip,         // the Video 7 registers without the extension BIOS, 512 KB
  orchid,         // ORCHID/GENOA, 512 KB
};

// The processor class of a profile: what the flags register and the shifter answer.
enum class CpuClass : uint8_t { i8088, i8086, i80186, i80286, i80386 };

struct Profile {
  char machine[16] = "vga";          // the VPC_MACHINE name
  DisplayCard card = DisplayCard::vga;
  // A monochrome card beside `card` (vga-hercules: a Hercules card); the BIOS equipment
  // word chooses which of the two the video BIOS drives and the display shows.
  DisplayCard second_card = DisplayCard::none;
  CpuClass cpu = CpuClass::i80386;   // VPC_CPU, else the machine's usual processor
  uint16_t memory_kb = 640;          // conventional memory (RAM from address 0)
  int64_t disk_free_bytes = -1;      // VPC_DISK_FREE: free space of drive C:; -1 = no limit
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
// The processor a machine with this display card usually had: XT-class cards, the PCjr and
// the Tandy 1000 an 8088, the MCGA (PS/2 model 30) and the AT&T 6300 an 8086, the EGA and
// the Toshiba T3100 an 80286, VGA and super-VGA an 80386.
CpuClass default_cpu(DisplayCard card);

// The PCjr keeps its screen in system RAM: the 32 KB below the top of its memory (which
// can be at most 128 KB, all the video gate array reaches) hold the display pages.
inline constexpr uint16_t kPcjrMaxMemoryKb = 128;
inline constexpr uint16_t kPcjrMinMemoryKb = 64;
inline constexpr uint16_t kPcjrScreenKb = 32;
// Conventional memory the BIOS reports (INT 12h) and DOS manages: all of it, except on the
// PCjr, whose display pages are left out.
uint16_t reported_memory_kb(const Profile& profile);
const char* cpu_name(CpuClass cpu);

}  // namespace pc
