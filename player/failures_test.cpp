// The failure exits in-process: each runs on a machine of its own in a child that ends
// through DOS, its standard output caught in a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/host/testing.h"
#include "platform/machine/cpu.h"
#include "player/failures.h"
#include "player/play_list.h"
#include "player/player_testing.h"

namespace play {
namespace {

struct FailureExits : ::testing::Test {
  std::string out_path;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    char path[] = "/tmp/vpc-play-fail-XXXXXX";
    close(mkstemp(path));
    out_path = path;
  }
  void TearDown() override { unlink(out_path.c_str()); }

  // Standard output of what `body` does on a fresh machine; it must end the program with 0.
  template <class Body>
  std::string output_of(Body body) {
    EXPECT_EXIT(
        {
          const int fd = open(out_path.c_str(), O_WRONLY | O_TRUNC);
          dup2(fd, 1);
          testing::PlayerMachine pc;
          pc.make_dir("ANIMS");
          pc.make_dir("A$B");
          make_list_empty();
          save_video_state();
          body();
        },
        ::testing::ExitedWithCode(0), "");
    return pc::testing::read_file(out_path);
  }
};

TEST_F(FailureExits, TheFileFormQuotesTheCurrentItemsPath) {
  struct Case {
    const char* file_spec;
    const char* out;
  };
  const Case cases[] = {
      {"c:\\anims\\verylongname.anm", "Can't find file \"c:\\anims\\verylong.anm\""},
      {"name.", "Can't find file \"c:\\name\""},
      // A "$" ends the whole path; the closing quote and the line feed still follow.
      {"ab$cd.anm", "Can't find file \"c:\\ab\""},
      {"a$b\\nosuch.anm", "Can't find file \"c:\\a\""},
      {"c:\\anims\\x.a$m", "Can't find file \"c:\\anims\\x.a\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_of([&] {
                add_item(c.file_spec, 0, 0, 0, kPendingFlagsAtStart);
                fail_cant_find_file();
              }),
              std::string(c.out) + "\n")
        << c.file_spec;
  }
}

TEST_F(FailureExits, TheIffMessagesByResultCode) {
  auto fail_on_picture = [&](IffResult code) {
    return output_of([code] {
      add_item("x.lbm", 0, 0, 0, kPendingFlagsAtStart);
      fail_iff_error(code);
    });
  };
  EXPECT_EQ(fail_on_picture(kIffBadForm), "Bad IFF Form \"c:\\x.lbm\"\n");
  EXPECT_EQ(fail_on_picture(kIffMangledFile), "Mangled IFF file \"c:\\x.lbm\"\n");
  // Codes 0, -1 and -2 have no text: the line starts with the blank.
  EXPECT_EQ(fail_on_picture(kIffOk), " \"c:\\x.lbm\"\n");
  EXPECT_EQ(fail_on_picture(kIffFinished), " \"c:\\x.lbm\"\n");
  // A PCX picture sets no IFF result; it has one text of its own.
  EXPECT_EQ(output_of([] {
              add_item("x.pcx", 0, 0, 0, kPendingFlagsAtStart);
              fail_pcx_picture();
            }),
            "Can't read PCX file \"c:\\x.pcx\"\n");
}

TEST_F(FailureExits, TheTextFormWithAndWithoutItsArgument) {
  EXPECT_EQ(output_of([] { report_program_bug("LP7"); }), "Program Bug: LP7\n");
  EXPECT_EQ(output_of([] { fail_out_of_memory(); }), "Out of Memory\n");
  // An item's own text as the argument, printed after the items are freed.
  EXPECT_EQ(output_of([] {
              add_item("x.anm", 0, 0, 0, kPendingFlagsAtStart);
              fail_cant_connect(current_item().text);
            }),
            "Can't connect to directory: c:\\\n");
}

}  // namespace
}  // namespace play
