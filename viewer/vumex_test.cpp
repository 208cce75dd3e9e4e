// vumex run headless from a host shell: what its start-up does before the main flow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "viewer/image.h"
#include "viewer/start_up.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

pc::testing::RunResult run_vumex(std::vector<std::string> args, const std::string& memory_kb = "") {
  pc::testing::RunOptions o;
  o.program = "vumex";
  o.args = std::move(args);
  if (!memory_kb.empty()) o.env["VPC_MEMORY"] = memory_kb;
  o.timeout_seconds = 60;
  return pc::testing::run_headless(o);
}

TEST(VumexStartUp, ThirtyArgumentsAreTheMost) {
  std::vector<std::string> args(30, "a");
  pc::testing::RunResult r = run_vumex(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  args.push_back("b");
  r = run_vumex(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\r\nToo many arguments\r\n");
}

TEST(VumexStartUp, TooLittleMemoryAboveTheDataEndsWith255) {
  // The PSP of a program started from a host shell, as DOS places it.
  uint32_t psp = 0;
  {
    testing::ViewerPc pc({.set_up = false});
    psp = pc.psp();
  }
  // Start-up needs, from the PSP: PSP, code, initialised data, the minimum near area and the
  // top reserve.
  const uint32_t need = psp + 0x10 + kLayout.code_paragraphs + kLayout.data_end / 16 + kMinimumNearArea + kTopReserve;
  const uint32_t threshold_kb = (need + 63) / 64;
  pc::testing::RunResult r = run_vumex({}, std::to_string(threshold_kb - 1));
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(r.out, "Not enough memory to run program");
  r = run_vumex({}, std::to_string(threshold_kb));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace vumex
