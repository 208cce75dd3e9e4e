// What the machine has: display adapters, displays, super-VGA card and processor, found once
// per run and kept in `HardwareFlags`; and which mode letters that hardware can show.
#pragma once
#include <cstdint>

namespace vumex {

// 1 when the feature was found, else 0 (except where said).
struct HardwareFlags {
  uint16_t mono_equipment = 0;   // equipment word says 80x25 monochrome; refreshed at every call
  uint16_t status_port = 0;      // display status port of the current equipment: 3BAh or 3DAh
  uint8_t retrace_bit = 0;       // vertical-retrace bit of status_port: 80h Hercules, 0 other mono, 08h colour
  uint16_t cga = 0;              // a colour adapter answers at B800h and 3D4h
  uint16_t mono = 0;             // a monochrome adapter answers at B000h and 3B4h
  uint16_t ega_colour = 0;       // an EGA (or a BIOS listing mode 0Eh) drives a colour display
  uint16_t ega_mono = 0;         // an EGA drives a monochrome display
  uint16_t ega_64k = 0;          // the EGA has only 64 KB
  uint16_t enhanced_display = 0; // EGA with an enhanced colour display, or a BIOS listing mode 10h
  uint16_t pcjr = 0;             // model byte FDh
  uint16_t cga_32k = 0;          // 32 KB of CGA-style memory at B800h
  uint16_t hercules = 0;         // status bit 7 toggles
  uint16_t incolor = 0;          // Hercules InColor
  uint16_t tandy = 0;            // "Tandy" in the ROM at F800h
  uint16_t toshiba = 0;          // "T" and four digits at FE00:0000
  uint16_t v7_chip = 0;          // Video 7 extension registers without the Video 7 BIOS
  uint16_t v7_bios = 0;          // INT 10h AX=6F00h answers
  uint16_t paradise = 0;
  uint16_t orchid_genoa = 0;
  uint16_t svga_512k = 0;        // more than 256 KB on the super-VGA card
  uint16_t analog_display = 0;   // VGA or MCGA display: 256-colour modes can be shown
  uint16_t ps2_bios = 0;         // functionality service answers, or model byte FAh
  uint16_t cpu_8086 = 0;         // 8086 or 8088
  uint16_t cpu_80186 = 0;
  uint16_t cpu_80286 = 0;
  uint16_t cpu_80386 = 0;        // 80386 or later
  uint16_t no_snow = 0;          // text memory may be written without the horizontal retrace wait
  uint8_t detection_pending = 1; // the one-time part has not run yet
};

inline constexpr uint16_t kMonoStatusPort = 0x3BA;
inline constexpr uint16_t kColourStatusPort = 0x3DA;
inline constexpr uint8_t kHerculesRetraceBit = 0x80;
inline constexpr uint8_t kColourRetraceBit = 0x08;

// The record in the data segment.
HardwareFlags& hardware_flags();

// The one-time part at the first call, the equipment part at every call.
void detect_hardware();
// 0 when the letter can be shown, else the near pointer of the message naming what is
// missing ("Invalid Video mode" for a byte that is no mode letter).
uint16_t check_mode_requirements(uint16_t letter);
// The echo test of an adapter's memory at `segment` and its CRT controller at `index_port`.
uint16_t probe_adapter(uint16_t segment, uint16_t index_port);
// The Video 7 extension-register test; sets `v7_chip` when it passes.
void probe_v7_registers();

// The texts of check_mode_requirements, exactly as the viewer prints them.
inline constexpr char kCgaRequiredText[] = "(CGA) Color Graphics adapter required";
inline constexpr char kMonoRequiredText[] = "Monochrome adapter required";
inline constexpr char kEnhancedRequiredText[] = "EGA with Enhanced Color Display required";
inline constexpr char kPcjrRequiredText[] = "IBM PCjr or Tandy 1000 or STB Graphix Plus II required";
inline constexpr char kEgaColourRequiredText[] = "EGA with Color Display required";
inline constexpr char kEgaMonoOrEnhancedRequiredText[] = "EGA with Monochrome or Enhanced Color Display required";
inline constexpr char kEga128kRequiredText[] = "EGA with 128k or more video memory required";
inline constexpr char kHerculesRequiredText[] = "Hercules or Hercules compatible required";
inline constexpr char kPlantronicsRequiredText[] = "Plantronics or Plantronics compatable required";
inline constexpr char kPlasmaRequiredText[] = "AT&T 6300 or Toshiba with plasma display required";
inline constexpr char kAnalogRequiredText[] = "PS/2 or VGA with Analog Display required";
inline constexpr char kMultisyncRequiredText[] = "VGA or 480 line EGA with Multisync Color Display required";
inline constexpr char kIncolorRequiredText[] = "Hercules InColor Card required";
inline constexpr char k480LineRequiredText[] = "PS/2 or VGA or 480 line EGA required";
inline constexpr char k800x600RequiredTextP[] = "EGA/VGA with 800x600 mode required";
inline constexpr char k800x600RequiredTextQ[] = "EGA/VGA with 800x600 mode required";
inline constexpr char k640x400x256RequiredText[] = "VGA with 640x400x256 mode required";
inline constexpr char k640x480x256RequiredText[] = "VGA with 640x480x256 mode required";
inline constexpr char k800x600x256RequiredText[] = "VGA with 800x600x256 mode required";
inline constexpr char k1024x768x2RequiredText[] = "VGA with 1024x768x2 mode required";
inline constexpr char k1024x768x16RequiredText[] = "VGA with 1024x768x16 mode required";
inline constexpr char kAnalogMonitorRequiredText[] = "VGA with analog color monitor required";
inline constexpr char kInvalidModeText[] = "Invalid Video mode";

}  // namespace vumex
