/*
 * Maps the profile's cards to their families, memory sizes, records and timing, and attaches their
 * adapters. Registers and video memory live in machine records, so the timing functions can look
 * at them afresh on each call without holding an adapter. The family tests drive the branches
 * throughout, and their order matters because the PCjr and Tandy also count as CGA cards.
 */
#include "platform/video/hardware.h"

#include <memory>

#include "platform/bios/bda.h"
#include "platform/video/cga.h"
#include "platform/video/ega_vga.h"
#include "platform/video/hercules.h"
#include "platform/video/pcjr.h"

namespace pc {

namespace {
// The second card of a two-card machine keeps its memory apart from the first's.
constexpr const char* kSecondVideoRamRecord = "video.ram.second";
}  // namespace

bool is_cga_family(DisplayCard card) {
  switch (card) {
    case DisplayCard::cga:
    case DisplayCard::plantronics:
    case DisplayCard::att:
    case DisplayCard::toshiba:
    case DisplayCard::pcjr:
    case DisplayCard::tandy: return true;
    default: return false;
  }
}

bool is_mono_family(DisplayCard card) {
  return card == DisplayCard::mda || card == DisplayCard::hercules || card == DisplayCard::incolor;
}

bool is_ega_card(DisplayCard card) {
  return card == DisplayCard::ega || card == DisplayCard::ega64 || card == DisplayCard::ega_mono ||
         card == DisplayCard::ega_multisync;
}

// Defined by exclusion: a new DisplayCard value counts as EGA/VGA here, and gets that adapter,
// unless one of the other two family tests lists it.
bool is_ega_vga_family(DisplayCard card) {
  return card != DisplayCard::none && !is_cga_family(card) && !is_mono_family(card);
}

// The equipment word is read on each call, so a program that changes its video bits switches the
// displayed card at once. With one card the word is not consulted.
DisplayCard displayed_card(Machine& m) {
  const Profile& p = m.profile();
  if (p.second_card == DisplayCard::none) return p.card;
  bool mono = (m.read16(bda::at(bda::kEquipment)) & bda::kEquipVideoMask) == bda::kEquipVideoMono;
  return mono ? p.second_card : p.card;
}

VideoRam& video_ram_of(Machine& m, DisplayCard card) {
  // Any card other than the profile's second one gets the first card's record.
  bool second = m.profile().second_card != DisplayCard::none && card == m.profile().second_card;
  return m.record<VideoRam>(second ? kSecondVideoRamRecord : kVideoRamRecord);
}

uint32_t card_memory_bytes(DisplayCard card) {
  switch (card) {
    case DisplayCard::none: return 0;
    case DisplayCard::mda: return kMdaMemoryBytes;
    case DisplayCard::hercules: return kHerculesMemoryBytes;
    case DisplayCard::incolor: return 4 * kInColorPlaneBytes;
    case DisplayCard::pcjr: return 2 * kPcjrPageBytes;
    case DisplayCard::tandy: return kTandyMemoryBytes;
    default: {
      // The PCjr and Tandy have their own cases above, so only the other CGA-family cards get this
      // far.
      if (is_cga_family(card)) return cga_memory_bytes(card);
      // The chips object needs a state to work on; a throwaway one gives the memory size without
      // touching the machine's registers.
      EgaVgaState scratch;
      return EgaVgaChips(scratch, card).memory_bytes;
    }
  }
}

uint32_t video_memory_bytes(const Machine& m) { return card_memory_bytes(m.profile().card); }

uint8_t ega_switch_setting(const Machine& m) {
  switch (m.profile().card) {
    case DisplayCard::ega:
    case DisplayCard::ega64:
    case DisplayCard::ega_multisync: return kEgaEnhancedSwitches;
    case DisplayCard::ega_mono: return kEgaMonoSwitches;
    default: return 0;
  }
}

RefreshTiming refresh_timing(Machine& m) {
  DisplayCard card = displayed_card(m);
  VideoRam& ram = video_ram_of(m, card);
  auto of_6845 = [](const Timing6845& t) { return RefreshTiming{t.frame_clocks, t.sync_line * t.line_clocks}; };
  switch (card) {
    case DisplayCard::none: return {};
    // Taken before the CGA family test below, which would accept these two cards and read the CGA
    // record instead of theirs.
    case DisplayCard::pcjr:
    case DisplayCard::tandy: {
      PcjrRegs& r = m.record<PcjrRegs>(kPcjrRecord);
      // A temporary adapter over the shared registers, never attached; it serves only to work out
      // the character clock.
      PcjrAdapter a(m, r, ram, card == DisplayCard::tandy);
      return of_6845(timing_6845(Crtc6845(r.crtc), a.char_clock_hz()));
    }
    default: break;
  }
  if (is_cga_family(card)) {
    CgaRegs& r = m.record<CgaRegs>(kCgaRecord);
    return of_6845(timing_6845(Crtc6845(r.crtc), cga_char_clock_hz(r.mode_control)));
  }
  if (is_mono_family(card)) {
    MonoRegs& r = m.record<MonoRegs>(kMonoRecord);
    MonoAdapter a(m, r, ram, card);
    return of_6845(timing_6845(Crtc6845(r.crtc), a.char_clock_hz()));
  }
  VgaTiming t = vga_timing(EgaVgaChips(m.record<EgaVgaState>(kEgaVgaRecord), card));
  return {t.frame_clocks, t.retrace_start * t.line_clocks};
}

double refresh_period_clocks(Machine& m) { return refresh_timing(m).frame_clocks; }

void install_display_hardware(Machine& m) {
  const Profile& p = m.profile();
  DisplayCard card = p.card;
  // Leaves before the second card is looked at, so a second card is attached only beside a first
  // one.
  if (card == DisplayCard::none) return;
  VideoRam& ram = video_ram_of(m, card);
  // The device objects bind this process to the shared registers; the machine keeps them.
  if (card == DisplayCard::pcjr || card == DisplayCard::tandy) {
    // The machine takes ownership first and attach runs on the kept object, so the adapter
    // outlives this function.
    m.keep(std::make_unique<PcjrAdapter>(m, m.record<PcjrRegs>(kPcjrRecord), ram, card == DisplayCard::tandy))->attach();
  } else if (is_cga_family(card)) {
    m.keep(std::make_unique<CgaAdapter>(m, m.record<CgaRegs>(kCgaRecord), ram, card))->attach();
  } else if (is_mono_family(card)) {
    m.keep(std::make_unique<MonoAdapter>(m, m.record<MonoRegs>(kMonoRecord), ram, card))->attach();
  } else {
    EgaVgaState& state = m.record<EgaVgaState>(kEgaVgaRecord);
    // Only a fresh machine gets its switches from the profile; a process joining a running one
    // leaves the shared value alone.
    if (m.fresh()) state.switches = ega_switch_setting(m);
    m.keep(std::make_unique<EgaVgaAdapter>(m, state, ram, card))->attach();
  }
  // A monochrome card beside the colour card takes the monochrome ports and B000h-B7FFh.
  if (is_mono_family(p.second_card)) {
    // This is the same register record refresh_timing reads when the equipment word selects the
    // monochrome card, so timing follows what this adapter writes.
    MonoRegs& regs = m.record<MonoRegs>(kMonoRecord);
    m.keep(std::make_unique<MonoAdapter>(m, regs, video_ram_of(m, p.second_card), p.second_card))->attach(true);
  }
}

}  // namespace pc
