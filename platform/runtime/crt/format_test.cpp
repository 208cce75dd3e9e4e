// Formatted output, cross-checked against the host C library's snprintf on every case
// where a 16-bit int and a 32-bit long print the same as the host's int and long.
#include "platform/runtime/crt/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/runtime/crt/streams.h"
#include "platform/runtime/crt/test_machine.h"

namespace crt {
namespace {

using testing::TestMachine;

// What one fprintf call wrote, through a binary stream (no CR added).
template <class... Args>
std::string formatted(TestMachine& pc, const char* format, Args... args) {
  // Every call starts the same file afresh. It is closed before it is read back, so that buffered
  // output has reached it, and in binary mode its size must equal the returned count.
  Stream* f = fopen("FORMAT.OUT", "wb");
  const int n = fprintf(f, format, args...);
  fclose(f);
  std::string out = pc.file("FORMAT.OUT");
  EXPECT_EQ(n, int(out.size())) << format;
  return out;
}

template <class... Args>
std::string host(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

TEST(CrtFormat, IntegerAndTextConversionsMatchTheHostLibrary) {
  TestMachine pc;
  const char* integer_formats[] = {"%d", "%i", "%5d", "%-5d|", "%05d", "%.3d", "%8.3d", "%-8.3d|", "%0*d", "%*d|",
                                   "%u", "%6u", "%x", "%X", "%04x", "%-6X|", "%.0d", "%c", "%3c|", "%-3c|"};
  const char* long_formats[] = {"%ld", "%lu", "%lx", "%lX", "%12ld", "%-12lu|", "%012lx", "%li"};
  const char* text_formats[] = {"%s", "%10s|", "%-10s|", "%.3s|", "%*s|", "%-*s|", "%.*s|", "%8.2s|"};
  // The fixed seed repeats the same values on every run, so a failing case can be reproduced.
  std::mt19937 random(3);
  for (int round = 0; round < 30; ++round) {
    const int narrow = int(random() % 65536) - 32768;
    const unsigned wide = unsigned(random());
    // Widths run from -10 to 10, so the '*' formats also meet left-justification and, in "%.*s|",
    // a negative precision, which counts as none.
    const int width = int(random() % 21) - 10;
    for (const char* f : integer_formats) {
      const bool is_unsigned = std::strpbrk(f, "uxXc") != nullptr;
      // The host's int is wider than 16 bits: -1 under %x would print ffffffff there but ffff
      // here. Masking to the low 16 bits makes both agree.
      const int v = is_unsigned ? (narrow & 0xFFFF) : narrow;
      // Keeps %c within codes 65 to 96, all printable.
      const int value = std::strchr(f, 'c') ? 'A' + (v & 31) : v;
      if (std::strchr(f, '*'))
        EXPECT_EQ(formatted(pc, f, width, value), host(f, width, value)) << f << " " << width << " " << value;
      else
        EXPECT_EQ(formatted(pc, f, value), host(f, value)) << f << " " << value;
    }
    for (const char* f : long_formats) {
      // Signed formats get a sign-extended 32-bit value and unsigned ones a zero-extended value,
      // so a 64-bit host long prints the same digits.
      const long v = std::strpbrk(f, "uxX") ? long(wide) : long(int32_t(wide));
      EXPECT_EQ(formatted(pc, f, v), host(f, v)) << f << " " << v;
    }
    const std::string text(random() % 12, char('a' + round % 26));
    for (const char* f : text_formats) {
      if (std::strchr(f, '*'))
        EXPECT_EQ(formatted(pc, f, width, text.c_str()), host(f, width, text.c_str())) << f << " " << width;
      else
        EXPECT_EQ(formatted(pc, f, text.c_str()), host(f, text.c_str())) << f;
    }
  }
  EXPECT_EQ(formatted(pc, "100%% %s", "sure"), "100% sure");
}

TEST(CrtFormat, IntIsSixteenBitsAndUnknownConversionsStand) {
  TestMachine pc;
  // Each argument loses its high bits: 40000 - 65536 is -25536, 65536 + 7 leaves 7, and 0x141
  // leaves 0x41, 'A'.
  EXPECT_EQ(formatted(pc, "%d %d %u %x %c", 40000, 65536 + 7, -1, 0x12345, 0x141), "-25536 7 65535 2345 A");
  // The low 32 bits of the first value are 0x34567890, which is 878082192.
  EXPECT_EQ(formatted(pc, "%ld %lu", 0x1234567890L, -1L), "878082192 4294967295");
  EXPECT_EQ(formatted(pc, "[%s]", static_cast<const char*>(nullptr)), "[(null)]");
  // The caret line of a script report: "%*s" with "^".
  EXPECT_EQ(formatted(pc, "%*s|%*s|%*s|%*s", 5, "^", 1, "^", 0, "^", -3, "^"), "    ^|^|^|^  ");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  // Covers an unknown letter, one after a width, and a lone percent sign at the very end, where
  // the scan must stop at the NUL.
  EXPECT_EQ(formatted(pc, "%q %5y end %", 1), "%q %5y end %");
#pragma GCC diagnostic pop
}

TEST(CrtFormat, TextModeTurnsLineFeedsIntoCrLf) {
  TestMachine pc;
  Stream* f = fopen("TEXT.OUT", "w");
  // Six characters are counted, though the three line feeds, one of them from the argument, make
  // nine bytes in the file.
  EXPECT_EQ(fprintf(f, "a\n%s\n", "b\nc"), 6);
  fclose(f);
  EXPECT_EQ(pc.file("TEXT.OUT"), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(fprintf(nullptr, "x"), -1);
}

}  // namespace
}  // namespace crt
