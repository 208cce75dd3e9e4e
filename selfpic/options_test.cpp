#include "selfpic/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vun {
namespace {

// A PSP whose tail holds `text` with `length` in its length byte (default: the text's
// length), ended by CR; the bytes behind the tail are `after`.
std::vector<uint8_t> psp_with_tail(const std::string& text, int length = -1, uint8_t after = 0) {
  std::vector<uint8_t> psp(0x200, after);
  psp[0x80] = uint8_t(length < 0 ? text.size() : size_t(length));
  for (size_t i = 0; i < text.size(); ++i) psp[0x81 + i] = uint8_t(text[i]);
  psp[0x81 + text.size()] = '\r';
  return psp;
}

OptionState scan(const std::vector<uint8_t>& psp, uint16_t depth) {
  return parse_options([&](uint16_t offset) { return psp[offset % psp.size()]; }, depth);
}

struct Case {
  const char* tail;
  uint16_t depth;
  uint16_t adapter;
  uint8_t banked;
  uint8_t no_text_restore;
  uint16_t seconds;
  uint16_t key_ends_wait;
  OptionAction action;
};

class OptionScan : public ::testing::TestWithParam<Case> {};

TEST_P(OptionScan, SetsTheOptionState) {
  const Case& c = GetParam();
  const OptionState s = scan(psp_with_tail(c.tail), c.depth);
  EXPECT_EQ(s.adapter, c.adapter);
  EXPECT_EQ(s.banked, c.banked);
  EXPECT_EQ(s.no_text_restore, c.no_text_restore);
  EXPECT_EQ(s.seconds, c.seconds);
  EXPECT_EQ(s.key_ends_wait, c.key_ends_wait);
  EXPECT_EQ(s.action, c.action);
}

constexpr OptionAction none = OptionAction::none;
constexpr OptionAction version = OptionAction::version;
constexpr OptionAction help = OptionAction::help;

INSTANTIATE_TEST_SUITE_P(
    Tails, OptionScan,
    ::testing::Values(
        Case{"", 8, kAdapterNone, 0, 0, 0, 0, none},
        Case{" /vga", 8, kAdapterVga, 0, 0, 0, 0, none},
        Case{" /Vga", 8, kAdapterVga, 0, 0, 0, 0, none},
        Case{" /cga /EGA", 1, kAdapterEga, 0, 0, 0, 0, none},           // the last adapter wins
        Case{" /her", 1, kAdapterHercules, 0, 0, 0, 0, none},
        Case{" /W5 /KEY", 8, kAdapterNone, 0, 0, 5, 0xFFFF, none},
        Case{" /W5/KEY", 8, kAdapterNone, 0, 0, 5, 0, none},            // scan resumes on "K"
        Case{" /W100", 8, kAdapterNone, 0, 0, 10, 0, none},             // third digit skipped
        Case{" /W7 /WAIT", 8, kAdapterNone, 0, 0, 7, 0, none},          // /WAIT changes nothing
        Case{" /w09", 8, kAdapterNone, 0, 0, 9, 0, none},
        Case{" /?", 8, kAdapterNone, 0, 0, 0, 0, none},                 // not the help
        Case{" ?", 8, kAdapterNone, 0, 0, 0, 0, help},
        Case{"abc? /VGA", 8, kAdapterNone, 0, 0, 0, 0, help},           // options after it unread
        Case{" /PAR", 8, kAdapterParadise, 0xFF, 0, 0, 0, none},
        Case{" /ati", 8, kAdapterAti, 0xFF, 0, 0, 0, none},
        Case{" /TRI", 8, kAdapterTrident, 0xFF, 0, 0, 0, none},
        Case{" /TNG", 8, kAdapterTseng, 0xFF, 0, 0, 0, none},
        Case{" /PAR", 4, kAdapterVga, 0, 0, 0, 0, none},                // 16 colours: plain VGA
        Case{" /TNG", 1, kAdapterVga, 0, 0, 0, 0, none},
        Case{" /PAR /VGA", 8, kAdapterVga, 0xFF, 0, 0, 0, none},        // banked stays set
        Case{" /VER /DIS", 8, kAdapterNone, 0, 0, 0, 0, version},
        Case{" /DIS /VER", 8, kAdapterNone, 0, 0xFF, 0, 0, version},
        Case{" /XYZ abc/VGA", 8, kAdapterVga, 0, 0, 0, 0, none},
        Case{" /KEY", 8, kAdapterNone, 0, 0, 0, 0xFFFF, none},
        Case{" /DISPLAY/CGA", 1, kAdapterCga, 0, 0xFF, 0, 0, none},     // resumes on "P"
        Case{"//VGA", 8, kAdapterNone, 0, 0, 0, 0, none}));             // "//VG" then "A"

TEST(OptionScan, ComparisonReadsPastTheTail) {
  // The length byte says 2 but the keyword's letters stand behind it: they still match.
  EXPECT_EQ(scan(psp_with_tail(" /VGA", 2), 8).adapter, kAdapterVga);
  // "/VG" at the tail's end meets the CR: no match.
  EXPECT_EQ(scan(psp_with_tail(" /VG"), 8).adapter, kAdapterNone);
  // A "/W" whose digit lies beyond the CR reads the CR: not a digit.
  EXPECT_EQ(scan(psp_with_tail(" /W"), 8).seconds, 0);
}

TEST(OptionScan, LengthZeroScansNothing) {
  EXPECT_EQ(scan(psp_with_tail(" /VGA", 0), 8).adapter, kAdapterNone);
}

TEST(OptionScan, FullTailEndsWithinThePrefix) {
  // 127 characters of options: the last step reads beyond offset FFh (into the image behind
  // the prefix) and still ends.
  std::string tail;
  while (tail.size() + 4 <= 127) tail += "/DIS";
  tail.resize(127, ' ');
  std::vector<uint8_t> psp = psp_with_tail(tail, 127, '/');
  EXPECT_EQ(scan(psp, 8).no_text_restore, 0xFF);
}

}  // namespace
}  // namespace vun
