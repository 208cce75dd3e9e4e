/*
 * Sets up the BIOS on a machine, whether newly booted or joined by a further process. Handlers and
 * port devices are registered on every call, while vectors, data area fields and the interrupt
 * mask are written only when the machine is fresh, so a joining process keeps the state it finds.
 */
#include "platform/bios/bios.h"

#include <memory>

#include "platform/bios/bda.h"
#include "platform/bios/services.h"

namespace pc {

namespace {

inline constexpr uint8_t kPicMaskTimerAndKeyboard = 0xFC;  // IRQ 0 and 1 enabled

// Combines the diskette bit with the card's video bits: CGA gives 0021h, MDA 0031h, VGA 0001h.
uint16_t equipment_word(const Profile& p) {
  uint16_t video = bda::kEquipVideoEgaVga;  // EGA, VGA and MCGA class: their own BIOS
  switch (p.card) {
    case DisplayCard::mda:
    case DisplayCard::hercules:
    case DisplayCard::incolor:
    case DisplayCard::ega_mono:
      video = bda::kEquipVideoMono;
      break;
    case DisplayCard::cga:
    case DisplayCard::plantronics:
    case DisplayCard::att:
    case DisplayCard::toshiba:
    case DisplayCard::pcjr:
    case DisplayCard::tandy:
      video = bda::kEquipVideoColour80;
      break;
    default:
      break;
  }
  // One diskette drive (bits 6-7 = 0: one drive), no serial or parallel ports.
  return uint16_t(bda::kEquipDiskettes | video);
}

}  // namespace

void install_bios(Machine& m) {
  bool fresh = m.fresh();
  FarPtr iret = m.register_platform_handler("bios.iret", [](Regs&) {});
  // Reads the word at call time, so a later change in the data area shows in the result.
  FarPtr int11 = m.register_platform_handler("bios.int11", [&m](Regs& r) { r.ax = m.read16(bda::at(bda::kEquipment)); });
  FarPtr int12 = m.register_platform_handler("bios.int12", [&m](Regs& r) { r.ax = m.read16(bda::at(bda::kMemorySizeKb)); });
  // The bus and timer list get raw pointers into this object; the INT 09h handler's shared_ptr
  // copy keeps it alive after return.
  auto devices = std::make_shared<bios::Devices>(m);
  m.bus().attach(kKbcDataPort, kKbcDataPort, &devices->keyboard);
  m.bus().attach(kKbcStatusPort, kKbcStatusPort, &devices->keyboard);
  m.add_timed(&devices->keyboard);
  m.bus().attach(kSystemPort, kSystemPort, &devices->port61);
  if (fresh) {
    // Must precede the service installers, whose own vectors this fill would overwrite.
    for (int n = 0; n < 256; ++n) m.set_vector(uint8_t(n), iret);
    m.set_vector(0x11, int11);
    m.set_vector(0x12, int12);
    m.write16(bda::at(bda::kEquipment), equipment_word(m.profile()));
    m.write16(bda::at(bda::kMemorySizeKb), reported_memory_kb(m.profile()));
    m.write8(bda::at(bda::kHardDisks), 1);
    m.bus().out8(kSystemPort, 0);
  }
  bios::install_timer_services(m, fresh);
  bios::install_keyboard_services(m, fresh, devices);
  bios::install_system_rom(m, fresh);
  // Unmasked last, once the IRQ 0 and 1 handlers are in place.
  if (fresh) m.bus().out8(kPicDataPort, kPicMaskTimerAndKeyboard);
}

}  // namespace pc
