#include "platform/video/video.h"

#include "platform/video/bios_int10.h"
#include "platform/video/hardware.h"
#include "platform/video/rom.h"

namespace pc {

namespace {

constexpr uint8_t kOpenBus = 0xFF;
constexpr uint8_t kEgaFeatureBits = 0xF0;   // 0040:0088 high nibble: feature connector inputs
constexpr uint8_t kVgaInitialFlags = 0x51;  // active, 400-line text, display switching allowed
constexpr uint8_t kVgaDccIndex = 0x0B;

// The video address range where no adapter answers: reads see the open bus, writes vanish.
class EmptyVideoWindow : public MemoryDevice {
 public:
  uint8_t read8(uint32_t) override { return kOpenBus; }
  void write8(uint32_t, uint8_t) override {}
};

void init_bios_data(Machine& m) {
  using namespace vbios;
  DisplayCard card = m.profile().card;
  Family f = family_of(card);
  if (f == Family::ega || f == Family::vga || f == Family::mcga) {
    uint32_t kb = video_memory_bytes(m) / 1024;
    uint8_t memory_code = kb >= 256 ? 3 : kb >= 192 ? 2 : kb >= 128 ? 1 : 0;
    uint8_t info = uint8_t(memory_code << 5);
    if (card == DisplayCard::ega_mono) info |= kEgaInfoMonochrome;
    m.write8(vbios::bda::kEgaInfo, info);
    // A VGA reports the EGA setting of an enhanced display.
    uint8_t switches = f == Family::ega ? ega_switch_setting(m) : kEgaEnhancedSwitches;
    m.write8(vbios::bda::kEgaSwitches, uint8_t(kEgaFeatureBits | (switches & 0x0F)));
    m.set_vector(0x43, rom_font(m, 8));
  }
  if (f == Family::vga) {
    m.write8(vbios::bda::kVgaFlags, kVgaInitialFlags);
    m.write8(vbios::bda::kDccIndex, kVgaDccIndex);
  }
  if (f == Family::ega || f == Family::vga) {
    m.write16(vbios::bda::kSavePointer, kRomSavePointerOffset);
    m.write16(vbios::bda::kSavePointer + 2, kVideoRomSegment);
  }
  initial_display_combination(m);
}

}  // namespace

void install_video(Machine& m) {
  static EmptyVideoWindow empty_window;
  m.map_memory(kVideoWindowFirst, kVideoWindowLast, &empty_window);
  install_display_hardware(m);
  FarPtr entry = m.register_platform_handler("video.int10", [&m](Regs& r) { vbios::int10(m, r); });
  if (!m.fresh()) return;
  vbios::write_video_rom(m);
  DisplayCard card = m.profile().card;
  // Without an adapter INT 10h stays at the system BIOS's bare return.
  if (card == DisplayCard::none) return;
  m.set_vector(0x10, entry);
  init_bios_data(m);
  if (m.profile().second_card != DisplayCard::none) {
    // The monochrome card beside the colour card: mode 7 on it first, as the power-on test
    // leaves both displays.
    uint16_t equipment = m.read16(vbios::bda::kEquipment);
    m.write16(vbios::bda::kEquipment, uint16_t((equipment & ~pc::bda::kEquipVideoMask) | pc::bda::kEquipVideoMono));
    vbios::set_mode(m, 7);
    m.write16(vbios::bda::kEquipment, equipment);
  }
  bool mono = is_mono_family(card) || card == DisplayCard::ega_mono;
  vbios::set_mode(m, mono ? 7 : 3);
}

}  // namespace pc
