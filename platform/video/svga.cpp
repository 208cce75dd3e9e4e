/*
 * Routes each super-VGA operation to the chip of the selected card. SuperVga builds a temporary
 * chip object over that card's block in the shared SvgaRegs for each forwarded register access, so
 * whatever must outlast a call has to live in those registers. Register and port writes set the
 * bank state that write_base and read_base later turn into window offsets. A false result from a
 * register hook leaves the index to the standard chip.
 */
#include "platform/video/svga.h"

#include "platform/video/bios_svga.h"

namespace pc {

bool is_super_vga(DisplayCard card) { return vbios::svga_bios(card) != nullptr; }

// The default also catches cards that are not super-VGA, so a plain VGA would get 512 KB here;
// check is_super_vga first.
uint32_t super_vga_memory_bytes(DisplayCard card) {
  switch (card) {
    case DisplayCard::paradise256: return 256 * 1024;
    case DisplayCard::trident:
    case DisplayCard::tseng: return 1024 * 1024;
    default: return 512 * 1024;
  }
}

bool SuperVga::seq_write(uint8_t index, uint8_t value) {
  switch (card_) {
    case DisplayCard::trident: return TridentChip(r_.trident).seq_write(index, value);
    case DisplayCard::video7:
    case DisplayCard::v7chip: return Video7Chip(r_.video7, misc_, crtc_).seq_write(index, value);
    default: return false;
  }
}

bool SuperVga::seq_read(uint8_t index, uint8_t& value) {
  switch (card_) {
    // A read can change state: reading index 0Bh switches the Trident to its new registers, where
    // 0Eh is the bank.
    case DisplayCard::trident: return TridentChip(r_.trident).seq_read(index, value);
    case DisplayCard::video7:
    case DisplayCard::v7chip: return Video7Chip(r_.video7, misc_, crtc_).seq_read(index, value);
    default: return false;
  }
}

bool SuperVga::gc_write(uint8_t index, uint8_t value) {
  bool paradise = card_ == DisplayCard::paradise || card_ == DisplayCard::paradise256;
  return paradise && ParadiseChip(r_.paradise).gc_write(index, value);
}

bool SuperVga::gc_read(uint8_t index, uint8_t& value) {
  bool paradise = card_ == DisplayCard::paradise || card_ == DisplayCard::paradise256;
  return paradise && ParadiseChip(r_.paradise).gc_read(index, value);
}

bool SuperVga::crtc_read(uint8_t index, uint8_t& value) const {
  bool video7 = card_ == DisplayCard::video7 || card_ == DisplayCard::v7chip;
  return video7 && Video7Chip(r_.video7, misc_, crtc_).crtc_read(index, value);
}

bool SuperVga::claims_port(uint16_t port) const {
  switch (card_) {
    case DisplayCard::ati: return AtiChip::claims_port(port);
    case DisplayCard::tseng: return TsengChip::claims_port(port);
    case DisplayCard::orchid: return OrchidChip::claims_port(port);
    default: return false;
  }
}

uint8_t SuperVga::in8(uint16_t port) {
  switch (card_) {
    case DisplayCard::ati: return AtiChip(r_.ati).in8(port);
    case DisplayCard::tseng: return TsengChip(r_.tseng).in8(port);
    case DisplayCard::orchid: return OrchidChip(r_.orchid).in8(port);
    // Cards without ports of their own read FFh, so ask claims_port before using the result.
    default: return 0xFF;
  }
}

void SuperVga::out8(uint16_t port, uint8_t value) {
  switch (card_) {
    case DisplayCard::ati: AtiChip(r_.ati).out8(port, value); break;
    case DisplayCard::tseng: TsengChip(r_.tseng).out8(port, value); break;
    case DisplayCard::orchid: OrchidChip(r_.orchid).out8(port, value); break;
    default: break;
  }
}

uint32_t SuperVga::write_base() const {
  switch (card_) {
    case DisplayCard::paradise:
    // The window moves in 4 KB steps: register value 0Fh gives F000h, so byte FF00h appears at
    // window offset F00h.
    case DisplayCard::paradise256: return ParadiseChip(r_.paradise).window_base();
    case DisplayCard::ati: return AtiChip(r_.ati).window_base();
    case DisplayCard::trident: return TridentChip(r_.trident).window_base();
    case DisplayCard::tseng: return TsengChip(r_.tseng).write_base();
    case DisplayCard::video7:
    // The bank also depends on the misc output register: bank 3 has F9h = 1 and misc bit 5 set,
    // giving 30000h.
    case DisplayCard::v7chip: return Video7Chip(r_.video7, misc_, crtc_).write_base();
    case DisplayCard::orchid: return OrchidChip(r_.orchid).write_base();
    default: return 0;
  }
}

uint32_t SuperVga::read_base() const {
  switch (card_) {
    case DisplayCard::tseng: return TsengChip(r_.tseng).read_base();
    case DisplayCard::video7:
    case DisplayCard::v7chip: return Video7Chip(r_.video7, misc_, crtc_).read_base();
    case DisplayCard::orchid: return OrchidChip(r_.orchid).read_base();
    // Cards with a single bank read where they write; on the Tseng, 3CDh = 12h writes at 20000h
    // but reads at 10000h.
    default: return write_base();
  }
}

namespace vbios {

// A null result is what makes a card count as not super-VGA, so a new card needs an entry here.
const SvgaBios* svga_bios(DisplayCard card) {
  switch (card) {
    case DisplayCard::paradise:
    case DisplayCard::paradise256: return &kParadiseBios;
    case DisplayCard::ati: return &kAtiBios;
    case DisplayCard::trident: return &kTridentBios;
    case DisplayCard::tseng: return &kTsengBios;
    case DisplayCard::video7: return &kVideo7Bios;
    case DisplayCard::v7chip: return &kV7ChipBios;
    case DisplayCard::orchid: return &kOrchidBios;
    default: return nullptr;
  }
}

}  // namespace vbios

}  // namespace pc
