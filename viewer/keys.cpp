/*
 * Reads keys through the BIOS and turns palette keys into contrast and brightness values, which
 * the arithmetic below applies to palette components. poll_key fills a one-key buffer, wait_key
 * empties it, and read_key adds the exit sequence on top. The key and adjustment states lie in the
 * zero data, so they last from call to call.
 */
#include "viewer/keys.h"

#include "platform/machine/cpu.h"
#include "viewer/image.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kExtendedKey = 0x100;
constexpr uint16_t kLargestComponents = 3 * 256;

}  // namespace

KeyState& key_state() { return zero_data().keys; }
AdjustState& adjust_state() { return zero_data().adjust; }

uint16_t poll_key() {
  KeyState& k = key_state();
  if (k.waiting) return 1;
  pc::Regs r;
  // INT 16h function 01h only looks, setting the zero flag when no key is there; function 00h
  // below then takes the key without having to wait.
  r.ax = 0x0100;
  pc::intr(0x16, r);
  if (r.zero()) return 0;
  r = {};
  r.ax = 0x0000;
  pc::intr(0x16, r);
  // A key without an ASCII code keeps its scan code: Home gives AL 0 and AH 47h, stored as 147h,
  // which is kKeyHome.
  k.key = r.al() != 0 ? r.al() : uint16_t(kExtendedKey + r.ah());
  k.waiting = 1;
  return 1;
}

uint16_t wait_key() {
  while (!poll_key()) {
  }
  KeyState& k = key_state();
  k.waiting = 0;
  return k.key;
}

uint16_t key_waiting() { return poll_key(); }

// Shift-Tab then Alt-Q ends the viewer with the memory report; any other key in between
// starts the sequence again.
uint16_t read_key() {
  const uint16_t key = wait_key();
  KeyState& k = key_state();
  // This relies on kKeyAltQ (110h) following kKeyShiftTab (10Fh) directly: sequence 0 expects the
  // first, 1 the second. A second Shift-Tab in a row resets the count too.
  if (key == kKeyShiftTab + k.sequence) {
    if (++k.sequence == 2) {
      restore_start_screen();
      exit_program(-1);
    }
  } else {
    k.sequence = 0;
  }
  return key;
}

uint16_t lower_key(uint16_t key) { return key >= 'A' && key <= 'Z' ? uint16_t(key + 0x20) : key; }

uint16_t palette_key(uint16_t key) {
  AdjustState& a = adjust_state();
  // Held in 32 bits so that the sums below can pass FFFFh and be refused instead of wrapping. A
  // step that would leave the range is dropped whole, yet the key still counts as handled.
  const uint32_t step = a.adjust_step;
  if (key >= '0' && key <= '9') {
    a.adjust_step = uint16_t(1u << (key - '0'));
    return 1;
  }
  switch (key) {
    case kKeyReset:
      a.contrast_value = a.brightness_value = kNeutralAdjust;
      return 1;
    case kKeyMoreContrast:
      // More contrast means a smaller value, because contrast_curve divides by it.
      if (a.contrast_value >= step) a.contrast_value = uint16_t(a.contrast_value - step);
      return 1;
    case kKeyLessContrast:
      if (a.contrast_value + step <= 0xFFFF) a.contrast_value = uint16_t(a.contrast_value + step);
      return 1;
    case kKeyIns:
      if (a.brightness_value + step <= 0xFFFF) a.brightness_value = uint16_t(a.brightness_value + step);
      return 1;
    case kKeyDel:
      if (a.brightness_value >= step) {
        a.brightness_value = uint16_t(a.brightness_value - step);
        if (a.brightness_value == 0) a.brightness_value = 1;
      }
      return 1;
    default:
      return 0;
  }
}

uint16_t mul_high(uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }

// 0 for a zero product, a zero divisor or a quotient that does not fit 16 bits.
uint16_t mul_div(uint16_t a, uint16_t b, uint16_t c) {
  // The largest product, FFFFh x FFFFh, still fits 32 bits.
  const uint32_t product = uint32_t(a) * b;
  if (product == 0 || c == 0) return 0;
  const uint32_t quotient = product / c;
  return quotient > 0xFFFF ? 0 : uint16_t(quotient);
}

// x squared over 2xk / 65536: x itself for k = 8000h, more for a smaller k, less for a larger.
uint16_t contrast_curve(uint16_t x, uint16_t k) { return mul_div(x, x, mul_high(uint16_t(2 * x), k)); }

uint8_t clamp_palette_value(int16_t v) {
  const int16_t limit = int16_t(viewer_state().palette_limit);
  if (v > limit) return uint8_t(limit);
  if (v < 0) return 0;
  return uint8_t(v);
}

// Averages two curves: contrast works on the component, brightness on its distance from the limit.
// For limit 63, component 10, contrast 4000h and neutral brightness, the terms are 100 / 5 = 20
// and 63 - 53 = 10, so the result is 15.
void apply_contrast_brightness(const uint8_t* source, uint8_t* destination, uint16_t entries) {
  const AdjustState& a = adjust_state();
  const uint16_t limit = viewer_state().palette_limit;
  uint32_t n = uint32_t(entries) * 3;
  // Keeps the index inside the stack array; entries past the 256th are not written.
  if (n > kLargestComponents) n = kLargestComponents;
  int16_t sums[kLargestComponents];
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t v = source[i];
    // The brightness term can fall below zero: with limit 63, v 10 and brightness 4000h it is 63 -
    // 108 = -45. The cast to int16_t brings the sign back, and the clamp then gives 0.
    sums[i] = int16_t(uint16_t(limit - contrast_curve(uint16_t(limit - v), a.brightness_value)) +
                      contrast_curve(v, a.contrast_value));
  }
  // A second pass, so that every source component is read before any is overwritten, even when
  // both pointers name the same buffer.
  for (uint32_t i = 0; i < n; ++i) destination[i] = clamp_palette_value(int16_t(sums[i] / 2));
}

}  // namespace vumex
