/*
 * Checks that the build's program and source folders exist and that the issue path looks right,
 * without running a program.
 */
#include "platform/host/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pc::testing {
namespace {

TEST(TestHarness, KnowsTheBuildFolders) {
  EXPECT_TRUE(std::filesystem::exists(bin_dir())) << bin_dir();
  EXPECT_TRUE(std::filesystem::exists(source_dir() + "/CMakeLists.txt")) << source_dir();
  EXPECT_NE(issue_dir().find("issue"), std::string::npos);
}

}  // namespace
}  // namespace pc::testing
