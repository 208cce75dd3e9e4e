#include "viewer/hardware.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/machine/profile.h"
#include "platform/video/hardware.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ViewerPc;

// The flags that are set, by name.
std::string flag_names(const HardwareFlags& h) {
  std::string s;
  auto add = [&s](uint16_t flag, const char* name) {
    if (flag) s += std::string(s.empty() ? "" : " ") + name;
  };
  add(h.mono_equipment, "mono_equipment");
  add(h.cga, "cga");
  add(h.mono, "mono");
  add(h.ega_colour, "ega_colour");
  add(h.ega_mono, "ega_mono");
  add(h.ega_64k, "ega_64k");
  add(h.enhanced_display, "enhanced_display");
  add(h.pcjr, "pcjr");
  add(h.cga_32k, "cga_32k");
  add(h.hercules, "hercules");
  add(h.incolor, "incolor");
  add(h.tandy, "tandy");
  add(h.toshiba, "toshiba");
  add(h.v7_chip, "v7_chip");
  add(h.v7_bios, "v7_bios");
  add(h.paradise, "paradise");
  add(h.orchid_genoa, "orchid_genoa");
  add(h.svga_512k, "svga_512k");
  add(h.analog_display, "analog_display");
  add(h.ps2_bios, "ps2_bios");
  add(h.cpu_8086, "cpu_8086");
  add(h.cpu_80186, "cpu_80186");
  add(h.cpu_80286, "cpu_80286");
  add(h.cpu_80386, "cpu_80386");
  add(h.no_snow, "no_snow");
  return s;
}

struct Detection {
  const char* machine;
  const char* flags;
  uint16_t status_port;
  uint8_t retrace_bit;
};

constexpr char kVgaFlags[] = "cga ega_colour enhanced_display analog_display ps2_bios cpu_80386 no_snow";

const Detection kDetections[] = {
    {"vga", kVgaFlags, 0x3DA, 0x08},
    {"mcga", "cga analog_display ps2_bios cpu_8086", 0x3DA, 0x08},
    {"ega", "cga ega_colour enhanced_display cpu_80286 no_snow", 0x3DA, 0x08},
    {"ega64", "cga ega_colour ega_64k enhanced_display cpu_80286 no_snow", 0x3DA, 0x08},
    {"ega-mono", "mono_equipment mono ega_mono cpu_80286", 0x3BA, 0x00},
    {"cga", "cga cpu_8086", 0x3DA, 0x08},
    {"hercules", "mono_equipment mono hercules cpu_8086", 0x3BA, 0x80},
    {"mda", "mono_equipment mono cpu_8086", 0x3BA, 0x00},
    {"paradise", "cga ega_colour enhanced_display paradise svga_512k analog_display ps2_bios cpu_80386 no_snow", 0x3DA,
     0x08},
    {"ati", kVgaFlags, 0x3DA, 0x08},
    {"trident", kVgaFlags, 0x3DA, 0x08},
    // The ET4000's segment register at 3CDh reads 0 and it has no sequencer 06h: taken for
    // an ORCHID/GENOA card.
    {"tseng", "cga ega_colour enhanced_display orchid_genoa svga_512k analog_display ps2_bios cpu_80386 no_snow", 0x3DA,
     0x08},
    {"none", "cpu_8086", 0x3DA, 0x08},
    {"pcjr", "cga pcjr cpu_8086", 0x3DA, 0x08},
    {"tandy", "cga cga_32k tandy cpu_8086", 0x3DA, 0x08},
    {"plantronics", "cga cga_32k cpu_8086", 0x3DA, 0x08},
    {"att", "cga cga_32k cpu_8086", 0x3DA, 0x08},
    // The Toshiba's mark keeps it out of the 32 KB test.
    {"toshiba", "cga toshiba cpu_80286", 0x3DA, 0x08},
    {"incolor", "mono_equipment mono hercules incolor cpu_8086", 0x3BA, 0x80},
    {"video7", "cga ega_colour enhanced_display v7_bios svga_512k analog_display ps2_bios cpu_80386 no_snow", 0x3DA,
     0x08},
    {"v7chip", "cga ega_colour enhanced_display v7_chip analog_display ps2_bios cpu_80386 no_snow", 0x3DA, 0x08},
    {"orchid", "cga ega_colour enhanced_display orchid_genoa svga_512k analog_display ps2_bios cpu_80386 no_snow", 0x3DA,
     0x08},
    {"paradise256", "cga ega_colour enhanced_display paradise analog_display ps2_bios cpu_80386 no_snow", 0x3DA, 0x08},
    {"ega-multisync", "cga ega_colour enhanced_display cpu_80286 no_snow", 0x3DA, 0x08},
    {"vga-hercules", "cga mono ega_colour enhanced_display hercules analog_display ps2_bios cpu_80386 no_snow", 0x3DA,
     0x08},
};

uint16_t memory_of(const char* machine) { return std::string(machine) == "pcjr" ? 128 : 640; }

TEST(Detection, FlagsOfEveryProfile) {
  for (const Detection& d : kDetections) {
    ViewerPc pc({.machine = d.machine, .memory_kb = memory_of(d.machine)});
    EXPECT_EQ(hardware_flags().detection_pending, 1);
    detect_hardware();
    const HardwareFlags& h = hardware_flags();
    EXPECT_EQ(flag_names(h), d.flags) << d.machine;
    EXPECT_EQ(h.status_port, d.status_port) << d.machine;
    EXPECT_EQ(h.retrace_bit, d.retrace_bit) << d.machine;
    EXPECT_EQ(h.detection_pending, 0);
  }
}

TEST(Detection, ExactlyOneProcessorFlagPerClass) {
  struct Case {
    pc::CpuClass cpu;
    const char* flag;
  } cases[] = {{pc::CpuClass::i8088, "cpu_8086"},
               {pc::CpuClass::i8086, "cpu_8086"},
               {pc::CpuClass::i80186, "cpu_80186"},
               {pc::CpuClass::i80286, "cpu_80286"},
               {pc::CpuClass::i80386, "cpu_80386"}};
  for (const Case& c : cases) {
    ViewerPc pc({.machine = "cga", .cpu = int(c.cpu)});
    detect_hardware();
    EXPECT_EQ(flag_names(hardware_flags()), std::string("cga ") + c.flag) << pc::cpu_name(c.cpu);
  }
}

TEST(Detection, ProbesPutBackWhatTheyTouch) {
  for (const Detection& d : kDetections) {
    ViewerPc pc({.machine = d.machine, .memory_kb = memory_of(d.machine)});
    const pc::DisplayCard card = pc.m->profile().card;
    const bool vga_class = pc::is_ega_vga_family(card);
    struct Word {
      uint16_t segment, offset, value;
    } words[] = {{0xB800, 0x0000, 0x1357}, {0xB800, 0x4000, 0x2468}, {0xB000, 0x0000, 0x9ABC}};
    for (const Word& w : words) pc::poke16(w.segment, w.offset, w.value);
    uint16_t kept[3];
    for (int i = 0; i < 3; ++i) kept[i] = pc::peek16(words[i].segment, words[i].offset);
    auto crtc = [](uint16_t port, uint8_t index) {
      pc::out8(port, index);
      return pc::in8(uint16_t(port + 1));
    };
    for (uint16_t port : {0x3D4, 0x3B4}) {
      pc::out8(port, 0x0F);
      pc::out8(uint16_t(port + 1), 0x77);
      pc::out8(port, 0x0C);
      pc::out8(uint16_t(port + 1), 0x12);
    }
    const uint8_t cursor_colour = crtc(0x3D4, 0x0F), cursor_mono = crtc(0x3B4, 0x0F);
    const uint8_t start_colour = crtc(0x3D4, 0x0C);
    detect_hardware();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::peek16(words[i].segment, words[i].offset), kept[i]) << d.machine << i;
    EXPECT_EQ(crtc(0x3D4, 0x0F), cursor_colour) << d.machine;
    EXPECT_EQ(crtc(0x3B4, 0x0F), cursor_mono) << d.machine;
    if (vga_class) {
      EXPECT_EQ(crtc(0x3D4, 0x0C), start_colour) << d.machine;
    }
  }
}

TEST(Detection, TheEquipmentPartFollowsTheEquipmentWordAtEveryCall) {
  ViewerPc pc({.machine = "vga"});
  detect_hardware();
  const std::string flags = flag_names(hardware_flags());
  pc::poke8(0x40, 0x10, uint8_t(pc::peek8(0x40, 0x10) | 0x30));
  detect_hardware();
  EXPECT_EQ(hardware_flags().status_port, 0x3BA);
  EXPECT_EQ(hardware_flags().retrace_bit, 0);
  EXPECT_EQ(flag_names(hardware_flags()), "mono_equipment " + flags);
}

// The usable letters of a profile, and the message of each refused one.
struct Requirements {
  const char* machine;
  const char* usable;
  std::map<char, const char*> refused;
};

TEST(Requirements, EveryLetterOnTheProfilesOfTheEdgeCases) {
  const char* analog_monitor = kAnalogMonitorRequiredText;
  const Requirements cases[] = {
      {"vga",
       "013ACDEFGJLMOW",
       {{'2', kMonoRequiredText},
        {'B', kPcjrRequiredText},
        {'H', kHerculesRequiredText},
        {'I', kPlantronicsRequiredText},
        {'K', kPlasmaRequiredText},
        {'N', kIncolorRequiredText},
        {'P', k800x600RequiredTextP},
        {'Q', k800x600RequiredTextQ},
        {'R', k640x400x256RequiredText},
        {'S', k640x480x256RequiredText},
        {'T', k800x600x256RequiredText},
        {'U', k1024x768x2RequiredText},
        {'V', k1024x768x16RequiredText}}},
      {"ega64",
       "013ACDEFJO",
       {{'G', kEga128kRequiredText},
        {'M', kMultisyncRequiredText},
        {'L', kAnalogRequiredText},
        {'K', kPlasmaRequiredText},
        {'W', analog_monitor}}},
      {"hercules", "2H", {{'A', kCgaRequiredText}, {'0', kCgaRequiredText}, {'3', kEnhancedRequiredText},
                          {'E', kEgaMonoOrEnhancedRequiredText}, {'D', kEgaColourRequiredText}, {'K', kPlasmaRequiredText},
                          {'N', kIncolorRequiredText}, {'O', k480LineRequiredText}}},
      {"paradise",
       "013ACDEFGJLMOPQRSW",
       {{'T', k800x600x256RequiredText}, {'U', k1024x768x2RequiredText}, {'V', k1024x768x16RequiredText}}},
      {"cga", "01ACK", {{'B', kPcjrRequiredText}, {'I', kPlantronicsRequiredText}, {'L', kAnalogRequiredText}}},
      {"tandy", "01ABC", {{'I', kPlantronicsRequiredText}, {'K', kPlasmaRequiredText}}},
      {"plantronics", "01ABCIK", {{'D', kEgaColourRequiredText}}},
      {"toshiba", "01ACK", {{'B', kPcjrRequiredText}}},
      {"video7", "013ACDEFGJLMOPQRSTUVW", {{'N', kIncolorRequiredText}, {'H', kHerculesRequiredText}}},
      {"v7chip", "013ACDEFGJLMOPQW", {{'R', k640x400x256RequiredText}, {'U', k1024x768x2RequiredText}}},
      {"orchid", "013ACDEFGJLMOPQRSTUVW", {{'B', kPcjrRequiredText}}},
      {"paradise256", "013ACDEFGJLMOPQRW", {{'S', k640x480x256RequiredText}}},
      {"incolor", "2HN", {{'A', kCgaRequiredText}}},
      {"vga-hercules", "0123ACDEFGHJLMOW", {{'K', kPlasmaRequiredText}}},
  };
  const std::string letters = "0123ABCDEFGHIJKLMNOPQRSTUVW";
  for (const Requirements& c : cases) {
    ViewerPc pc({.machine = c.machine});
    for (char letter : letters) {
      const uint16_t message = check_mode_requirements(uint8_t(letter));
      const bool usable = std::string(c.usable).find(letter) != std::string::npos;
      EXPECT_EQ(message == 0, usable) << c.machine << " " << letter;
      const auto refused = c.refused.find(letter);
      if (refused != c.refused.end()) {
        EXPECT_EQ(message, near_text(refused->second)) << c.machine << " " << letter;
      }
    }
  }
}

TEST(Requirements, ExactTextsAndInvalidLetters) {
  ViewerPc pc({.machine = "cga"});
  const uint16_t message = check_mode_requirements('I');
  ASSERT_NE(message, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(near_bytes(message, 47)), "Plantronics or Plantronics compatable required");
  EXPECT_STREQ(reinterpret_cast<const char*>(near_bytes(check_mode_requirements('H'), 41)),
               "Hercules or Hercules compatible required");
  // P and Q each have a copy of the same words.
  EXPECT_NE(check_mode_requirements('P'), check_mode_requirements('Q'));
  EXPECT_STREQ(reinterpret_cast<const char*>(near_bytes(check_mode_requirements('P'), 35)),
               reinterpret_cast<const char*>(near_bytes(check_mode_requirements('Q'), 35)));
  for (uint16_t letter : {uint16_t('a'), uint16_t('X'), uint16_t('4'), uint16_t('@'), uint16_t(0), uint16_t(0x141)})
    EXPECT_EQ(check_mode_requirements(letter), near_text(kInvalidModeText)) << letter;
}

}  // namespace
}  // namespace vumex
