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
  explicit ScopedEnv(std::vector<std::pair<const char*, const char*>> vars) : vars_(std::move(vars)) {
    for (auto [name, value] : vars_) setenv(name, value, 1);
  }
  ~ScopedEnv() {
    for (auto [name, value] : vars_) unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, const char*>> vars_;
};

TEST(Profile, BadSettingsAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"VPC_MACHINE", "vga2", "unknown VPC_MACHINE"},
      {"VPC_MEMORY", "641", "VPC_MEMORY must be"},
      {"VPC_MEMORY", "12k", "VPC_MEMORY must be"},
      {"VPC_MOUSE", "2", "VPC_MOUSE must be 0 or 1"},
      {"VPC_CPU", "68000", "VPC_CPU must be"},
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
    ScopedEnv env(std::vector<std::pair<const char*, const char*>>{{c.name, c.value}});
    Profile profile;
    std::string error;
    EXPECT_FALSE(profile_from_environment(profile, error)) << c.name << "=" << c.value;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << "=" << c.value << ": " << error;
  }
}

TEST(Profile, GoodSettingsAreTaken) {
  ScopedEnv env({{"VPC_MACHINE", "hercules"},
                 {"VPC_MEMORY", "20"},
                 {"VPC_CPU", "80186"},
                 {"VPC_MOUSE", "0"},
                 {"VPC_DISPLAY", "none"},
                 {"VPC_DRIVE_C", "/tmp"},
                 {"VPC_COMSPEC", ""},
                 {"VPC_LIMIT", "90"},
                 {"VPC_HOLD", "0"},
                 {"VPC_TRACE", "/tmp/vpc-profile-trace.txt"}});
  Profile profile;
  std::string error;
  ASSERT_TRUE(profile_from_environment(profile, error)) << error;
  EXPECT_EQ(profile.card, DisplayCard::hercules);
  EXPECT_EQ(profile.memory_kb, 20);
  EXPECT_EQ(profile.cpu, CpuClass::i80186);
  EXPECT_FALSE(profile.mouse);
  EXPECT_FALSE(profile.window);
  EXPECT_STREQ(profile.drive_c, "/tmp");
  EXPECT_FALSE(profile.comspec_set);
  EXPECT_STREQ(profile.trace, "/tmp/vpc-profile-trace.txt");
  EXPECT_EQ(profile.limit_seconds, 90u);
  EXPECT_FALSE(profile.hold);
}

TEST(Profile, ProcessorFollowsTheMachineUnlessSet) {
  const std::pair<const char*, CpuClass> cases[] = {
      {"cga", CpuClass::i8088}, {"hercules", CpuClass::i8088}, {"mcga", CpuClass::i8086},
      {"ega", CpuClass::i80286}, {"vga", CpuClass::i80386},   {"paradise", CpuClass::i80386},
  };
  for (auto [machine, cpu] : cases) {
    ScopedEnv env({{"VPC_MACHINE", machine}, {"VPC_DISPLAY", "none"}});
    Profile profile;
    std::string error;
    ASSERT_TRUE(profile_from_environment(profile, error)) << error;
    EXPECT_EQ(profile.cpu, cpu) << machine;
  }
}

}  // namespace
}  // namespace pc
