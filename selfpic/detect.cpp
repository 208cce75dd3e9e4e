#include "selfpic/detect.h"

#include "platform/machine/cpu.h"
#include "selfpic/options.h"
#include "selfpic/picture_layout.h"

namespace vun {

namespace {

constexpr uint16_t kVideoRomSegment = 0xC000;
constexpr uint16_t kRomSignature = 0xAA55;
constexpr uint16_t kMonoStatus = 0x3BA;
constexpr uint8_t kMonoRetrace = 0x80;
constexpr uint16_t kMonoMemory = 0xB000;
constexpr uint16_t kColourMemory = 0xB800;
constexpr uint8_t kFunctionalityAnswer = 0x1B;
constexpr uint8_t kMonoTextMode = 7;

uint8_t current_video_mode() {
  pc::Regs r;
  r.ax = 0x0F00;
  pc::intr(0x10, r);
  return r.al();
}

uint16_t hercules_or_none() { return probe_hercules() ? kAdapterHercules : kAdapterNone; }

// No video ROM: only the cards without one remain, known by their memory. Memory at B000h
// with the Hercules card's vertical sync in its status port is a Hercules card (a plain
// monochrome card, which shows no graphics, does not count); else memory at B800h is a CGA.
uint16_t detect_without_rom() {
  if (probe_video_ram(kMonoMemory) && probe_hercules()) return kAdapterHercules;
  if (probe_video_ram(kColourMemory)) return kAdapterCga;
  return kAdapterNone;
}

}  // namespace

uint32_t read_tick_count() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x1A, r);
  return uint32_t(r.cx) << 16 | r.dx;
}

bool probe_hercules() {
  for (;;) {
    const uint32_t start = read_tick_count();
    if (pc::in8(kMonoStatus) & kMonoRetrace) return true;
    if (read_tick_count() != start) return false;
  }
}

bool probe_video_ram(uint16_t segment) {
  for (uint16_t i = 0; i < 16; ++i) {
    const uint16_t pattern = (i & 1) ? 0x00FF : 0xFF00;
    pc::poke16(segment, uint16_t(i * 2), pattern);
    if (pc::peek16(segment, uint16_t(i * 2)) != pattern) return false;
  }
  return true;
}

uint16_t detect_adapter(uint16_t image_segment) {
  if (pc::peek16(kVideoRomSegment, 0) != kRomSignature) return detect_without_rom();
  pc::Regs r;
  r.ax = 0x1B00;
  r.bx = 0;
  r.es = image_segment;
  r.di = kVarBiosState;
  pc::intr(0x10, r);
  if (r.al() != kFunctionalityAnswer) return current_video_mode() == kMonoTextMode ? hercules_or_none() : kAdapterEga;
  const uint16_t table_offset = pc::peek16(image_segment, kVarBiosState);
  const uint16_t table_segment = pc::peek16(image_segment, kVarBiosState + 2);
  const uint8_t byte0 = pc::peek8(table_segment, table_offset);
  const uint8_t byte2 = pc::peek8(table_segment, uint16_t(table_offset + 2));
  if (current_video_mode() == kMonoTextMode && (byte0 & 0x80)) return hercules_or_none();
  if (byte2 & 0x02) return kAdapterVga;
  // Without mode 11h: a card that lists the 640x350 16-colour mode 10h (the EGA set-up's
  // mode) is driven as an EGA, whatever it says of mode 0Fh; else only CGA modes remain.
  return (byte2 & 0x01) ? kAdapterEga : kAdapterCga;
}

}  // namespace vun
