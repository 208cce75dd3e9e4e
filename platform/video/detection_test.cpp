// What detection code finds on every machine profile: the adapter test of the
// self-displaying pictures and the picture viewer's hardware probes, each written here from
// its description as small functions of the test's own. The probes leave the memory and
// registers they touch as they found them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mouse/mouse.h"
#include "platform/video/bios_test_util.h"
#include "platform/video/cga.h"
#include "platform/video/ega_vga.h"
#include "platform/video/hardware.h"
#include "platform/video/hercules.h"
#include "platform/video/pcjr.h"

namespace pc {
namespace {

using namespace testing_video;

constexpr uint16_t kNoAdapter = 0xFFFF;
constexpr uint16_t kStateBuffer = 0x0050;  // segment of a free 64-byte buffer

// ---- the self-displaying picture's adapter detection ----

bool probe_hercules() {
  // The tick is read before the port, so the port is sampled at least once and the wait ends at
  // the first tick change. It needs machine time to advance while polling.
  for (;;) {
    uint32_t before = tick_count();
    if (in8(0x3BA) & 0x80) return true;
    if (tick_count() != before) return false;
  }
}

// Each word is read back at once, with the bytes FFh and 00h swapping places from word to word.
// The pattern stays in the first 32 bytes of the segment afterwards.
bool probe_video_ram(uint16_t segment) {
  for (uint16_t i = 0; i < 16; ++i) {
    uint16_t word = (i & 1) ? 0x00FF : 0xFF00;
    poke16(segment, uint16_t(i * 2), word);
    if (peek16(segment, uint16_t(i * 2)) != word) return false;
  }
  return true;
}

// Without a video ROM: CGA memory first, then a Hercules card's.
uint16_t detect_adapter() {
  // An option ROM starts with the bytes 55h AAh, which read as the word AA55h.
  if (peek16(0xC000, 0) != 0xAA55) {
    if (probe_video_ram(0xB800)) return 1;
    if (probe_video_ram(0xB000) && probe_hercules()) return 7;
    return kNoAdapter;
  }
  Regs r;
  r.ax = 0x1B00, r.bx = 0, r.es = kStateBuffer, r.di = 0x0000;
  intr(0x10, r);
  if (r.al() == 0x1B) {
    // The buffer starts with a far pointer, offset first, to the BIOS's static table; the support
    // bits are read from there, not from the buffer.
    uint16_t off = peek16(kStateBuffer, 0), seg = peek16(kStateBuffer, 2);
    uint8_t b0 = peek8(seg, off), b1 = peek8(seg, uint16_t(off + 1)), b2 = peek8(seg, uint16_t(off + 2));
    uint8_t mode = int10(0x0F00).al();
    if (mode == 7 && (b0 & 0x80)) return probe_hercules() ? 7 : kNoAdapter;
    if (b2 & 0x02) return 9;
    return (b1 & 0x80) || (b2 & 0x01) ? 3 : 1;
  }
  // A video ROM that does not answer function 1Bh is judged by its current mode. In mode 7 without
  // the Hercules bit the result is kNoAdapter, as the ega_mono case expects.
  uint8_t mode = int10(0x0F00).al();
  if (mode == 7) return probe_hercules() ? 7 : kNoAdapter;
  return 3;
}

// ---- the picture viewer's hardware probes ----

struct Flags {
  bool cga = false, mono = false, ega_colour = false, ega_mono = false, ega_64k = false;
  bool enhanced_display = false, pcjr = false, cga_32k = false, hercules = false, incolor = false;
  bool tandy = false, toshiba = false, v7_chip = false, v7_bios = false, paradise = false;
  bool orchid_genoa = false, svga_512k = false, analog_display = false, ps2_bios = false, no_snow = false;
};

bool probe_adapter(uint16_t segment, uint16_t port) {
  uint16_t kept = peek16(segment, 0);
  poke16(segment, 0, 0x1234);
  bool ok = peek16(segment, 0) == 0x1234;
  if (ok) {
    // EDCBh is the complement of 1234h, so between them the two writes test each bit both as 0 and
    // as 1.
    poke16(segment, 0, 0xEDCB);
    ok = peek16(segment, 0) == 0xEDCB;
  }
  // Put back before the result is judged, so a failed probe restores the word too.
  poke16(segment, 0, kept);
  if (!ok) return false;
  // Register 0Fh, the cursor's low byte, is used because it reads back. Its old value is restored
  // below, but the index register stays at 0Fh.
  out8(port, 0x0F);
  uint8_t old = in8(uint16_t(port + 1));
  out8(uint16_t(port + 1), 0x5A);
  for (int i = 0; i < 20; ++i) in8(0x80);
  uint8_t back = in8(uint16_t(port + 1));
  out8(uint16_t(port + 1), old);
  return back == 0x5A;
}

// The identity is read with register 0Ch cleared, then written to sequencer register 6 with its
// halves swapped, which must read back 0, and as it stands, which must read back 1. An identity of
// 12h would write 21h and then 12h. The reads from 3C5h rely on index 6 still being selected.
bool probe_v7_registers() {
  uint8_t kept = indexed_read(0x3D4, 0x0C);
  indexed_write(0x3D4, 0x0C, 0);
  uint8_t id = indexed_read(0x3D4, 0x1F);
  bool found = false;
  indexed_write(0x3C4, 0x06, uint8_t(id << 4 | id >> 4));
  if (in8(0x3C5) == 0) {
    indexed_write(0x3C4, 0x06, id);
    found = in8(0x3C5) == 1;
  }
  indexed_write(0x3D4, 0x0C, kept);
  return found;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool rom_has_tandy() {
  // The last start tried is 7FFBh, which puts the final letter at 7FFFh, so the search stays
  // within the 32 KB.
  for (uint32_t o = 0; o + 5 <= 0x8000; ++o) {
    if (peek8(0xF800, uint16_t(o)) != 'T') continue;
    if (peek8(0xF800, uint16_t(o + 1)) == 'a' && peek8(0xF800, uint16_t(o + 2)) == 'n' &&
        peek8(0xF800, uint16_t(o + 3)) == 'd' && peek8(0xF800, uint16_t(o + 4)) == 'y')
      return true;
  }
  return false;
}

// The one-time part of the viewer's detection, steps 1 to 8 (the processor class of step 9
// is the profile's, tested with the profile).
Flags detect_hardware() {
  // The order matters: the Hercules test needs the mono and ega_mono results, and the 32 KB test
  // at the end is skipped on the strength of flags set by the steps before it.
  Flags f;
  f.cga = probe_adapter(0xB800, 0x3D4);
  f.mono = probe_adapter(0xB000, 0x3B4);
  if (f.cga && peek8(0xFE00, 0) == 'T') {
    // One character that is not a digit among the four after the T clears the result.
    bool digits = true;
    for (uint16_t i = 1; i <= 4; ++i) digits = digits && is_digit(peek8(0xFE00, i));
    f.toshiba = digits;
  }
  uint8_t model = peek8(0xF000, 0xFFFE);
  if (model == 0xFD) f.pcjr = true;
  if (model == 0xFA) f.ps2_bios = true;
  if (peek16(0x0040, 0xA8) != 0 && peek16(0xC000, 0x1E) == 0x4249) {
    uint8_t info = peek8(0x0040, 0x87);
    if (info & 0x02) {
      f.ega_mono = true;
    } else {
      f.ega_colour = f.no_snow = true;
    }
    // Both size bits clear means 64 KB; any other combination leaves the flag off.
    if ((info & 0x60) == 0) f.ega_64k = true;
    uint8_t sw = peek8(0x0040, 0x88) & 0x0F;
    if (sw == 9 || sw == 3) f.enhanced_display = true;
  }
  if (f.mono) {
    // Looks for a change from the first sample, so it works whether the bit starts set or clear. A
    // card whose bit 7 stays constant uses up all 32000 tries and is left as plain mono.
    uint8_t first = in8(0x3BA) & 0x80;
    for (int i = 0; i < 32000; ++i) {
      in8(0x80);
      if ((in8(0x3BA) & 0x80) != first) {
        f.hercules = true;
        // Bits 4 to 6 must read 101b. With a monochrome EGA already found the test is not made.
        if (!f.ega_mono && (in8(0x3BA) & 0x70) == 0x50) f.incolor = true;
        break;
      }
    }
  }
  Regs r;
  r.ax = 0x1B00, r.bx = 0, r.es = kStateBuffer, r.di = 0x0000;
  intr(0x10, r);
  bool mode_13h = false;
  if (r.al() == 0x1B) {
    f.ps2_bios = true;
    uint16_t off = peek16(kStateBuffer, 0), seg = peek16(kStateBuffer, 2);
    uint8_t b1 = peek8(seg, uint16_t(off + 1)), b2 = peek8(seg, uint16_t(off + 2));
    if (b1 & 0x40) f.ega_colour = f.no_snow = true;
    if (b2 & 0x01) f.enhanced_display = true;
    mode_13h = b2 & 0x08;
  }
  // The chip probes run only where the BIOS table reports this mode, which keeps their writes to
  // extended registers away from older cards.
  if (mode_13h) {
    Regs d = int10(0x1A00);
    // Display codes up to 6 in both halves mean no analog display. A code of 8 sets the flag, and
    // so does a BIOS that does not answer the call.
    if (!(d.al() == 0x1A && d.bl() <= 6 && d.bh() <= 6)) {
      f.analog_display = true;
      // The first match ends the chain, so a card gets at most one chip flag and later probes are
      // not run on it.
      Regs v = int10(0x6F00, 0);
      if (v.bx == 0x5637) {
        f.v7_bios = true;
        // The top bit of AH is dropped before the comparison: 82h counts as 2 and sets the flag,
        // 81h counts as 1 and does not.
        if ((int10(0x6F07).ah() & 0x7F) > 1) f.svga_512k = true;
      } else if (probe_v7_registers()) {
        f.v7_chip = true;
      } else if (uint8_t s = in8(0x3CD); (s == 0 || s == 0x40) && indexed_read(0x3C4, 0x06) == 0) {
        f.orchid_genoa = f.svga_512k = true;
      } else if (indexed_read(0x3CE, 0x09) == 0) {
        Regs p = int10(0x007F, 0x0200);
        if (p.bx == 0x7F00) {
          f.paradise = true;
          // A CH of 8 sets the flag while 4 does not; this is what separates the paradise and
          // paradise256 cases.
          if (p.ch() > 4) f.svga_512k = true;
        }
      }
    }
  }
  // Toshiba and PCjr machines are left out here, so their expected flags have no cga_32k.
  if (f.cga && !f.ega_colour && !f.ps2_bios && !f.toshiba && !f.pcjr) {
    if (rom_has_tandy()) {
      f.tandy = f.cga_32k = true;
    } else {
      uint16_t kept = peek16(0xB800, 0), kept_high = peek16(0xB800, 0x4000);
      // The high word must be written first. On a 16 KB card offset 4000h is the same cell as
      // offset 0, so the second write replaces 1234h and EDCBh comes back; with 32 KB the first
      // value survives.
      poke16(0xB800, 0x4000, 0x1234);
      poke16(0xB800, 0, 0xEDCB);
      uint16_t back = peek16(0xB800, 0x4000);
      // Where the two offsets share a cell both saved words are equal, so the order of putting
      // them back does not matter.
      poke16(0xB800, 0x4000, kept_high);
      poke16(0xB800, 0, kept);
      if (back == 0x1234) f.cga_32k = true;
    }
  }
  return f;
}

// Names come out in the fixed order of the calls below, with one space between them. The expected
// strings in the test must follow that order exactly, whatever order the probes set the flags in.
std::string flag_list(const Flags& f) {
  std::string s;
  auto add = [&s](bool on, const char* name) {
    if (!on) return;
    if (!s.empty()) s += ' ';
    s += name;
  };
  add(f.cga, "cga");
  add(f.mono, "mono");
  add(f.ega_colour, "ega_colour");
  add(f.ega_mono, "ega_mono");
  add(f.ega_64k, "ega_64k");
  add(f.enhanced_display, "enhanced");
  add(f.pcjr, "pcjr");
  add(f.cga_32k, "cga_32k");
  add(f.hercules, "hercules");
  add(f.incolor, "incolor");
  add(f.tandy, "tandy");
  add(f.toshiba, "toshiba");
  add(f.v7_chip, "v7_chip");
  add(f.v7_bios, "v7_bios");
  add(f.paradise, "paradise");
  add(f.orchid_genoa, "orchid_genoa");
  add(f.svga_512k, "svga_512k");
  add(f.analog_display, "analog");
  add(f.ps2_bios, "ps2_bios");
  add(f.no_snow, "no_snow");
  return s;
}

// What the probes may touch: the memory words they test and the CRT controllers' registers.
struct Touched {
  std::vector<uint16_t> words;
  std::vector<uint8_t> crtc;
  bool operator==(const Touched&) const = default;
};

// Reads the machine's records directly instead of through ports, so taking the snapshot does not
// move an index register. Both cards are covered, and an absent one adds nothing.
Touched touched(Machine& m) {
  Touched t;
  for (uint32_t address : {0xB8000u, 0xB8000u + 0x4000, 0xB0000u}) t.words.push_back(m.read16(address));
  auto add = [&t](const uint8_t* regs, size_t count) { t.crtc.insert(t.crtc.end(), regs, regs + count); };
  const Profile& p = m.profile();
  for (DisplayCard card : {p.card, p.second_card}) {
    if (card == DisplayCard::pcjr || card == DisplayCard::tandy) add(m.record<PcjrRegs>(kPcjrRecord).crtc.reg, 18);
    else if (is_cga_family(card)) add(m.record<CgaRegs>(kCgaRecord).crtc.reg, 18);
    else if (is_mono_family(card)) add(m.record<MonoRegs>(kMonoRecord).crtc.reg, 18);
    else if (card != DisplayCard::none) add(m.record<EgaVgaState>(kEgaVgaRecord).crtc.reg, kCrtcRegisters);
  }
  return t;
}

// Shared by the plain VGA and by the cards that none of the chip probes recognise.
const char* const kVgaSet = "cga ega_colour enhanced analog ps2_bios no_snow";

TEST(Detection, EveryProfileShowsWhatItsCardsShow) {
  struct Case {
    DisplayCard card, second;
    uint16_t adapter;  // what the self-displaying picture finds
    std::string flags;  // the viewer's flags that are set (all others clear)
  };
  const std::string vga = kVgaSet;
  const Case cases[] = {
      {DisplayCard::none, DisplayCard::none, kNoAdapter, ""},
      {DisplayCard::mda, DisplayCard::none, kNoAdapter, "mono"},
      {DisplayCard::hercules, DisplayCard::none, 7, "mono hercules"},
      {DisplayCard::incolor, DisplayCard::none, 7, "mono hercules incolor"},
      {DisplayCard::cga, DisplayCard::none, 1, "cga"},
      {DisplayCard::plantronics, DisplayCard::none, 1, "cga cga_32k"},
      {DisplayCard::att, DisplayCard::none, 1, "cga cga_32k"},
      {DisplayCard::toshiba, DisplayCard::none, 1, "cga toshiba"},
      {DisplayCard::pcjr, DisplayCard::none, 1, "cga pcjr"},
      {DisplayCard::tandy, DisplayCard::none, 1, "cga cga_32k tandy"},
      {DisplayCard::ega, DisplayCard::none, 3, "cga ega_colour enhanced no_snow"},
      {DisplayCard::ega64, DisplayCard::none, 3, "cga ega_colour ega_64k enhanced no_snow"},
      {DisplayCard::ega_mono, DisplayCard::none, kNoAdapter, "mono ega_mono"},
      {DisplayCard::ega_multisync, DisplayCard::none, 3, "cga ega_colour enhanced no_snow"},
      {DisplayCard::mcga, DisplayCard::none, 1, "cga analog ps2_bios"},
      {DisplayCard::vga, DisplayCard::none, 9, vga},
      {DisplayCard::paradise, DisplayCard::none, 9, "cga ega_colour enhanced paradise svga_512k analog ps2_bios no_snow"},
      {DisplayCard::paradise256, DisplayCard::none, 9, "cga ega_colour enhanced paradise analog ps2_bios no_snow"},
      {DisplayCard::ati, DisplayCard::none, 9, vga},
      {DisplayCard::trident, DisplayCard::none, 9, vga},
      {DisplayCard::tseng, DisplayCard::none, 9,
       "cga ega_colour enhanced orchid_genoa svga_512k analog ps2_bios no_snow"},
      {DisplayCard::video7, DisplayCard::none, 9, "cga ega_colour enhanced v7_bios svga_512k analog ps2_bios no_snow"},
      {DisplayCard::v7chip, DisplayCard::none, 9, "cga ega_colour enhanced v7_chip analog ps2_bios no_snow"},
      {DisplayCard::orchid, DisplayCard::none, 9,
       "cga ega_colour enhanced orchid_genoa svga_512k analog ps2_bios no_snow"},
      {DisplayCard::vga, DisplayCard::hercules, 9, "cga mono ega_colour enhanced hercules analog ps2_bios no_snow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(card_name(c.card)) + (c.second != DisplayCard::none ? "+second" : ""));
    // A fresh machine for each case, so nothing a probe leaves behind can reach the next one.
    auto m = boot_machine(c.card, c.second);
    install_mouse(*m);  // more of the platform's handlers in the ROM area
    // Something in the words the probes test, so that putting them back shows.
    if (c.card != DisplayCard::none) {
      // The two values differ from each other and from the probes' patterns, so a probe that
      // restored nothing, or the wrong word, would fail the comparison.
      poke16(0xB800, 0, 0x4321);
      poke16(0xB000, 0, 0x8765);
    }
    Touched before = touched(*m);
    EXPECT_EQ(flag_list(detect_hardware()), c.flags);
    EXPECT_TRUE(touched(*m) == before);
    // Must stay after the comparison, since detect_adapter may leave its test pattern in the very
    // words that touched() reads.
    EXPECT_EQ(detect_adapter(), c.adapter);
  }
}

}  // namespace
}  // namespace pc
