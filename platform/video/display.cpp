/*
 * Picks the displayed card and hands its registers and memory to the renderer or text reader for
 * that adapter family. Both paths test in the same order: PCjr and Tandy, then CGA, then mono,
 * with whatever is left built as EGA/VGA chips. The refresh timing gives the frame number passed
 * to the renderers and the clock of the next vertical retrace.
 */
#include "platform/video/display.h"

#include <cmath>

#include "platform/video/hardware.h"
#include "platform/video/pcjr.h"
#include "platform/video/render.h"

namespace pc {

namespace {
uint64_t frame_number(Machine& m) {
  double period = refresh_period_clocks(m);
  return period > 0 ? uint64_t(double(m.now()) / period) : 0;
}
}  // namespace

bool render_display(Machine& m, Frame& frame) {
  DisplayCard card = displayed_card(m);
  if (card == DisplayCard::none) return false;
  const VideoRam& ram = video_ram_of(m, card);
  if (card == DisplayCard::pcjr || card == DisplayCard::tandy) {
    // The PCjr picture comes from the machine's own memory, the Tandy one from the card's video
    // RAM.
    const uint8_t* memory = card == DisplayCard::pcjr ? m.memory() : ram.bytes;
    return render_pcjr(m.record<PcjrRegs>(kPcjrRecord), memory, card == DisplayCard::tandy, frame_number(m), frame);
  }
  if (is_cga_family(card)) return render_cga(m.record<CgaRegs>(kCgaRecord), ram, card, frame_number(m), frame);
  if (is_mono_family(card)) return render_mono(m.record<MonoRegs>(kMonoRecord), ram, card, frame_number(m), frame);
  EgaVgaChips chips(m.record<EgaVgaState>(kEgaVgaRecord), card);
  return render_ega_vga(chips, ram, frame_number(m), frame);
}

uint64_t display_frame_number(Machine& m) { return frame_number(m); }

uint64_t next_retrace_start(Machine& m, uint64_t after_clocks) {
  RefreshTiming t = refresh_timing(m);
  if (!(t.frame_clocks > 0)) return kNever;
  // Frames are counted from clock 0. With 1000-clock frames and retrace at 900, a query at 950
  // first gives 900, which has passed, so one frame is added and the result is 1900.
  double start = std::floor(double(after_clocks) / t.frame_clocks) * t.frame_clocks + t.retrace_start_clocks;
  auto at = uint64_t(std::ceil(start));
  if (at <= after_clocks) at = uint64_t(std::ceil(start + t.frame_clocks));
  // The result stays later than the query even if rounding in double lost the difference.
  return at > after_clocks ? at : after_clocks + 1;
}

bool read_text_screen(Machine& m, TextScreen& screen) {
  DisplayCard card = displayed_card(m);
  if (card == DisplayCard::none) return false;
  const VideoRam& ram = video_ram_of(m, card);
  if (card == DisplayCard::pcjr || card == DisplayCard::tandy) {
    const uint8_t* memory = card == DisplayCard::pcjr ? m.memory() : ram.bytes;
    return text_pcjr(m.record<PcjrRegs>(kPcjrRecord), memory, card == DisplayCard::tandy, screen);
  }
  if (is_cga_family(card)) return text_cga(m.record<CgaRegs>(kCgaRecord), ram, card, screen);
  if (is_mono_family(card)) return text_mono(m.record<MonoRegs>(kMonoRecord), ram, card, screen);
  EgaVgaChips chips(m.record<EgaVgaState>(kEgaVgaRecord), card);
  return text_ega_vga(chips, ram, screen);
}

}  // namespace pc
