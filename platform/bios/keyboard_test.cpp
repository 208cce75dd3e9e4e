#include <gtest/gtest.h>

#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/keyboard_controller.h"
#include "platform/machine/cpu.h"

namespace pc {
namespace {

std::unique_ptr<Machine> bios_machine() {
  Profile profile;
  profile.window = false;
  auto m = Machine::boot(profile);
  install_bios(*m);
  return m;
}

// Lets the keyboard's bytes arrive and INT 09h take them.
void settle(Machine& m) { m.delay_ms(50); }

bool key_waiting(uint8_t service, uint16_t* word = nullptr) {
  Regs r;
  r.set_ah(service);
  intr(0x16, r);
  if (word) *word = r.ax;
  return !r.zero();
}

uint16_t read_key(uint8_t service = 0x00) {
  Regs r;
  r.set_ah(service);
  intr(0x16, r);
  return r.ax;
}

struct KeyCase {
  const char* name;
  uint16_t word;           // INT 16h AH=00h
  uint16_t enhanced_word;  // INT 16h AH=10h
};

TEST(KeyboardBios, NamedKeysGiveTheirScanAndAsciiWords) {
  const KeyCase cases[] = {
      {"esc", 0x011B, 0x011B},       {"enter", 0x1C0D, 0x1C0D},     {"space", 0x3920, 0x3920},
      {"backspace", 0x0E08, 0x0E08}, {"tab", 0x0F09, 0x0F09},       {"shift-tab", 0x0F00, 0x0F00},
      {"f1", 0x3B00, 0x3B00},        {"f2", 0x3C00, 0x3C00},        {"f10", 0x4400, 0x4400},
      {"shift-f1", 0x5400, 0x5400},  {"ctrl-f1", 0x5E00, 0x5E00},   {"alt-f4", 0x6B00, 0x6B00},
      {"up", 0x4800, 0x48E0},        {"down", 0x5000, 0x50E0},      {"left", 0x4B00, 0x4BE0},
      {"right", 0x4D00, 0x4DE0},     {"home", 0x4700, 0x47E0},      {"end", 0x4F00, 0x4FE0},
      {"pgup", 0x4900, 0x49E0},      {"pgdn", 0x5100, 0x51E0},      {"ins", 0x5200, 0x52E0},
      {"del", 0x5300, 0x53E0},       {"ctrl-home", 0x7700, 0x77E0}, {"ctrl-end", 0x7500, 0x75E0},
      {"alt-q", 0x1000, 0x1000},     {"alt-x", 0x2D00, 0x2D00},     {"alt-Q", 0x1000, 0x1000},
      {"ctrl-a", 0x1E01, 0x1E01},    {"ctrl-c", 0x2E03, 0x2E03},    {"ctrl-enter", 0x1C0A, 0x1C0A},
      {"a", 0x1E61, 0x1E61},         {"Q", 0x1051, 0x1051},         {"1", 0x0231, 0x0231},
      {"!", 0x0221, 0x0221},         {"?", 0x353F, 0x353F},         {"~", 0x297E, 0x297E},
      {"\"", 0x2822, 0x2822},        {"\\", 0x2B5C, 0x2B5C},        {"-", 0x0C2D, 0x0C2D},
      {"ESC", 0x011B, 0x011B},       {"F3", 0x3D00, 0x3D00},
  };
  auto m = bios_machine();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(press_named_key(*m, c.name));
    ASSERT_TRUE(press_named_key(*m, c.name));
    settle(*m);
    uint16_t peeked = 0;
    EXPECT_TRUE(key_waiting(0x01, &peeked));
    EXPECT_EQ(peeked, c.word);
    EXPECT_EQ(read_key(0x00), c.word);
    EXPECT_EQ(read_key(0x10), c.enhanced_word);
    EXPECT_FALSE(key_waiting(0x01));
    EXPECT_EQ(m->read8(bda::at(bda::kShiftFlags)), 0) << "modifiers released";
  }
  for (const char* bad : {"", "nokey", "f0", "f13", "ctrl-", "alt-nokey", "shift-"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(press_named_key(*m, bad));
  }
  EXPECT_TRUE(press_named_key(*m, "-"));
}

TEST(KeyboardBios, OriginalServicesSkipEnhancedOnlyKeysAndMapGreyKeys) {
  auto m = bios_machine();
  ASSERT_TRUE(press_named_key(*m, "f11"));
  ASSERT_TRUE(press_named_key(*m, "a"));
  ASSERT_TRUE(press_named_key(*m, "f12"));
  settle(*m);
  EXPECT_EQ(read_key(0x11), 0x8500);
  EXPECT_EQ(read_key(0x00), 0x1E61);  // F11 skipped
  EXPECT_FALSE(key_waiting(0x01));    // F12 skipped (and dropped)
  EXPECT_FALSE(key_waiting(0x11));
  // Grey Enter (E0 1C) and grey / (E0 35).
  for (uint8_t code : {0xE0, 0x1C, 0xE0, 0x9C, 0xE0, 0x35, 0xE0, 0xB5}) queue_scancode(*m, code);
  settle(*m);
  EXPECT_EQ(read_key(0x10), 0xE00D);
  EXPECT_EQ(read_key(0x00), 0x352F);
}

TEST(KeyboardBios, TypedCharactersIncludingCodePage437) {
  auto m = bios_machine();
  const std::string text = "Hi, Q9 (x) ~`|{}";
  for (char c : text) ASSERT_TRUE(press_char_key(*m, c)) << c;
  settle(*m);
  for (char c : text) EXPECT_EQ(read_key() & 0xFF, uint8_t(c)) << c;
  // Accented letters come through Alt + keypad digits: scan 0, the code page 437 code.
  for (uint8_t c : {0x82, 0xA0, 0xA1, 0xA2, 0xA3, 0x94, 0x81}) ASSERT_TRUE(press_char_key(*m, char(c)));
  settle(*m);
  for (uint8_t c : {0x82, 0xA0, 0xA1, 0xA2, 0xA3, 0x94, 0x81}) EXPECT_EQ(read_key(), c);
  ASSERT_TRUE(press_char_key(*m, '\r'));
  ASSERT_TRUE(press_char_key(*m, char(0x03)));
  settle(*m);
  EXPECT_EQ(read_key(), 0x1C0D);
  EXPECT_EQ(read_key(), 0x2E03);
  EXPECT_FALSE(press_char_key(*m, char(0)));
}

TEST(KeyboardBios, ShiftStateAndLocks) {
  auto m = bios_machine();
  for (uint8_t code : {0x2A, 0x1D}) queue_scancode(*m, code);  // left shift, ctrl held
  settle(*m);
  Regs r;
  r.set_ah(0x02);
  intr(0x16, r);
  EXPECT_EQ(r.al(), bda::kLeftShift | bda::kCtrl);
  r.set_ah(0x12);
  intr(0x16, r);
  EXPECT_EQ(r.al(), bda::kLeftShift | bda::kCtrl);
  EXPECT_EQ(r.ah(), 0x01);  // left ctrl held
  for (uint8_t code : {0xAA, 0x9D, 0x3A, 0xBA, 0x1E, 0x9E}) queue_scancode(*m, code);  // Caps Lock, a
  settle(*m);
  EXPECT_EQ(read_key(), 0x1E41);
  r.set_ah(0x02);
  intr(0x16, r);
  EXPECT_EQ(r.al(), bda::kCapsLock);
  ASSERT_TRUE(press_named_key(*m, "A"));  // shift with Caps Lock: lower case
  ASSERT_TRUE(press_named_key(*m, "1"));  // digits are not letters
  settle(*m);
  EXPECT_EQ(read_key(), 0x1E61);
  EXPECT_EQ(read_key(), 0x0231);
  ASSERT_TRUE(press_named_key(*m, "ins"));  // Insert toggles its flag and is a key too
  settle(*m);
  EXPECT_EQ(read_key(), 0x5200);
  EXPECT_EQ(m->read8(bda::at(bda::kShiftFlags)), bda::kCapsLock | bda::kInsert);
}

TEST(KeyboardBios, BufferRingWrapsAndAFullBufferDropsKeys) {
  auto m = bios_machine();
  const char* letters = "abcdefghijklmnopqrstuvwxyz";
  // Twelve keys in and out move the ring's pointers near its end.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(press_char_key(*m, letters[i]));
  settle(*m);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(read_key() & 0xFF, uint8_t(letters[i]));
  EXPECT_EQ(m->read16(bda::at(bda::kKeyBufferHead)), bda::kKeyBuffer + 24);
  // Sixteen more: fifteen fit (one slot stays free), wrapping around; the last is lost.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(press_char_key(*m, letters[i]));
  settle(*m);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(read_key() & 0xFF, uint8_t(letters[i])) << i;
  EXPECT_FALSE(key_waiting(0x01));
  EXPECT_FALSE(key_waiting(0x11));
  // The buffer works on after the overflow.
  ASSERT_TRUE(press_char_key(*m, 'z'));
  settle(*m);
  EXPECT_EQ(read_key(), 0x2C7A);
}

TEST(KeyboardController, PresentsOneByteAtATimeWithIrq1) {
  auto m = bios_machine();
  out8(kPicDataPort, 0xFE);  // IRQ 1 masked: the program reads the controller itself
  const uint8_t codes[] = {0x1E, 0x9E, 0x30};
  for (uint8_t c : codes) queue_scancode(*m, c);
  m->delay_ms(1);
  EXPECT_EQ(in8(kKbcStatusPort) & kKbcOutputFull, kKbcOutputFull);
  EXPECT_EQ(m->pic().regs().irr & 0x02, 0x02);
  EXPECT_EQ(in8(kKbcDataPort), 0x1E);
  EXPECT_EQ(in8(kKbcStatusPort) & kKbcOutputFull, 0);
  m->delay_ms(1);  // the next byte follows 1.5 ms after the read
  EXPECT_EQ(in8(kKbcStatusPort) & kKbcOutputFull, 0);
  m->delay_ms(1);
  EXPECT_EQ(in8(kKbcStatusPort) & kKbcOutputFull, kKbcOutputFull);
  EXPECT_EQ(in8(kKbcDataPort), 0x9E);
  EXPECT_EQ(in8(kKbcDataPort), 0x9E);  // a second read sees the same byte
  m->delay_ms(5);
  EXPECT_EQ(in8(kKbcDataPort), 0x30);
  m->delay_ms(5);
  EXPECT_EQ(in8(kKbcStatusPort) & kKbcOutputFull, 0);
  EXPECT_TRUE(m->read16(bda::at(bda::kKeyBufferHead)) == m->read16(bda::at(bda::kKeyBufferTail)));
}

TEST(KeyboardBios, ReadWaitsWithInterruptsEnabledUntilAKeyArrives) {
  auto m = bios_machine();
  // A tick hook that presses a key on the fifth tick, like a user who types later.
  int ticks = 0;
  m->set_vector(0x1C, make_handler([&](Regs&) {
    if (++ticks == 5) press_named_key(machine(), "f5");
  }));
  cli();  // the service enables interrupts itself while it waits
  EXPECT_EQ(read_key(), 0x3F00);
  EXPECT_EQ(ticks, 5);
  EXPECT_FALSE(m->interrupts_enabled());
}

TEST(KeyboardBios, CtrlBreakEmptiesTheBufferSetsTheFlagAndCallsInt1B) {
  auto m = bios_machine();
  int calls = 0;
  uint16_t words_at_call = 0xFFFF;
  m->set_vector(0x1B, m->register_handler([&](Regs&) {
    ++calls;
    words_at_call = key_waiting(0x01) ? 1 : 0;
  }));
  ASSERT_TRUE(press_named_key(*m, "a"));
  ASSERT_TRUE(press_named_key(*m, "ctrl-break"));
  settle(*m);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(words_at_call, 0) << "the buffer is emptied before INT 1Bh";
  EXPECT_EQ(m->read8(bda::at(bda::kBreakFlag)), bda::kBreakPressed);
  EXPECT_EQ(read_key(), 0x0000);  // the one word Ctrl-Break leaves
  EXPECT_FALSE(key_waiting(0x01));
  // Ctrl with Scroll Lock is Ctrl-Break too; Pause without Ctrl gives nothing.
  ASSERT_TRUE(press_named_key(*m, "break"));
  settle(*m);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(key_waiting(0x01));
  const uint8_t ctrl_scroll_lock[] = {0x1D, 0x46, 0xC6, 0x9D};
  for (uint8_t code : ctrl_scroll_lock) queue_scancode(*m, code);
  settle(*m);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(m->read8(bda::at(bda::kShiftFlags)) & bda::kScrollLock, 0) << "no lock toggled";
  EXPECT_EQ(m->read8(bda::at(bda::kShiftFlags)) & bda::kCtrl, 0) << "Ctrl released";
}

}  // namespace
}  // namespace pc
