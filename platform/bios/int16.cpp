// The keyboard services (INT 16h) and the installation of the keyboard BIOS.
#include <memory>

#include "platform/bios/bda.h"
#include "platform/bios/keyboard_controller.h"
#include "platform/bios/keymap.h"
#include "platform/bios/services.h"

namespace pc::bios {

namespace {

// An empty key test. Inside a hardware interrupt handler it must not fast-forward the clock:
// the interrupts that time would bring cannot be served until that handler ends.
void empty_poll(Machine& m) {
  if (m.pic().regs().isr) m.safe_point();
  else m.idle(IdleReason::input);
}

// The next key for the service; the original services (AH=00h/01h) skip the keys only the
// enhanced ones know and see the grey keys as their main-block twins.
bool next_key(Machine& m, bool enhanced, uint16_t& word) {
  while (!key_buffer_empty(m)) {
    word = key_buffer_peek(m);
    if (enhanced) return true;
    if (!keymap::enhanced_only(word)) {
      word = keymap::compatible_word(word);
      return true;
    }
    key_buffer_drop(m);
  }
  return false;
}

void int16(Machine& m, Regs& r) {
  // The BIOS serves the keyboard with interrupts enabled, so that keys can arrive meanwhile.
  m.set_interrupts_enabled(true);
  uint16_t word = 0;
  switch (r.ah()) {
    case 0x00:  // read a key, waiting for one
    case 0x10:
      while (!next_key(m, r.ah() == 0x10, word)) m.idle(IdleReason::input);
      key_buffer_drop(m);
      r.ax = word;
      break;
    case 0x01:  // is a key waiting? ZF=1 when none; else AX = the key, left in the buffer
    case 0x11:
      if (next_key(m, r.ah() == 0x11, word)) {
        r.ax = word;
        r.set_zero(false);
      } else {
        r.set_zero(true);
        empty_poll(m);
      }
      break;
    case 0x02:  // shift flags
      r.set_al(m.read8(bda::at(bda::kShiftFlags)));
      break;
    case 0x12: {  // extended shift flags
      uint8_t held = m.read8(bda::at(bda::kShiftFlags2));
      uint8_t mode = m.read8(bda::at(bda::kKeyboardMode));
      uint8_t ah = uint8_t((held & (bda::kLeftCtrlHeld | bda::kLeftAltHeld)) |
                           (mode & (bda::kRightCtrlHeld | bda::kRightAltHeld)) |
                           (held & (bda::kScrollLockHeld | bda::kNumLockHeld | bda::kCapsLockHeld)));
      r.set_al(m.read8(bda::at(bda::kShiftFlags)));
      r.set_ah(ah);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void install_keyboard_services(Machine& m, bool fresh, std::shared_ptr<Devices> devices) {
  FarPtr int09 = m.register_platform_handler("bios.int09", [&m, devices](Regs&) { keyboard_interrupt(m); });
  FarPtr int16_at = m.register_platform_handler("bios.int16", [&m](Regs& r) { int16(m, r); });
  if (!fresh) return;
  m.set_vector(0x09, int09);
  m.set_vector(0x16, int16_at);
  m.write16(bda::at(bda::kKeyBufferHead), bda::kKeyBuffer);
  m.write16(bda::at(bda::kKeyBufferTail), bda::kKeyBuffer);
  m.write16(bda::at(bda::kKeyBufferStart), bda::kKeyBuffer);
  m.write16(bda::at(bda::kKeyBufferEnd), bda::kKeyBufferDefaultEnd);
  m.write8(bda::at(bda::kKeyboardMode), bda::kEnhancedKeyboard);
}

}  // namespace pc::bios
