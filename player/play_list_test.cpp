// The play list in-process: file names as given, the item defaults of the options, the
// circular list and its sentinel, and the drive and directory helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/command_line.h"
#include "player/dos_services.h"
#include "player/play_list.h"
#include "player/player_testing.h"

namespace play {
namespace {

using testing::Words;

using testing::items;

struct PlayList : ::testing::Test {
  testing::PlayerMachine pc;
  void SetUp() override { make_list_empty(); }
  void read(std::vector<std::string> words) {
    Words w(std::move(words));
    read_arguments(w.argc(), w.argv.data());
  }
  std::string current_dir() {
    char text[kDirectoryTextBytes];
    get_current_dir(text);
    return text;
  }
};

TEST_F(PlayList, AFileSpecificationGivesALowerCaseDirectoryAndACutNameAndExtension) {
  pc.make_dir("ANIMS");
  read({"C:\\ANIMS\\VERYLONGNAME.PCXX", "/anims/x", "\\top.lbm", "end.", "5", "--loop"});
  const std::vector<const ItemRecord*> list = items();
  ASSERT_EQ(list.size(), 6u);
  EXPECT_STREQ(list[0]->text, "c:\\anims\\");
  EXPECT_STREQ(item_name(*list[0]), "VERYLONG");
  EXPECT_STREQ(item_extension(*list[0]), "PCX");
  EXPECT_EQ(list[0]->type, kTypePcx);
  EXPECT_STREQ(list[1]->text, "c:\\anims\\");
  EXPECT_STREQ(item_extension(*list[1]), "ANM");
  EXPECT_STREQ(list[2]->text, "c:\\");
  EXPECT_EQ(list[2]->type, kTypeLbm);
  // A name ending in a dot has an empty extension, of the animation type.
  EXPECT_STREQ(item_name(*list[3]), "end");
  EXPECT_STREQ(item_extension(*list[3]), "");
  EXPECT_EQ(list[3]->type, kTypeAnm);
  // Digits that follow no option, and a second dash, are file names.
  EXPECT_STREQ(item_name(*list[4]), "5");
  EXPECT_STREQ(item_name(*list[5]), "--loop");
  // The drive and directory are as before.
  EXPECT_EQ(current_dir(), "c:\\");
}

TEST_F(PlayList, TheOptionsGiveTheItemDefaults) {
  struct Case {
    std::vector<std::string> words;
    int16_t loop;
    uint16_t rate;
    int16_t time;
    uint8_t flags;
  };
  const std::vector<Case> cases = {
      {{"a.anm"}, 1, 0, 0, kPendingFlagsAtStart},
      {{"time", "5", "a.anm"}, -1, 0, 5, kPendingFlagsAtStart},  // again and again until the time is up
      {{"loop", "a.anm"}, -1, 0, 0, kPendingFlagsAtStart},
      {{"-LOOP", "3", "a.anm"}, 3, 0, 0, kPendingFlagsAtStart},
      {{"x.pcx"}, 0, 0, 1, kPendingFlagsAtStart},                // the default time, 1 s
      {{"time", "9", "loop", "b.lbm"}, -1, 0, 0, kPendingFlagsAtStart},  // until input
      {{"deftime", "4", "x.bbm"}, 0, 0, 4, kPendingFlagsAtStart},
      {{"defrate", "12", "r", "20", "a.anm", "b.anm"}, 1, 12, 0, kPendingFlagsAtStart},
      {{"cycleOff", "x.lbm"}, 0, 0, 1, 0},
      {{"nb", "preload", "a.anm"}, 1, 0, 0, kItemPreload},
      {{"p", "a.anm"}, 1, 0, 0, kPendingFlagsAtStart | kItemPreload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.front());
    free_items();
    player_data().play_list.default_time = 1;
    player_data().play_list.default_rate = 0;
    read(c.words);
    ASSERT_FALSE(items().empty());
    const ItemRecord& item = *items().back();
    EXPECT_EQ(item.loop, c.loop);
    EXPECT_EQ(item.rate, c.rate);
    EXPECT_EQ(item.time, c.time);
    EXPECT_EQ(item.flags, c.flags);
  }
}

TEST_F(PlayList, WaitMarksTheItemNamedLastOrTheSentinel) {
  read({"wait", "a.anm", "b.anm", "wait"});
  EXPECT_EQ(player_data().play_list.sentinel.flags, kItemWait);
  const std::vector<const ItemRecord*> list = items();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->flags, kPendingFlagsAtStart);
  EXPECT_EQ(list[1]->flags, kPendingFlagsAtStart | kItemWait);
  // Both ways round the circle through the sentinel.
  EXPECT_EQ(item_at(head_ref()).previous, sentinel_ref());
  EXPECT_EQ(item_at(tail_ref()).next, sentinel_ref());
  EXPECT_EQ(player_data().play_list.current_item, tail_ref());
}

TEST_F(PlayList, FreedItemsLeaveNothingThatNamesThem) {
  read({"a.anm", "b.anm"});
  free_items();
  EXPECT_EQ(head_ref(), sentinel_ref());
  EXPECT_EQ(player_data().play_list.current_item, sentinel_ref());
  free_items();  // a second call frees nothing
  EXPECT_EQ(head_ref(), sentinel_ref());
  // A later "wait" marks the sentinel, not a freed record.
  read({"wait"});
  EXPECT_EQ(player_data().play_list.sentinel.flags, kItemWait);
}

TEST_F(PlayList, ChangeToDirCutsTheBackslashOnlyOnFailure) {
  pc.make_dir("ANIMS");
  char good[] = "c:\\anims\\";
  EXPECT_TRUE(change_to_dir(good));
  EXPECT_STREQ(good, "c:\\anims\\");
  EXPECT_EQ(current_dir(), "c:\\anims\\");
  char root[] = "c:\\";
  EXPECT_TRUE(change_to_dir(root));
  EXPECT_EQ(current_dir(), "c:\\");
  char gone[] = "c:\\gone\\";
  EXPECT_FALSE(change_to_dir(gone));
  EXPECT_STREQ(gone, "c:\\gone");
  char far_drive[] = "q:\\";
  EXPECT_FALSE(change_to_dir(far_drive));
}

TEST_F(PlayList, MapSingleFloppyFollowsTheDriveTheSingleOneStandsFor) {
  struct Case {
    uint8_t equipment;
    uint8_t stands_for;
    uint8_t asked;
    uint8_t answer;
  };
  const Case cases[] = {
      {0x21, 1, 0, 1},  // one drive, standing for B: at the moment: A: is B:
      {0x21, 0, 1, 0},  // standing for A:: B: is A:
      {0x21, 0, 0, 0}, {0x21, 1, 1, 1},
      {0x61, 1, 0, 0},  // two drives
      {0x20, 1, 0, 0},  // no drive
      {0x21, 1, 2, 2},  // C: and beyond
  };
  for (const Case& c : cases) {
    pc::poke8(0x40, 0x10, c.equipment);
    pc::poke8(0x50, 0x04, c.stands_for);
    EXPECT_EQ(map_single_floppy(c.asked), c.answer) << int(c.equipment) << " " << int(c.asked);
  }
}

}  // namespace
}  // namespace play
