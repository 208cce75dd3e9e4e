#include "platform/bios/keyboard_controller.h"

namespace pc {

KeyboardController::KeyboardController(Machine& m)
    : m_(m), r_(m.record<KeyboardControllerRegs>("bios.kbc")) {}

bool KeyboardController::queue(const uint8_t* codes, uint32_t count) {
  if (count > room()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    r_.queue[(r_.queue_head + r_.queue_count) % KeyboardControllerRegs::kQueueBytes] = codes[i];
    ++r_.queue_count;
  }
  // An empty output buffer takes the first byte at once.
  if (count && !r_.output_full && r_.next_byte_clocks == kNever) r_.next_byte_clocks = m_.now();
  m_.input_arrived();
  return true;
}

uint8_t KeyboardController::in8(uint16_t port) {
  if (port == kKbcStatusPort)
    return uint8_t((r_.output_full ? kKbcOutputFull : 0) | kKbcSystemFlag | kKbcNotInhibited);
  if (port != kKbcDataPort) return 0xFF;
  // Reading the byte empties the output buffer; the next byte follows after a gap.
  if (r_.output_full) {
    r_.output_full = false;
    if (r_.queue_count) r_.next_byte_clocks = m_.now() + kKbcByteGapClocks;
  }
  return r_.output;
}

// Commands to the controller or the keyboard are accepted and ignored.
void KeyboardController::out8(uint16_t, uint8_t) {}

void KeyboardController::advance_to(uint64_t now_clocks) {
  if (now_clocks < r_.next_byte_clocks) return;
  r_.next_byte_clocks = kNever;
  if (r_.output_full || !r_.queue_count) return;
  r_.output = r_.queue[r_.queue_head];
  r_.queue_head = (r_.queue_head + 1) % KeyboardControllerRegs::kQueueBytes;
  --r_.queue_count;
  r_.output_full = true;
  m_.pic().raise(kKeyboardIrq);
  m_.input_arrived();
}

}  // namespace pc
