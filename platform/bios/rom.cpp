// The system ROM: model byte, the 8x8 character set, the video parameter table.
#include "platform/bios/rom.h"

#include "platform/bios/fonts.h"
#include "platform/bios/services.h"

namespace pc {

namespace rom {

uint8_t model_byte(DisplayCard card) {
  switch (card) {
    case DisplayCard::cga:
    case DisplayCard::plantronics:
    case DisplayCard::att:
    case DisplayCard::mda:
    case DisplayCard::hercules:
    case DisplayCard::incolor:
      return kModelXt;
    case DisplayCard::pcjr:
      return kModelPcjr;
    case DisplayCard::tandy:
      return kModelPc;
    case DisplayCard::mcga:
      return kModelPs2Model30;
    default:
      return kModelAt;
  }
}

namespace {

// The INT 1Dh table: 6845 register values 00h-0Fh for the 40x25 text, 80x25 text, 320/640
// graphics and monochrome text timings, then the regen lengths, columns and CGA mode
// control values of modes 0-7.
constexpr uint8_t kVideoParameterTable[] = {
    // 40x25 text (modes 0, 1): 14.318 MHz / 16 dot clock, 8x8 cells
    0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    // 80x25 text (modes 2, 3)
    0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    // graphics (modes 4, 5, 6): 100 character rows of 2 lines
    0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00,
    // monochrome 80x25 text (mode 7): 9x14 cells
    0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00, 0x00, 0x00,
    // regen buffer bytes: 40x25, 80x25, graphics, graphics (words)
    0x00, 0x08, 0x00, 0x10, 0x00, 0x40, 0x00, 0x40,
    // columns of modes 0-7
    0x28, 0x28, 0x50, 0x50, 0x28, 0x28, 0x50, 0x50,
    // CGA mode control register (3D8h) of modes 0-7
    0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29,
};

}  // namespace

}  // namespace rom

namespace bios {

void install_system_rom(Machine& m, bool fresh) {
  if (!fresh) return;
  auto at = [](uint16_t offset) { return linear(rom::kSegment, offset); };
  m.write_rom(at(rom::kFont8x8), kFont8x8, 128 * 8);
  m.write_rom(at(rom::kUpperFont8x8), kFont8x8 + 128 * 8, 128 * 8);
  m.write_rom(at(rom::kVideoParameters), rom::kVideoParameterTable, sizeof rom::kVideoParameterTable);
  DisplayCard card = m.profile().card;
  uint8_t model = rom::model_byte(card);
  m.write_rom(at(rom::kModelByte), &model, 1);
  // The marks by which programs know the Tandy 1000 and the Toshiba laptops.
  if (card == DisplayCard::tandy) {
    static constexpr char kTandy[] = "Tandy 1000 BIOS";
    m.write_rom(at(rom::kMakerName), kTandy, sizeof kTandy - 1);
  }
  if (card == DisplayCard::toshiba) {
    static constexpr char kToshiba[] = "T3100";
    m.write_rom(at(rom::kToshibaMark), kToshiba, sizeof kToshiba - 1);
  }
  m.set_vector(0x1D, {rom::kVideoParameters, rom::kSegment});
  m.set_vector(0x1F, {rom::kUpperFont8x8, rom::kSegment});
}

}  // namespace bios

}  // namespace pc
