/*
 * Runs the start-up, exit and printing routines on an emulated PC and compares memory layout,
 * arguments and output with figures worked out from kLayout and the start-up constants. run_viewer
 * is defined here as a recorder that returns, so build_argv returns too and g_arguments can be
 * checked in the same process. Cases that end the program run in a child through run_to_exit; just
 * its status, standard output and trace come back, so those tests judge text.
 */
#include "viewer/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/arena.h"
#include "platform/runtime/crt/handles.h"
#include "platform/runtime/crt/streams.h"
#include "viewer/far_memory.h"
#include "viewer/main_flow.h"
#include "viewer/test_machine.h"

namespace vumex {

namespace {
// What the last run_viewer of these tests was given.
std::vector<std::string> g_arguments;
}  // namespace

// The main flow of the tests: it notes its arguments and returns to build_argv.
void run_viewer(uint16_t count, uint16_t vector) {
  g_arguments.clear();
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t text = near_record<uint16_t>(uint16_t(vector + i * 2));
    // Copied out because the vector lies on the emulated stack, which build_argv gives up on
    // return. The length plus one takes in the terminating zero, where the string constructor
    // stops.
    g_arguments.emplace_back(reinterpret_cast<const char*>(near_bytes(text, near_string_length(text) + 1)));
  }
}

namespace {

using testing::ExitRun;
using testing::MachineOptions;
using testing::run_to_exit;
using testing::ViewerPc;

constexpr uint16_t kDataEndParagraphs = kLayout.data_end / 16;

TEST(StartUp, NearAreaIsTheFreeMemoryAboveTheDataUpTo16Kb) {
  // 640 KB leaves far more than 400h paragraphs; 64 KB leaves only part of it.
  for (uint16_t kb : {640, 64}) {
    SCOPED_TRACE(kb);
    ViewerPc pc({.memory_kb = kb, .tail = " one"});
    const uint16_t psp = pc.psp();
    const uint16_t ds = uint16_t(psp + 0x10 + kLayout.code_paragraphs);
    EXPECT_EQ(data_segment(), ds);
    // The word at offset 2 of the PSP is the segment just past the memory first given to the
    // program, so the free space can still be worked out after the block has shrunk.
    const uint32_t top = pc::peek16(psp, 2);
    const uint32_t free = std::min<uint32_t>(top - kTopReserve, ds + kSegmentLimit) - (ds + kDataEndParagraphs);
    const uint32_t near_area = std::min<uint32_t>(free, kMaximumNearArea);
    // Makes sure the 64 KB machine really takes the branch where free memory, not the 400h
    // maximum, sets the size.
    if (kb == 64) {
      EXPECT_LT(near_area, kMaximumNearArea);
    }
    const uint16_t near_top = uint16_t(ds + kDataEndParagraphs + near_area);
    // The program's block ends at the near top; the rest is DOS's again.
    const pc::dos::Mcb block = pc::dos::read_mcb(*pc.m, uint16_t(psp - 1));
    // The control header lies one paragraph below the PSP and the size leaves it out, so PSP plus
    // size is the first segment after the block.
    EXPECT_EQ(uint32_t(psp + block.size), near_top);
    EXPECT_EQ(crt::near_top(), uint32_t(near_top - ds) * 16);
    // The stack: the zero frame pointer and the tail's 6 bytes (length, " one", CR).
    EXPECT_EQ(crt::stack_pointer(), uint16_t(crt::near_top() - 2 - 6));
    EXPECT_EQ(near_record<uint16_t>(uint16_t(crt::near_top() - 2)), 0);
    EXPECT_EQ(heap_break(), kLayout.bss_end);
    EXPECT_EQ(pc.tail, crt::stack_pointer());
  }
}

// An empty tail still gives slot 0; spaces and tabs split, bytes above 7Fh stay as they are, and a
// quotation mark does not hold words together.
TEST(StartUp, ArgumentsAreTheLowerCasedRunsOfTheTail) {
  struct Case {
    std::string tail;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {"c"}},
      {" /X  NAME\t\x90\xC4", {"c", "/x", "name", "\x90\xC4"}},
      {"\tA.GIF  b.Pic ", {"c", "a.gif", "b.pic"}},
      {"\"Quoted Name\"", {"c", "\"quoted", "name\""}},
  };
  for (const Case& c : cases) {
    ViewerPc pc({.tail = c.tail});
    // Emptied so that the previous case's arguments cannot pass for this one's if run_viewer is
    // not reached.
    g_arguments.clear();
    EXPECT_EQ(build_argv(pc.tail), 0);
    EXPECT_EQ(g_arguments, c.arguments) << c.tail;
  }
}

// Thirty arguments and slot 0 make a count of 31; one more reaches kTooManyArguments, 32, and the
// run ends with status 1.
TEST(StartUp, ThirtyArgumentsGoOnAndAThirtyFirstEndsTheRun) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += " a";
  {
    ViewerPc pc({.tail = thirty});
    build_argv(pc.tail);
    EXPECT_EQ(g_arguments.size(), 31u);
  }
  const ExitRun r = run_to_exit({.tail = thirty + " b"}, 1, [](ViewerPc& pc) { build_argv(pc.tail); });
  EXPECT_EQ(r.out, "\r\nToo many arguments\r\n");
}

TEST(Exit, MemoryReportWithAndWithoutFarMemory) {
  const ExitRun plain = run_to_exit({}, 1, [](ViewerPc&) { exit_program(-1); });
  // The stack pointer lies 4 bytes below the top (frame pointer, empty tail); the heap is empty.
  const uint32_t expected_free = (uint32_t(kDataEndParagraphs + kMaximumNearArea) * 16 - 4) - kLayout.bss_end - 512;
  EXPECT_EQ(plain.out, "\r\n\t" + std::to_string(expected_free) + " bytes of local memory free\r\n\r\n");

  const ExitRun far = run_to_exit({}, 1, [](ViewerPc&) {
    // A failed assertion leaves the body early; the child then ends with status 200, which the
    // parent sees as a wrong status.
    ASSERT_NE(far_alloc(0x200), 0);
    exit_program(-1);
  });
  // The far block starts right above the program's block, 64h paragraphs (the first
  // request's block) further on; the memory used counts from the PSP to its end.
  const std::string text = far.out;
  ASSERT_EQ(text.rfind("\r\n\t", 0), 0u) << text;
  const size_t used_end = text.find(" bytes of memory used, ");
  ASSERT_NE(used_end, std::string::npos) << text;
  // Skips the CR, LF and tab in front of the digits.
  const uint32_t used_bytes = uint32_t(std::stoul(text.substr(3, used_end - 3)));
  const uint32_t program = 0x10 + kLayout.code_paragraphs + kDataEndParagraphs + kMaximumNearArea;
  // Each added 1 is the one-paragraph control header in front of a DOS block: first the 64h block,
  // then the far block of 200h.
  EXPECT_EQ(used_bytes, (program + 1 + 0x64 + 1 + 0x200) * 16);
  EXPECT_NE(text.find(std::to_string(expected_free) + " bytes of local memory free\r\n\r\n"), std::string::npos);
}

// DOS hands out the lowest free handle and 0-4 are the standard ones, so the two files get 5 and
// 6.
TEST(Exit, OpenFilesAreClosedBeforeTheEnd) {
  const ExitRun r = run_to_exit({}, 1, [](ViewerPc& pc) {
    pc.put_file("ONE.PIC", "1");
    pc.put_file("TWO.GIF", "2");
    ASSERT_TRUE(crt::fopen("ONE.PIC", "rb"));
    ASSERT_TRUE(crt::fopen("TWO.GIF", "rb"));
    exit_program(1);
  });
  std::vector<std::string> calls;
  std::istringstream in(r.trace);
  for (std::string line; std::getline(in, line);) {
    const size_t ax = line.find("int 21 ax=");
    if (ax == std::string::npos) continue;
    // The prefix is 10 characters long, so the next two are AH: 3E closes the handle in BX, 4C
    // ends the program. Keeping both in trace order shows that the closes come first.
    const std::string function = line.substr(ax + 10, 2);
    if (function == "3e" || function == "4c") calls.push_back(function + " " + line.substr(line.find("bx=") + 3, 4));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"3e 0005", "3e 0006", "4c 0000"})) << r.trace;
}

TEST(Printing, DecimalsCentringAndFatalTexts) {
  const ExitRun r = run_to_exit({}, 1, [](ViewerPc&) {
    crt::setmode(1, crt::kModeBinary);  // as the main flow switches it
    print_decimal(0);
    print_dos_string(testing::near_copy("|"));
    print_decimal(65535);
    print_dos_string(testing::near_copy("|"));
    print_decimal_32(4000000000u);
    print_dos_string(testing::near_copy("|"));
    // The texts make 26 + 11 = 37 characters, which leaves 43 blanks: 22 on the left and 21 on the
    // right.
    print_centred(80, {testing::near_copy("Press RETURN to continue, "), testing::near_copy("ESC to exit")});
    print_dos_string(testing::near_copy("|"));
    print_centred(4, {testing::near_copy("longer")});
    print_dos_string(testing::near_copy("|"));
    print_line(testing::near_copy("line"));
    fatal_message({testing::near_copy("Not a valid picture file"), testing::near_copy(" \"X.PIC\"")});
  });
  EXPECT_EQ(r.out, "0|65535|4000000000|" + std::string(22, ' ') + "Press RETURN to continue, ESC to exit" +
                       std::string(21, ' ') + "|longer|line\r\nNot a valid picture file \"X.PIC\"\r\n");
  EXPECT_EQ(run_to_exit({}, 1, [](ViewerPc&) { abort_message(testing::near_copy("no mode")); }).out,
            "\r\nABORT:- no mode\r\n");
}

TEST(Printing, NearAllocationOverflowGivesTheFiguresAndStatus1) {
  const ExitRun r = run_to_exit({}, 1, [](ViewerPc&) {
    ASSERT_NE(near_alloc_or_die(1000), 0);
    near_alloc_or_die(30000);
  });
  const uint32_t stack = uint32_t(kDataEndParagraphs + kMaximumNearArea) * 16 - 4;
  // The first request moves the heap's end up by 1004 bytes, 4 more than asked for; the free
  // figure is the gap from there to the stack pointer, less 512.
  const uint32_t free = stack - (kLayout.bss_end + 4 + 1000) - 512;
  EXPECT_EQ(r.out, "Internal Memory allocation overflow, 30000 bytes requested,  " + std::to_string(free) +
                       " bytes free\r\n\r\n");
}

}  // namespace
}  // namespace vumex
