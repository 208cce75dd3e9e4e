/*
 * Turns the command tail into an OptionState in one pass from left to right. parse_options walks
 * to the next '/' or '?', hands that position to act_on_option, and moves on four characters
 * unless told to stop. A later adapter option replaces an earlier one, while the flag fields are
 * set and never cleared.
 */
#include "selfpic/options.h"

#include "selfpic/picture_layout.h"

namespace vun {

namespace {

constexpr uint16_t kTailLength = 0x80;
constexpr uint16_t kTailText = 0x81;
constexpr int kOptionStep = 4;  // every option takes four characters, whatever its length

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The keywords in the order they are tried ("?" comes between "/TRI" and "/W").
enum class Keyword : uint8_t { cga, ega, vga, her, ver, dis, par, ati, tng, tri };
// Keyword k starts at 4 * k in kKeywordText, so the enum, this count and the string must change
// together: tri is number 9 and starts at 36.
constexpr int kFourLetterKeywords = 10;
constexpr size_t kKeywordW = 40;    // "/W" in the keyword string
constexpr size_t kKeywordKey = 42;  // "/KEY"

bool matches(const PspReader& psp, uint16_t at, size_t keyword, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (upper(psp(uint16_t(at + i))) != upper(uint8_t(kKeywordText[keyword + i]))) return false;
  return true;
}

// At depth 4 or less this falls back to plain VGA and leaves banked as it was.
void choose_super_vga(OptionState& s, uint16_t code, uint16_t depth) {
  if (depth > 4) {
    s.adapter = code;
    s.banked = 0xFF;
  } else {
    s.adapter = kAdapterVga;
  }
}

// One option at `at`; returns false when the option ends the scan.
bool act_on_option(const PspReader& psp, uint16_t at, uint16_t depth, OptionState& s) {
  for (int k = 0; k < kFourLetterKeywords; ++k) {
    if (!matches(psp, at, size_t(k) * 4, 4)) continue;
    switch (Keyword(k)) {
      case Keyword::cga: s.adapter = kAdapterCga; break;
      case Keyword::ega: s.adapter = kAdapterEga; break;
      case Keyword::vga: s.adapter = kAdapterVga; break;
      case Keyword::her: s.adapter = kAdapterHercules; break;
      case Keyword::ver: s.action = OptionAction::version; return false;
      case Keyword::dis: s.no_text_restore = 0xFF; break;
      case Keyword::par: choose_super_vga(s, kAdapterParadise, depth); break;
      case Keyword::ati: choose_super_vga(s, kAdapterAti, depth); break;
      case Keyword::tng: choose_super_vga(s, kAdapterTseng, depth); break;
      case Keyword::tri: choose_super_vga(s, kAdapterTrident, depth); break;
    }
    return true;
  }
  // Reached only when the scan itself stopped on '?'. In "/?" the slash counts as an unknown
  // option, and the step of four jumps over the '?'.
  if (psp(at) == '?') {
    s.action = OptionAction::help;
    return false;
  }
  if (matches(psp, at, kKeywordW, 2)) {
    const uint8_t d1 = psp(uint16_t(at + 2));
    const uint8_t d2 = psp(uint16_t(at + 3));
    // "/W5/" gives 5 and "/W100" gives 10; without a first digit the earlier value stays.
    if (is_digit(d1)) s.seconds = is_digit(d2) ? uint16_t((d1 - '0') * 10 + (d2 - '0')) : uint16_t(d1 - '0');
    return true;
  }
  if (matches(psp, at, kKeywordKey, 4)) s.key_ends_wait = 0xFFFF;
  return true;
}

}  // namespace

bool is_banked_adapter(uint16_t code) {
  return code == kAdapterParadise || code == kAdapterAti || code == kAdapterTrident ||
         code == kAdapterTseng;
}

OptionState parse_options(const PspReader& psp, uint16_t depth) {
  OptionState s;
  // Signed, because the step of four can pass the end of the tail: 2 left becomes -2 and the loop
  // ends.
  int16_t remaining = int16_t(psp(kTailLength));
  uint16_t at = kTailText;
  while (remaining > 0) {
    const uint8_t c = psp(at);
    if (c != '/' && c != '?') {
      ++at;
      --remaining;
      continue;
    }
    remaining = int16_t(remaining - kOptionStep);
    if (!act_on_option(psp, at, depth, s)) return s;
    at = uint16_t(at + kOptionStep);
  }
  return s;
}

}  // namespace vun
