// The processor class as a program finds it: the flags and shift test of a picture viewer's
// hardware detection, run on a machine of each VPC_CPU value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/machine/cpu.h"

namespace pc {
namespace {

struct ProcessorFlags {
  bool cpu_8086 = false, cpu_80186 = false, cpu_80286 = false, cpu_80386 = false;
  int count() const { return cpu_8086 + cpu_80186 + cpu_80286 + cpu_80386; }
};

// FLAGS loaded with 0: bit 15 still set means the 8086 class, in which a word shift of
// FFFFh by 33 gives 0 on an 8086 or 8088 and FFFEh on an 80186 (count modulo 32). Otherwise
// FLAGS loaded with 7000h: bits 12-14 back as 0 mean an 80286, else an 80386.
ProcessorFlags detect_processor() {
  ProcessorFlags f;
  if (load_flags(0x0000) & 0x8000) {
    if (shift_left(0xFFFF, 33) == 0) f.cpu_8086 = true;
    else f.cpu_80186 = true;
  } else if ((load_flags(0x7000) & 0x7000) == 0) {
    f.cpu_80286 = true;
  } else {
    f.cpu_80386 = true;
  }
  return f;
}

TEST(Processor, TheDetectionTestFindsExactlyOneClassForEachSetting) {
  struct Case {
    const char* machine;
    const char* cpu;  // VPC_CPU; empty = the machine's own
    bool ProcessorFlags::*expected;
  };
  const Case cases[] = {
      {"vga", "8088", &ProcessorFlags::cpu_8086},    {"vga", "8086", &ProcessorFlags::cpu_8086},
      {"vga", "80186", &ProcessorFlags::cpu_80186},  {"cga", "80286", &ProcessorFlags::cpu_80286},
      {"cga", "80386", &ProcessorFlags::cpu_80386},  {"cga", "", &ProcessorFlags::cpu_8086},
      {"mcga", "", &ProcessorFlags::cpu_8086},       {"ega", "", &ProcessorFlags::cpu_80286},
      {"tseng", "", &ProcessorFlags::cpu_80386},
  };
  for (const Case& c : cases) {
    setenv("VPC_MACHINE", c.machine, 1);
    setenv("VPC_CPU", c.cpu, 1);
    setenv("VPC_DISPLAY", "none", 1);
    Profile profile;
    std::string error;
    bool ok = profile_from_environment(profile, error);
    unsetenv("VPC_MACHINE");
    unsetenv("VPC_CPU");
    unsetenv("VPC_DISPLAY");
    ASSERT_TRUE(ok) << error;
    std::unique_ptr<Machine> m = Machine::boot(profile);
    ProcessorFlags found = detect_processor();
    EXPECT_EQ(found.count(), 1) << c.machine << " " << c.cpu;
    EXPECT_TRUE(found.*c.expected) << c.machine << " " << c.cpu;
  }
}

TEST(Processor, FlagsReadBackAndShiftCounts) {
  struct Case {
    CpuClass cpu;
    uint16_t after_zero, after_7000, after_ffff;
    uint16_t shl_17, shl_33;
  };
  const Case cases[] = {
      {CpuClass::i8088, 0xF002, 0xF002, 0xFFD7, 0x0000, 0x0000},
      {CpuClass::i80186, 0xF002, 0xF002, 0xFFD7, 0x0000, 0xFFFE},
      {CpuClass::i80286, 0x0002, 0x0002, 0x0FD7, 0x0000, 0xFFFE},
      {CpuClass::i80386, 0x0002, 0x7002, 0x7FD7, 0x0000, 0xFFFE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flags_after_load(c.cpu, 0x0000), c.after_zero) << cpu_name(c.cpu);
    EXPECT_EQ(flags_after_load(c.cpu, 0x7000), c.after_7000) << cpu_name(c.cpu);
    EXPECT_EQ(flags_after_load(c.cpu, 0xFFFF), c.after_ffff) << cpu_name(c.cpu);
    EXPECT_EQ(shift_left_word(c.cpu, 0xFFFF, 17), c.shl_17) << cpu_name(c.cpu);
    EXPECT_EQ(shift_left_word(c.cpu, 0xFFFF, 33), c.shl_33) << cpu_name(c.cpu);
    EXPECT_EQ(shift_left_word(c.cpu, 0x0001, 15), 0x8000) << cpu_name(c.cpu);
  }
}

}  // namespace
}  // namespace pc
