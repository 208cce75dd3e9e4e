#include "platform/video/rom.h"

#include <cstring>
#include <vector>

#include "platform/bios/fonts.h"
#include "platform/video/bios_modes.h"
#include "platform/video/bios_svga.h"
#include "platform/video/hardware.h"

namespace pc::vbios {

namespace {

constexpr uint32_t kRomBlockBytes = 512;
constexpr uint32_t kEgaRomBytes = 16 * 1024;
constexpr uint32_t kVgaRomBytes = 32 * 1024;
constexpr uint32_t kEmptySocketBytes = 32 * 1024;
constexpr uint16_t kRomEntryOffset = 0x0003;
constexpr uint16_t kRomInitOffset = 0x0050;
constexpr uint16_t kRomTextOffset = 0x0058;
constexpr uint16_t kRomCardTextOffset = 0x0090;
constexpr uint8_t kRetf = 0xCB;
constexpr uint8_t kJmpNear = 0xE9;

void put(std::vector<uint8_t>& rom, uint32_t offset, const void* data, uint32_t count) {
  if (offset + count > rom.size()) return;
  std::memcpy(rom.data() + offset, data, count);
}

void put_text(std::vector<uint8_t>& rom, uint32_t offset, const char* text) {
  put(rom, offset, text, uint32_t(std::strlen(text)));
}

void put_far(std::vector<uint8_t>& rom, uint32_t offset, uint16_t off, uint16_t seg) {
  uint8_t b[4] = {uint8_t(off), uint8_t(off >> 8), uint8_t(seg), uint8_t(seg >> 8)};
  put(rom, offset, b, 4);
}

const char* card_text(DisplayCard card) {
  if (const SvgaBios* bios = svga_bios(card)) return bios->rom_text;
  switch (card) {
    case DisplayCard::mcga: return "MCGA";
    case DisplayCard::vga: return "VGA";
    default: return "EGA";
  }
}

// Fonts, the video parameter table, the functionality and save pointer tables: the part of
// the ROM that INT 10h hands out as far pointers.
void put_tables(std::vector<uint8_t>& rom, DisplayCard card, uint16_t segment) {
  put(rom, kRomFont8x8Offset, kFont8x8, sizeof kFont8x8);
  if (family_of(card) != Family::mcga) put(rom, kRomFont8x14Offset, kFont8x14, sizeof kFont8x14);
  if (family_of(card) != Family::ega) put(rom, kRomFont8x16Offset, kFont8x16, sizeof kFont8x16);
  // No 9-dot alternates: each list is just its terminator.
  rom[kRomAlternate9x14Offset] = 0;
  rom[kRomAlternate9x16Offset] = 0;
  uint8_t table[16];
  static_functionality(card, table);
  put(rom, kRomFunctionalityOffset, table, 16);
  uint32_t at = kRomParamTableOffset;
  for (uint8_t mode : kParamTableModes) {
    ModeInfo info;
    uint8_t record[kVgaParamsBytes] = {};
    if (find_mode(card, mode, 2, info)) serialise_params(info.vga, record);
    put(rom, at, record, kVgaParamsBytes);
    at += kVgaParamsBytes;
  }
  // Save pointer table: parameter table, dynamic save area (none), text and graphics font
  // overrides (none), secondary save pointer table (VGA), two reserved.
  put_far(rom, kRomSavePointerOffset, kRomParamTableOffset, segment);
  if (family_of(card) == Family::vga) {
    put_far(rom, kRomSavePointerOffset + 16, kRomSecondarySaveOffset, segment);
    uint8_t secondary[4] = {0x1A, 0x00, 0x00, 0x00};  // length of the secondary table
    put(rom, kRomSecondarySaveOffset, secondary, 4);
  }
}

}  // namespace

bool has_option_rom(DisplayCard card) {
  Family f = family_of(card);
  return f == Family::ega || f == Family::vga;
}

uint16_t tables_segment(DisplayCard card) {
  if (has_option_rom(card)) return kVideoRomSegment;
  if (family_of(card) == Family::mcga) return kMcgaTablesSegment;
  return 0;
}

void write_video_rom(Machine& m) {
  DisplayCard card = m.profile().card;
  if (!has_option_rom(card)) {
    // An empty socket reads as the open bus.
    std::vector<uint8_t> empty(kEmptySocketBytes, 0xFF);
    m.write_rom(linear(kVideoRomSegment, 0), empty.data(), uint32_t(empty.size()));
    if (family_of(card) == Family::mcga) {
      std::vector<uint8_t> tables(0x3000, 0);
      put_tables(tables, card, kMcgaTablesSegment);
      m.write_rom(linear(kMcgaTablesSegment, 0), tables.data(), uint32_t(tables.size()));
    }
    return;
  }
  uint32_t size = family_of(card) == Family::ega ? kEgaRomBytes : kVgaRomBytes;
  std::vector<uint8_t> rom(size, 0);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = uint8_t(size / kRomBlockBytes);
  uint16_t rel = uint16_t(kRomInitOffset - (kRomEntryOffset + 3));
  rom[kRomEntryOffset] = kJmpNear;
  rom[kRomEntryOffset + 1] = uint8_t(rel);
  rom[kRomEntryOffset + 2] = uint8_t(rel >> 8);
  rom[kRomInitOffset] = kRetf;
  put_text(rom, kRomIbmMarkOffset, "IBM");
  put_text(rom, kRomTextOffset, "VPC VIDEO BIOS");
  put_text(rom, kRomCardTextOffset, card_text(card));
  if (const SvgaBios* bios = svga_bios(card); bios && bios->mark_rom) bios->mark_rom(rom);
  put_tables(rom, card, kVideoRomSegment);
  // The last byte makes the bytes of the ROM add up to 0 (mod 256), as the POST checks.
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < size; ++i) sum = uint8_t(sum + rom[i]);
  rom[size - 1] = uint8_t(-sum);
  m.write_rom(linear(kVideoRomSegment, 0), rom.data(), size);
}

}  // namespace pc::vbios
