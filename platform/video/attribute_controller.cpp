/*
 * Handles data and index writes on the shared port and the data read, with the flip-flop in
 * AttributeRegs deciding what a write means.
 */
#include "platform/video/attribute_controller.h"

namespace pc {

void AttributeController::write(uint8_t value) {
  if (!r_.data_next) {
    r_.index = value & 0x3F;
    r_.data_next = true;
    return;
  }
  r_.data_next = false;
  uint8_t n = r_.index & 0x1F;
  uint8_t last = vga_ ? kAcColourSelect : kAcPanning;
  // The flip-flop has already turned, so a write to an absent register still uses up its data
  // turn.
  if (n > last) return;
  r_.reg[n] = n < 0x10 ? uint8_t(value & 0x3F) : value;
}

uint8_t AttributeController::read_data() const {
  uint8_t n = r_.index & 0x1F;
  return n < sizeof r_.reg ? r_.reg[n] : 0;
}

}  // namespace pc
