/*
 * Checks the command tail byte for byte, from an empty text to one beyond the limit.
 */
#include "platform/runtime/command.h"

#include <gtest/gtest.h>

#include <string>

namespace pc::runtime {
namespace {

TEST(Command, TailIsSlashCBlankTextAndCarriageReturn) {
  // The count byte leaves out the CR: "/C " with 8 characters gives 0x0B, with 124 gives 0x7F.
  struct Case {
    std::string text;
    std::string tail;
  } cases[] = {
      {"vun1.exe", std::string("\x0B/C vun1.exe\r")},
      {"", std::string("\x03/C \r")},
      {std::string(124, 'x'), std::string("\x7F/C ") + std::string(124, 'x') + "\r"},
      {std::string(200, 'y'), std::string("\x7F/C ") + std::string(124, 'y') + "\r"},  // cut
  };
  for (const Case& c : cases) EXPECT_EQ(command_tail(c.text), c.tail) << c.text.size();
}

}  // namespace
}  // namespace pc::runtime
