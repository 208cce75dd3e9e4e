/*
 * Tests how arguments and chooser selections become the list of picture names. The expansion cases
 * put their texts in the near heap, run expand_arguments and copy the resulting list back to host
 * strings. The chooser cases create files, queue keys, run choose_pictures and then look at the
 * names, the kept cursor and the text screen. The list, the chooser state and the near heap belong
 * to the simulated machine, so a ViewerPc has to be alive throughout. Runs that end in an abort go
 * through run_to_exit.
 */
#include "viewer/names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios/services.h"
#include "viewer/console.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/start_screen.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ExitRun;
using testing::near_copy;
using testing::run_to_exit;
using testing::ViewerPc;

// The vector holds 16-bit near pointers, so entry k lies 2 * k bytes in.
std::string name_at(uint16_t vector, uint16_t index) {
  const uint16_t text = near_record<uint16_t>(uint16_t(vector + 2 * index));
  return reinterpret_cast<const char*>(near_bytes(text, near_string_length(text) + 1u));
}

// The host copies stay valid after the near blocks are released or used again.
std::vector<std::string> names(uint16_t count, uint16_t vector) {
  std::vector<std::string> out;
  for (uint16_t i = 0; i < count; ++i) out.push_back(name_at(vector, i));
  return out;
}

// expand_arguments over "c" and the arguments; the names after entry 0.
std::vector<std::string> expand(const std::vector<std::string>& args) {
  // Entry 0 stands for the program name. The texts have to be writable near memory, since the
  // expansion cuts them at the '+' and counts up their digits in place.
  std::vector<uint16_t> texts = {near_copy("c")};
  for (const std::string& a : args) texts.push_back(near_copy(a));
  const uint16_t vector = near_alloc_or_die(2u * texts.size());
  for (size_t i = 0; i < texts.size(); ++i) near_record<uint16_t>(uint16_t(vector + 2 * i)) = texts[i];
  uint16_t count = uint16_t(texts.size()), expanded = vector;
  // Both arguments are replaced, here by the count and the array of the expanded list.
  expand_arguments(count, expanded);
  std::vector<std::string> out = names(count, expanded);
  EXPECT_EQ(out.at(0), "c");
  return {out.begin() + 1, out.end()};
}

// Only the name matters to the expansion, so one byte of content is enough.
void touch(const ViewerPc& pc, const std::string& name) { pc.put_file(name, "x"); }

TEST(NameExpansion, RepetitionsWildcardsAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  // In pic09+3 the text is cut to pic09 and added, then incremented twice: 9 turns to 0 and
  // carries into the 0 before it, giving pic10, then pic11. A name without digits is simply
  // repeated.
  const Case cases[] = {
      {{"frame1+3"}, {"frame1", "frame2", "frame3"}},
      {{"pic09+3"}, {"pic09", "pic10", "pic11"}},
      {{"pic1.gif+3"}, {"pic1.gif", "pic2.gif", "pic3.gif"}},
      {{"a9b9+2"}, {"a9b9", "a0b0"}},   // the carry passes over letters
      {{"x99+2"}, {"x99", "x00"}},      // and is lost past the first character
      {{"name.gif+2"}, {"name.gif", "name.gif"}},
      {{"one+1", "two"}, {"one", "two"}},
      {{"/d:20,+30", "-k+2"}, {"/d:20,+30", "-k+2"}},  // options stand as they are
      {{"*.gif"}, {}},                  // no GIF file here
      {{"pics\\*.gif"}, {"pics\\alpha.gif", "pics\\beta.gif"}},
      {{"pics/?eta.*"}, {"pics/beta.gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // A new machine for each case, as expand does not release the list it builds.
    ViewerPc pc;
    std::filesystem::create_directory(pc.dir + "/PICS");
    // Files are made in upper case while the expected names are lower case: a match is lowered,
    // but the folder part stays as typed.
    touch(pc, "PICS/ALPHA.GIF");
    touch(pc, "PICS/BETA.GIF");
    touch(pc, "NOTES.TXT");
    EXPECT_EQ(expand(c.args), c.expected);
  }
}

TEST(NameExpansion, AWildcardLongerThanItsBufferIsLeftOut) {
  ViewerPc pc;
  // Seven folders of eight letters: the longest folder DOS searches.
  std::string folder;
  // The folder part is 7 * 9 = 63 characters; with the 12 of the file name it makes 75, which fits
  // the 80-byte buffer with its NUL.
  for (int i = 0; i < 7; ++i) folder += "dddddddd/";
  std::filesystem::create_directories(pc.dir + "/" + folder);
  touch(pc, folder + "LONGNAME.GIF");
  EXPECT_EQ(expand({folder + "*.gif"}), std::vector<std::string>{folder + "longname.gif"});
  // This pattern has 125 characters and is dropped before DOS is asked; the argument after it is
  // still taken.
  EXPECT_EQ(expand({std::string(120, 'x') + "*.gif", "next"}), std::vector<std::string>{"next"});
}

TEST(NameExpansion, TheTextAreaShrinksInPlace) {
  ViewerPc pc;
  expand({"one", "two"});
  const NameList& list = name_list();
  EXPECT_EQ(list.name_count, 3);
  // The three names with their NULs: "c" takes 2 bytes, "one" and "two" 4 each.
  EXPECT_EQ(list.text_end - list.text_start, 2 + 4 + 4);
  EXPECT_EQ(name_at(list.name_pointers, 2), "two");
  // The block itself has shrunk to 10 bytes, not just the end mark in the list.
  EXPECT_EQ(near_block_header(list.text_start).size, 10);
  // Everything the expansion took beyond its names is free again.
  const uint16_t free = near_free_space();
  release_name_list();
  EXPECT_GT(near_free_space(), free);
}

TEST(NameExpansion, TwoThousandAndFortyEightNamesAreTheMost) {
  {
    ViewerPc pc;
    // 2047 repetitions and entry 0 fill the array's 2048 places exactly.
    EXPECT_EQ(expand({"a+2047"}).size(), 2047u);  // and entry 0
  }
  const std::string abort = "\r\nABORT:- TO MANY PARAMETERS!\r\n";
  // One repetition more overflows the array. A count of 0 adds the name once and then wraps to
  // 65535 further rounds, so it meets the same limit.
  for (const char* arg : {"a+2048", "frame+0"}) {
    SCOPED_TRACE(arg);
    ExitRun r = run_to_exit({}, 1, [&](ViewerPc&) { expand({arg}); });
    EXPECT_EQ(r.out, abort);
  }
  // With less near space free than the part kept for the rest of the run, the first name
  // does not fit.
  ExitRun r = run_to_exit({}, 1, [](ViewerPc&) {
    while (near_free_space() > kNameSpaceReserve) near_alloc_or_die(512);
    // With no more than 5120 bytes free the text area has length 0, so even entry 0, which needs 2
    // bytes, is refused.
    expand({});
  });
  EXPECT_EQ(r.out, abort);
}

TEST(NameExpansion, IncrementName) {
  ViewerPc pc;
  for (const auto& [before, after] : std::vector<std::pair<std::string, std::string>>{
           {"pic1.gif", "pic2.gif"}, {"pic09", "pic10"}, {"x99", "x00"}, {"a9b9", "a0b0"}, {"name", "name"}, {"", ""}}) {
    const uint16_t text = near_copy(before);
    // Works from the last character back: 0-8 is raised and ends the loop, 9 becomes 0 and carries
    // on past letters. With no digit left to take the carry, x99 becomes x00; the length stays the
    // same.
    increment_name(text);
    EXPECT_EQ(reinterpret_cast<const char*>(near_bytes(text, uint32_t(after.size() + 1))), after) << before;
  }
}

// ---- the chooser ----

constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00, kSpace = 0x3920,
                   kEnter = 0x1C0D, kEsc = 0x011B;

// Sets up a folder and an 80x25 colour text screen for the chooser. The mode is set and selected
// before the call, so that the cells can be read back at B800h.
struct Chooser {
  ViewerPc pc;
  explicit Chooser(const std::vector<std::string>& files) {
    for (const std::string& f : files) touch(pc, f);
    set_video_mode_by_letter('1');
    select_mode('1');
  }
  // The chooser with these keys waiting: the names it chose (entry 0 left out) and its count.
  std::vector<std::string> choose(const std::vector<uint16_t>& keys, uint16_t* count_out = nullptr) {
    // A key is its scan code in the high byte and its ASCII code in the low one. They are queued
    // before the call because nothing can feed keys while the chooser runs; the check catches a
    // full buffer, which takes 15.
    for (uint16_t k : keys) EXPECT_TRUE(pc::bios::key_buffer_put(*pc.m, k));
    uint16_t count = 0, vector = 0;
    choose_pictures(count, vector);
    if (count_out) *count_out = count;
    // With count 0 there is no entry 0 to step over, so the list is not read.
    if (count == 0) return {};
    std::vector<std::string> all = names(count, vector);
    return {all.begin() + 1, all.end()};
  }
  // A screen cell is a character byte followed by its attribute, and a name cell is 16 columns
  // wide: cell 1 of row 0 has its first attribute at 16 * 2 + 1 = 33.
  uint8_t attribute(int row, int cell) const { return pc::peek8(0xB800, uint16_t((row * 80 + cell * 16) * 2 + 1)); }
  std::string cell_text(int row, int cell) const {
    std::string s;
    for (int i = 0; i < 16; ++i) s += char(pc::peek8(0xB800, uint16_t((row * 80 + cell * 16 + i) * 2)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // The blanks that pad a name to the cell's width are gone, so an empty cell gives an empty
    // string.
    return s;
  }
};

TEST(PictureChooser, GifsThenPicsThenPcxsAndTheChoiceInListOrder) {
  Chooser c({"C.GIF", "A.GIF", "B.PCX", "D.PIC", "E.GIF", "NOTES.TXT"});
  // The page and cursor outlast a call, so they are put on the first name before the keys are
  // played.
  chooser_state() = {1, 1};
  // SPACE marks a.gif and moves down; down again; RETURN on e.gif.
  EXPECT_EQ(c.choose({kSpace, kDown, kEnter}), (std::vector<std::string>{"a.gif", "e.gif"}));
  // Names run down a column, sorted within each extension; the GIFs come first, whatever order the
  // files were made in.
  const std::vector<std::string> shown = {"a.gif", "c.gif", "e.gif", "d.pic", "b.pcx", ""};
  for (int row = 0; row < 6; ++row) EXPECT_EQ(c.cell_text(row, 0), shown[size_t(row)]) << row;
  EXPECT_EQ(c.cell_text(0, 1), "");
  // Marked names in green on black, the others light grey.
  EXPECT_EQ(c.attribute(0, 0), 0x02);
  EXPECT_EQ(c.attribute(1, 0), 0x07);
  // RETURN chose e.gif without SPACE, and it is shown as marked too.
  EXPECT_EQ(c.attribute(2, 0), 0x02);
  EXPECT_EQ(chooser_state().chooser_cursor, 3);
}

TEST(PictureChooser, EscClearsEveryMarkAndUpStopsAtTheFirstName) {
  Chooser c({"A.GIF", "B.GIF", "C.GIF"});
  chooser_state() = {1, 1};
  uint16_t count = 0;
  // Of the three Ups the last has nowhere to go, and Left finds no column before the first.
  EXPECT_EQ(c.choose({kSpace, kDown, kSpace, kUp, kUp, kUp, kLeft, kEsc}, &count), std::vector<std::string>{});
  // Count 1 is entry 0 alone: files were found but none chosen.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(chooser_state().chooser_cursor, 1);
  // Only c.gif comes back, so the marks made before ESC are gone.
  EXPECT_EQ(c.choose({kDown, kDown, kDown, kDown, kEnter}), std::vector<std::string>{"c.gif"});  // not past the last
}

TEST(PictureChooser, RightMovesThePageByAColumnButNeverOntoTheEmptyLastName) {
  std::vector<std::string> files;
  // Entry k is named p(999 + k): entry 1 is p1000 and entry 130 is p1129.
  for (int i = 0; i < 130; ++i) files.push_back("P" + std::to_string(1000 + i) + ".GIF");
  Chooser c(files);  // entries 1-130, the empty last name 131; 125 cells a page
  // Right adds a column of 25: 105 + 25 = 130, the last real name. A page from 1 ends at 125, so
  // its top moves to 26.
  chooser_state() = {1, 105};
  EXPECT_EQ(c.choose({kRight, kEnter}), std::vector<std::string>{"p1129.gif"});  // name 130
  EXPECT_EQ(chooser_state().chooser_top, 26);  // the page moved on by one column
  // Entry 130 is 130 - 26 = 104 cells into the page, which is column 4, row 4.
  EXPECT_EQ(c.cell_text(4, 4), "p1129.gif");  // name 130 in cell 104
  EXPECT_EQ(c.cell_text(5, 4), "");           // the empty last name blanks the rest
  EXPECT_EQ(c.cell_text(0, 0), "p1025.gif");
  // 106 + 25 = 131 is the empty last name, so neither cursor nor page moves.
  chooser_state() = {1, 106};
  EXPECT_EQ(c.choose({kRight, kEnter}), std::vector<std::string>{"p1105.gif"});  // refused: stays on 106
  EXPECT_EQ(chooser_state().chooser_top, 1);
  chooser_state() = {26, 126};
  // 126 goes to 101 and 76; 76 is still on the page from 26, so the top stays.
  EXPECT_EQ(c.choose({kLeft, kLeft, kEnter}), std::vector<std::string>{"p1075.gif"});
  EXPECT_EQ(chooser_state().chooser_top, 26);
  // From 76 the cursor goes to 51, 26 and 1, the last step taking the page back; the fourth Left
  // is refused.
  EXPECT_EQ(c.choose({kLeft, kLeft, kLeft, kLeft, kEnter}), std::vector<std::string>{"p1000.gif"});
  EXPECT_EQ(chooser_state().chooser_top, 1);  // back one column when the cursor left the page
}

TEST(PictureChooser, AKeptCursorPastTheNamesLeftIsClamped) {
  Chooser c({"A.GIF", "B.GIF"});
  // Both values lie past the two names here: the cursor comes down to 2 and the page to 1.
  chooser_state() = {126, 200};  // from a call that found many more files
  EXPECT_EQ(c.choose({kEnter}), std::vector<std::string>{"b.gif"});
  EXPECT_EQ(chooser_state().chooser_top, 1);
  uint16_t count = 9;
  Chooser none({"NOTES.TXT"});
  // No keys are queued: without a picture file the chooser returns before it waits for one.
  EXPECT_EQ(none.choose({}, &count), std::vector<std::string>{});
  EXPECT_EQ(count, 0);
}

TEST(PictureChooser, NamesThatDoNotFitEndTheRunAfterTheStartUpScreenIsBack) {
  ExitRun r = run_to_exit({}, 1, [](ViewerPc& pc) {
    touch(pc, "A.GIF");
    viewer_state().start_mode_letter = '1';
    set_video_mode_by_letter('1');
    select_mode('1');
    // The mark separates the chooser's calls in the trace from those of the mode setting above.
    pc.m->trace("chooser");
    while (near_free_space() > kNameSpaceReserve) near_alloc_or_die(512);
    uint16_t count = 0, vector = 0;
    choose_pictures(count, vector);
  });
  EXPECT_EQ(r.out, "\r\nABORT:- TO MANY PARAMETERS!\r\n");
  // Function 02h of INT 10h sets the cursor position. The search starts at the mark, so an earlier
  // cursor call cannot satisfy it; add_name restores the screen before it aborts.
  EXPECT_NE(r.trace.find("int 10 ax=0200", r.trace.find("chooser")), std::string::npos);  // the cursor put back
}

}  // namespace
}  // namespace vumex
