#include "platform/video/display.h"

#include <cmath>

#include "platform/video/hardware.h"
#include "platform/video/render.h"

namespace pc {

namespace {
uint64_t frame_number(Machine& m) {
  double period = refresh_period_clocks(m);
  return period > 0 ? uint64_t(double(m.now()) / period) : 0;
}
}  // namespace

bool render_display(Machine& m, Frame& frame) {
  DisplayCard card = m.profile().card;
  switch (card) {
    case DisplayCard::none: return false;
    case DisplayCard::cga:
      return render_cga(m.record<CgaRegs>(kCgaRecord), m.record<VideoRam>(kVideoRamRecord), frame_number(m), frame);
    case DisplayCard::mda:
    case DisplayCard::hercules:
      return render_mono(m.record<MonoRegs>(kMonoRecord), m.record<VideoRam>(kVideoRamRecord),
                         card == DisplayCard::hercules, frame_number(m), frame);
    default: {
      EgaVgaChips chips(m.record<EgaVgaState>(kEgaVgaRecord), card);
      return render_ega_vga(chips, m.record<VideoRam>(kVideoRamRecord), frame_number(m), frame);
    }
  }
}

bool read_text_screen(Machine& m, TextScreen& screen) {
  DisplayCard card = m.profile().card;
  switch (card) {
    case DisplayCard::none: return false;
    case DisplayCard::cga:
      return text_cga(m.record<CgaRegs>(kCgaRecord), m.record<VideoRam>(kVideoRamRecord), screen);
    case DisplayCard::mda:
    case DisplayCard::hercules:
      return text_mono(m.record<MonoRegs>(kMonoRecord), m.record<VideoRam>(kVideoRamRecord),
                       card == DisplayCard::hercules, screen);
    default: {
      EgaVgaChips chips(m.record<EgaVgaState>(kEgaVgaRecord), card);
      return text_ega_vga(chips, m.record<VideoRam>(kVideoRamRecord), screen);
    }
  }
}

}  // namespace pc
