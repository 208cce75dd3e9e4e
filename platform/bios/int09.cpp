// The keyboard interrupt (IRQ 1, INT 09h) and the key buffer it fills.
#include "platform/bios/bda.h"
#include "platform/bios/keyboard_controller.h"
#include "platform/bios/keymap.h"
#include "platform/bios/services.h"

namespace pc::bios {

namespace {

uint8_t get8(Machine& m, uint16_t offset) { return m.read8(bda::at(offset)); }
void put8(Machine& m, uint16_t offset, uint8_t v) { m.write8(bda::at(offset), v); }
uint16_t get16(Machine& m, uint16_t offset) { return m.read16(bda::at(offset)); }
void put16(Machine& m, uint16_t offset, uint16_t v) { m.write16(bda::at(offset), v); }

void set_bits(Machine& m, uint16_t offset, uint8_t bits, bool on) {
  uint8_t v = get8(m, offset);
  put8(m, offset, uint8_t(on ? v | bits : v & ~bits));
}

// The pointer after `p` in the ring between the buffer's start and end offsets.
uint16_t next_in_ring(Machine& m, uint16_t p) {
  p = uint16_t(p + 2);
  return p >= get16(m, bda::kKeyBufferEnd) ? get16(m, bda::kKeyBufferStart) : p;
}

// The modifier and lock keys: true when the byte was one of them.
bool shift_key(Machine& m, uint8_t scan, bool grey, bool released) {
  using namespace keymap;
  switch (scan) {
    case kLeftShiftKey:
    case kRightShiftKey:
      if (grey) return true;  // the fake shifts an enhanced keyboard sends around grey keys
      set_bits(m, bda::kShiftFlags, scan == kLeftShiftKey ? bda::kLeftShift : bda::kRightShift, !released);
      return true;
    case kCtrlKey:
    case kAltKey: {
      bool ctrl = scan == kCtrlKey;
      if (grey) set_bits(m, bda::kKeyboardMode, ctrl ? bda::kRightCtrlHeld : bda::kRightAltHeld, !released);
      else set_bits(m, bda::kShiftFlags2, ctrl ? bda::kLeftCtrlHeld : bda::kLeftAltHeld, !released);
      bool held = (get8(m, bda::kKeyboardMode) & (ctrl ? bda::kRightCtrlHeld : bda::kRightAltHeld)) ||
                  (get8(m, bda::kShiftFlags2) & (ctrl ? bda::kLeftCtrlHeld : bda::kLeftAltHeld));
      set_bits(m, bda::kShiftFlags, ctrl ? bda::kCtrl : bda::kAlt, held);
      // Releasing Alt after digits typed on the keypad gives the character of that code.
      if (!ctrl && released && !held) {
        uint8_t code = get8(m, bda::kAltNumpad);
        put8(m, bda::kAltNumpad, 0);
        if (code) key_buffer_put(m, code);
      }
      return true;
    }
    case kCapsLockKey:
    case kNumLockKey:
    case kScrollLockKey: {
      if (grey) return false;
      uint8_t state = scan == kCapsLockKey ? bda::kCapsLock : scan == kNumLockKey ? bda::kNumLock : bda::kScrollLock;
      uint8_t held = scan == kCapsLockKey ? bda::kCapsLockHeld : scan == kNumLockKey ? bda::kNumLockHeld : bda::kScrollLockHeld;
      if (released) {
        set_bits(m, bda::kShiftFlags2, held, false);
      } else if (!(get8(m, bda::kShiftFlags2) & held)) {  // a key held down toggles once
        set_bits(m, bda::kShiftFlags2, held, true);
        put8(m, bda::kShiftFlags, uint8_t(get8(m, bda::kShiftFlags) ^ state));
      }
      return true;
    }
    default:
      return false;
  }
}

// The word a key gives with the current shift state; 0 for none.
uint16_t key_word(Machine& m, uint8_t scan, bool grey) {
  uint8_t flags = get8(m, bda::kShiftFlags);
  bool shift = flags & (bda::kLeftShift | bda::kRightShift);
  keymap::KeyWords k = grey ? keymap::grey_key(scan) : keymap::plain_key(scan);
  if (flags & bda::kAlt) return k.alt;
  if (flags & bda::kCtrl) return k.ctrl;
  if (!grey && keymap::is_letter(scan) && (flags & bda::kCapsLock)) shift = !shift;
  if (!grey && (keymap::keypad_digit(scan) >= 0 || scan == 0x53) && (flags & bda::kNumLock)) shift = !shift;
  return shift ? k.shift : k.normal;
}

// Ctrl-Break (Ctrl with Pause, or with Scroll Lock): the key buffer is emptied, the break
// flag set and INT 1Bh called; then the empty word 0000h goes into the buffer.
void control_break(Machine& m) {
  put16(m, bda::kKeyBufferHead, get16(m, bda::kKeyBufferStart));
  put16(m, bda::kKeyBufferTail, get16(m, bda::kKeyBufferStart));
  set_bits(m, bda::kBreakFlag, bda::kBreakPressed, true);
  Regs r;
  m.interrupt(0x1B, r);
  key_buffer_put(m, 0x0000);
}

}  // namespace

bool key_buffer_empty(Machine& m) { return get16(m, bda::kKeyBufferHead) == get16(m, bda::kKeyBufferTail); }

uint16_t key_buffer_peek(Machine& m) { return m.read16(bda::at(get16(m, bda::kKeyBufferHead))); }

void key_buffer_drop(Machine& m) {
  if (!key_buffer_empty(m)) put16(m, bda::kKeyBufferHead, next_in_ring(m, get16(m, bda::kKeyBufferHead)));
}

bool key_buffer_put(Machine& m, uint16_t word) {
  uint16_t tail = get16(m, bda::kKeyBufferTail);
  uint16_t next = next_in_ring(m, tail);
  if (next == get16(m, bda::kKeyBufferHead)) return false;  // full: one slot always stays free
  m.write16(bda::at(tail), word);
  put16(m, bda::kKeyBufferTail, next);
  return true;
}

void keyboard_interrupt(Machine& m) {
  using namespace keymap;
  uint8_t code = m.bus().in8(kKbcDataPort);
  uint8_t mode = get8(m, bda::kKeyboardMode);
  if (code == kPrefixE0 || code == kPrefixE1) {
    put8(m, bda::kKeyboardMode, uint8_t(mode | (code == kPrefixE0 ? bda::kLastWasE0 : bda::kLastWasE1)));
  } else if (mode & bda::kLastWasE1) {
    // Pause sends E1 1D 45 E1 9D C5: the bytes after E1 are not keys.
    put8(m, bda::kKeyboardMode, uint8_t(mode & ~bda::kLastWasE1));
  } else {
    bool grey = mode & bda::kLastWasE0;
    put8(m, bda::kKeyboardMode, uint8_t(mode & ~bda::kLastWasE0));
    bool released = code & kBreakBit;
    uint8_t scan = uint8_t(code & ~kBreakBit);
    if (scan == kScrollLockKey && !released && (get8(m, bda::kShiftFlags) & bda::kCtrl)) {
      control_break(m);  // an enhanced keyboard sends Ctrl with Pause as E0h 46h
    } else if (!shift_key(m, scan, grey, released)) {
      bool insert = scan == kInsertKey && (grey || !(get8(m, bda::kShiftFlags) & (bda::kNumLock | bda::kLeftShift | bda::kRightShift)));
      if (released) {
        if (insert) set_bits(m, bda::kShiftFlags2, bda::kInsertHeld, false);
      } else if (!grey && (get8(m, bda::kShiftFlags) & bda::kAlt) && keypad_digit(scan) >= 0) {
        // Alt + keypad digits build a character code (modulo 256).
        put8(m, bda::kAltNumpad, uint8_t(get8(m, bda::kAltNumpad) * 10 + keypad_digit(scan)));
      } else {
        if (insert && !(get8(m, bda::kShiftFlags) & (bda::kAlt | bda::kCtrl))) {
          if (!(get8(m, bda::kShiftFlags2) & bda::kInsertHeld))
            put8(m, bda::kShiftFlags, uint8_t(get8(m, bda::kShiftFlags) ^ bda::kInsert));
          set_bits(m, bda::kShiftFlags2, bda::kInsertHeld, true);
        }
        if (uint16_t word = key_word(m, scan, grey)) key_buffer_put(m, word);  // a full buffer loses it
      }
    }
  }
  m.bus().out8(kPicCommandPort, kPicEoi);
}

}  // namespace pc::bios
