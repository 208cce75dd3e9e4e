/*
 * Checks profile_from_environment through the real process environment, together with card_name
 * and reported_memory_kb. The tests mostly walk a table: each row sets its variables through a
 * ScopedEnv, builds a fresh Profile, and compares the result or the error text. Since the
 * environment belongs to the whole process, the checks must not run side by side in threads.
 * Variables a test does not set are taken from the surrounding environment, and the current
 * directory serves as the default for the drive and the shots.
 */
#include "platform/machine/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pc {
namespace {

// Sets harness variables for one check and clears them again.
class ScopedEnv {
 public:
  // The final 1 lets setenv replace a value that was already there.
  explicit ScopedEnv(std::vector<std::pair<const char*, const char*>> vars) : vars_(std::move(vars)) {
    for (auto [name, value] : vars_) setenv(name, value, 1);
  }
  // Unsets the names without restoring earlier values, so a later check sees them as absent.
  ~ScopedEnv() {
    for (auto [name, value] : vars_) unsetenv(name);
  }

 private:
  // Holds bare pointers, so the strings must outlive the object; the tests pass literals and table
  // entries.
  std::vector<std::pair<const char*, const char*>> vars_;
};

TEST(Profile, BadSettingsAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    const char* value;
    // A fragment to look for in the error, not the whole text.
    const char* message;
  };
  // Values sit just past a limit (641, 4294967296), carry trailing letters (12k, 10s), or name the
  // wrong kind of path: /etc/passwd is a file where a directory is needed, /tmp a directory where
  // a file is needed.
  const Case cases[] = {
      {"VPC_MACHINE", "vga2", "unknown VPC_MACHINE"},
      {"VPC_MEMORY", "641", "VPC_MEMORY must be"},
      {"VPC_MEMORY", "12k", "VPC_MEMORY must be"},
      {"VPC_MOUSE", "2", "VPC_MOUSE must be 0 or 1"},
      {"VPC_CPU", "68000", "VPC_CPU must be"},
      {"VPC_DISK_FREE", "1k", "VPC_DISK_FREE must be"},
      {"VPC_DISK_FREE", "-1", "VPC_DISK_FREE must be"},
      {"VPC_DISK_FREE", "4294967296", "VPC_DISK_FREE must be"},
      {"VPC_DISPLAY", "sdl", "VPC_DISPLAY must be"},
      {"VPC_DRIVE_C", "/etc/passwd", "VPC_DRIVE_C is not a directory"},
      {"VPC_DRIVE_C", "/no/such/folder", "VPC_DRIVE_C is not a directory"},
      {"VPC_SHOTS", "/no/such/folder", "VPC_SHOTS is not a directory"},
      {"VPC_SCRIPT", "/tmp", "VPC_SCRIPT is not a readable file"},
      {"VPC_SCRIPT", "/no/such/script", "VPC_SCRIPT is not a readable file"},
      {"VPC_TRACE", "/tmp", "VPC_TRACE must name a file"},
      {"VPC_TRACE", "/no/such/folder/trace.txt", "VPC_TRACE must name a file"},
      {"VPC_LIMIT", "0", "VPC_LIMIT must be"},
      {"VPC_LIMIT", "10s", "VPC_LIMIT must be"},
      {"VPC_HOLD", "yes", "VPC_HOLD must be 0 or 1"},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each row is tried with just its own variable set by the
    // test.
    ScopedEnv env(std::vector<std::pair<const char*, const char*>>{{c.name, c.value}});
    Profile profile;
    std::string error;
    // EXPECT rather than ASSERT, so one failing row does not hide the rest.
    EXPECT_FALSE(profile_from_environment(profile, error)) << c.name << "=" << c.value;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << "=" << c.value << ": " << error;
  }
}

TEST(Profile, GoodSettingsAreTaken) {
  // Most values differ from the defaults, so a setting that was ignored would show. 20 KB is valid
  // because the lower limit is 16 away from the PCjr, and 80186 replaces the 8088 a Hercules
  // machine would get.
  ScopedEnv env({{"VPC_MACHINE", "hercules"},
                 {"VPC_MEMORY", "20"},
                 {"VPC_CPU", "80186"},
                 {"VPC_DISK_FREE", "1000"},
                 {"VPC_MOUSE", "0"},
                 {"VPC_DISPLAY", "none"},
                 {"VPC_DRIVE_C", "/tmp"},
                 {"VPC_COMSPEC", ""},
                 {"VPC_LIMIT", "90"},
                 {"VPC_HOLD", "0"},
                 {"VPC_TRACE", "/tmp/vpc-profile-trace.txt"}});
  Profile profile;
  std::string error;
  // The fields mean nothing after a refusal, so the test stops here on failure.
  ASSERT_TRUE(profile_from_environment(profile, error)) << error;
  EXPECT_EQ(profile.card, DisplayCard::hercules);
  EXPECT_EQ(profile.memory_kb, 20);
  EXPECT_EQ(profile.cpu, CpuClass::i80186);
  EXPECT_EQ(profile.disk_free_bytes, 1000);
  EXPECT_FALSE(profile.mouse);
  EXPECT_FALSE(profile.window);
  EXPECT_STREQ(profile.drive_c, "/tmp");
  // The empty VPC_COMSPEC counts as set to nothing, which differs from leaving it out.
  EXPECT_FALSE(profile.comspec_set);
  EXPECT_STREQ(profile.trace, "/tmp/vpc-profile-trace.txt");
  EXPECT_EQ(profile.limit_seconds, 90u);
  EXPECT_FALSE(profile.hold);
}

// A new machine name needs a row in this table as well; the table is written out by hand and not
// derived from the one being tested.
TEST(Profile, EveryMachineHasItsCardsAndItsUsualProcessor) {
  struct Case {
    const char* machine;
    DisplayCard card, second;
    CpuClass cpu;
  };
  const DisplayCard none = DisplayCard::none;
  const Case cases[] = {
      {"none", none, none, CpuClass::i8088},
      {"mda", DisplayCard::mda, none, CpuClass::i8088},
      {"hercules", DisplayCard::hercules, none, CpuClass::i8088},
      {"incolor", DisplayCard::incolor, none, CpuClass::i8088},
      {"cga", DisplayCard::cga, none, CpuClass::i8088},
      {"plantronics", DisplayCard::plantronics, none, CpuClass::i8088},
      {"att", DisplayCard::att, none, CpuClass::i8086},
      {"toshiba", DisplayCard::toshiba, none, CpuClass::i80286},
      {"pcjr", DisplayCard::pcjr, none, CpuClass::i8088},
      {"tandy", DisplayCard::tandy, none, CpuClass::i8088},
      {"ega", DisplayCard::ega, none, CpuClass::i80286},
      {"ega64", DisplayCard::ega64, none, CpuClass::i80286},
      {"ega-mono", DisplayCard::ega_mono, none, CpuClass::i80286},
      {"ega-multisync", DisplayCard::ega_multisync, none, CpuClass::i80286},
      {"mcga", DisplayCard::mcga, none, CpuClass::i8086},
      {"vga", DisplayCard::vga, none, CpuClass::i80386},
      {"paradise", DisplayCard::paradise, none, CpuClass::i80386},
      {"paradise256", DisplayCard::paradise256, none, CpuClass::i80386},
      {"ati", DisplayCard::ati, none, CpuClass::i80386},
      {"trident", DisplayCard::trident, none, CpuClass::i80386},
      {"tseng", DisplayCard::tseng, none, CpuClass::i80386},
      {"video7", DisplayCard::video7, none, CpuClass::i80386},
      {"v7chip", DisplayCard::v7chip, none, CpuClass::i80386},
      {"orchid", DisplayCard::orchid, none, CpuClass::i80386},
      {"vga-hercules", DisplayCard::vga, DisplayCard::hercules, CpuClass::i80386},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // A fixed VPC_DISPLAY keeps the window choice independent of the host's desktop session.
    ScopedEnv env({{"VPC_MACHINE", c.machine}, {"VPC_DISPLAY", "none"}});
    Profile profile;
    std::string error;
    ASSERT_TRUE(profile_from_environment(profile, error)) << error;
    EXPECT_EQ(profile.card, c.card);
    EXPECT_EQ(profile.second_card, c.second);
    EXPECT_STREQ(profile.machine, c.machine);
    EXPECT_EQ(profile.cpu, c.cpu);
    // A pair cannot be turned back into its name: card_name for the first card of vga-hercules
    // gives "vga".
    if (c.second == none) {
      EXPECT_STREQ(card_name(c.card), c.machine);
    }
  }
  // An explicit VPC_CPU wins over the card's usual processor, here 80286 over the PCjr's 8088.
  ScopedEnv env({{"VPC_MACHINE", "pcjr"}, {"VPC_CPU", "80286"}, {"VPC_DISPLAY", "none"}});
  Profile profile;
  std::string error;
  ASSERT_TRUE(profile_from_environment(profile, error)) << error;
  EXPECT_EQ(profile.cpu, CpuClass::i80286);
}

TEST(Profile, ThePcjrHasAtMost128KilobytesAndLeavesItsScreenOut) {
  struct Case {
    const char* memory;  // VPC_MEMORY ("" for the default)
    bool good;
    uint16_t memory_kb, reported_kb;
  };
  // An empty VPC_MEMORY takes the PCjr default of 128. Reported sizes are whole 32 KB steps below
  // the screen: 100 gives 64, not 68. 640 is valid on other machines but refused here.
  const Case cases[] = {{"", true, 128, 96}, {"64", true, 64, 32}, {"100", true, 100, 64},
                        {"129", false, 0, 0}, {"48", false, 0, 0}, {"640", false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    ScopedEnv env({{"VPC_MACHINE", "pcjr"}, {"VPC_MEMORY", c.memory}, {"VPC_DISPLAY", "none"}});
    Profile profile;
    std::string error;
    ASSERT_EQ(profile_from_environment(profile, error), c.good) << error;
    // Refused rows end here, so their zero sizes are never compared.
    if (!c.good) {
      EXPECT_NE(error.find("VPC_MEMORY on the PCjr must be 64 to 128"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(profile.memory_kb, c.memory_kb);
    EXPECT_EQ(reported_memory_kb(profile), c.reported_kb);
  }
  // Filled in by hand, without the environment: a card other than the PCjr reports its whole
  // memory.
  Profile other;
  other.card = DisplayCard::cga;
  other.memory_kb = 256;
  EXPECT_EQ(reported_memory_kb(other), 256);
}

}  // namespace
}  // namespace pc
