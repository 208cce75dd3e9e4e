#include "platform/video/hardware.h"

#include "platform/video/cga.h"
#include "platform/video/ega_vga.h"
#include "platform/video/hercules.h"

namespace pc {

bool is_ega_vga_family(DisplayCard card) {
  switch (card) {
    case DisplayCard::none:
    case DisplayCard::mda:
    case DisplayCard::hercules:
    case DisplayCard::cga: return false;
    default: return true;
  }
}

bool is_super_vga(DisplayCard card) {
  return card == DisplayCard::paradise || card == DisplayCard::ati || card == DisplayCard::trident ||
         card == DisplayCard::tseng;
}

uint32_t video_memory_bytes(const Machine& m) {
  DisplayCard card = m.profile().card;
  switch (card) {
    case DisplayCard::none: return 0;
    case DisplayCard::mda: return kMdaMemoryBytes;
    case DisplayCard::hercules: return kHerculesMemoryBytes;
    case DisplayCard::cga: return kCgaMemoryBytes;
    default: {
      EgaVgaState scratch;
      return EgaVgaChips(scratch, card).memory_bytes;
    }
  }
}

uint8_t ega_switch_setting(const Machine& m) {
  switch (m.profile().card) {
    case DisplayCard::ega:
    case DisplayCard::ega64: return kEgaEnhancedSwitches;
    case DisplayCard::ega_mono: return kEgaMonoSwitches;
    default: return 0;
  }
}

double refresh_period_clocks(Machine& m) {
  DisplayCard card = m.profile().card;
  switch (card) {
    case DisplayCard::none: return 0;
    case DisplayCard::cga: {
      CgaRegs& r = m.record<CgaRegs>(kCgaRecord);
      CgaAdapter a(m, r, m.record<VideoRam>(kVideoRamRecord));
      return timing_6845(Crtc6845(r.crtc), a.char_clock_hz()).frame_clocks;
    }
    case DisplayCard::mda:
    case DisplayCard::hercules: {
      MonoRegs& r = m.record<MonoRegs>(kMonoRecord);
      MonoAdapter a(m, r, m.record<VideoRam>(kVideoRamRecord), card == DisplayCard::hercules);
      return timing_6845(Crtc6845(r.crtc), a.char_clock_hz()).frame_clocks;
    }
    default:
      return vga_timing(EgaVgaChips(m.record<EgaVgaState>(kEgaVgaRecord), card)).frame_clocks;
  }
}

void install_display_hardware(Machine& m) {
  DisplayCard card = m.profile().card;
  if (card == DisplayCard::none) return;
  VideoRam& ram = m.record<VideoRam>(kVideoRamRecord);
  // The device objects bind this process to the shared registers; the machine keeps them.
  switch (card) {
    case DisplayCard::cga: m.keep(std::make_unique<CgaAdapter>(m, m.record<CgaRegs>(kCgaRecord), ram))->attach(); break;
    case DisplayCard::mda:
    case DisplayCard::hercules:
      m.keep(std::make_unique<MonoAdapter>(m, m.record<MonoRegs>(kMonoRecord), ram, card == DisplayCard::hercules))
          ->attach();
      break;
    default: {
      EgaVgaState& state = m.record<EgaVgaState>(kEgaVgaRecord);
      if (m.fresh()) state.switches = ega_switch_setting(m);
      m.keep(std::make_unique<EgaVgaAdapter>(m, state, ram, card))->attach();
      break;
    }
  }
}

}  // namespace pc
