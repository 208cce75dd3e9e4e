#include "platform/runtime/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/machine/cpu.h"
#include "platform/mouse/mouse.h"
#include "platform/runtime/runtime_error.h"
#include "platform/video/video.h"

namespace pc::console {
namespace {

namespace fs = std::filesystem;

// A machine in this process with BIOS, video and DOS, a program started on it, and a fresh
// drive C:.
struct TestPc {
  std::string dir;
  std::unique_ptr<Machine> m;

  explicit TestPc(DisplayCard card = DisplayCard::vga, uint16_t memory_kb = 640) {
    std::string pattern = (fs::temp_directory_path() / "vpc-console-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    Profile profile;
    profile.window = false;
    profile.card = card;
    std::snprintf(profile.machine, sizeof profile.machine, "%s", card_name(card));
    profile.memory_kb = memory_kb;
    std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir.c_str());
    std::snprintf(profile.trace, sizeof profile.trace, "%s/trace.txt", dir.c_str());
    if (const char* bin = std::getenv("VPC_BIN")) std::snprintf(profile.bin_dir, sizeof profile.bin_dir, "%s", bin);
    m = Machine::boot(profile);
    // Tests of the exit paths end the machine (and the process) inside the program.
    m->on_end = [d = dir] {
      std::error_code ec;
      fs::remove_all(d, ec);
    };
    install_bios(*m);
    install_video(*m);
    install_mouse(*m);
    install_dos(*m);
    std::string error;
    EXPECT_TRUE(start_dos_process(*m, "CONTEST", "", error)) << error;
  }
  ~TestPc() {
    m.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void put_file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string trace() {
    std::fflush(nullptr);
    std::ifstream in(dir + "/trace.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

uint16_t cell(int column, int row) {  // 1-based, colour text memory, page 0
  return peek16(0xB800, uint16_t(((row - 1) * screen_columns() + column - 1) * 2));
}
std::string row_text(int row, int columns = 80) {
  std::string s;
  for (int x = 1; x <= columns; ++x) s += char(cell(x, row) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Console, ControlCodesMoveTheCursorAndBelShowsNothing) {
  TestPc pc;
  set_text_mode(kColour80);
  set_text_attribute(0x1E);
  write_string("AB\bC\rD");
  EXPECT_EQ(row_text(1), "DC");
  EXPECT_EQ(cursor_column(), 2);
  write_char('\n');  // down one row, same column
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(cursor_column(), 2);
  write_char('\x07');
  write_char('\x09');  // a TAB is a glyph
  EXPECT_EQ(cell(2, 2), 0x1E09);
  EXPECT_EQ(cursor_column(), 3);
  go_to(1, 3);
  write_char('\b');  // nothing at the left edge
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_NE(pc.trace().find("ax=0e07"), std::string::npos);  // the BIOS teletype bell
}

TEST(Console, WrapsAtTheLastColumnAndScrollsOnTheLastRow) {
  struct Case {
    DisplayCard card;
    uint16_t mode;
    int rows;
  } cases[] = {
      {DisplayCard::vga, kColour80, 25},
      {DisplayCard::vga, kBw80 | kFont8x8, 50},
      {DisplayCard::ega, kBw80 | kFont8x8, 43},
      {DisplayCard::cga, kColour80 | kFont8x8, 25},  // no 8x8 font to load on a CGA
  };
  for (const Case& c : cases) {
    TestPc pc(c.card);
    set_text_mode(c.mode);
    EXPECT_EQ(screen_rows(), c.rows) << card_name(c.card);
    if (c.card != DisplayCard::cga) {  // a CGA BIOS keeps no row count
      EXPECT_EQ(peek8(0x40, 0x84) + 1, c.rows);
    }
    write_string(std::string(80, 'x') + "y");  // the 81st character starts row 2
    EXPECT_EQ(row_text(2), "y");
    EXPECT_EQ(cursor_row(), 2);
    for (int i = 3; i <= c.rows + 2; ++i) write_string("\r\nline " + std::to_string(i));
    // Rows 1 and 2 have scrolled off; the last row holds the last line.
    EXPECT_EQ(row_text(1), "line 3") << card_name(c.card);
    EXPECT_EQ(row_text(c.rows), "line " + std::to_string(c.rows + 2));
    EXPECT_EQ(cursor_row(), c.rows);
    // A character in the last column of the last row scrolls at once.
    go_to(80, c.rows);
    write_char('z');
    EXPECT_EQ(row_text(c.rows - 1).back(), 'z');
    EXPECT_EQ(row_text(c.rows), "");
    EXPECT_EQ(cursor_row(), c.rows);
    EXPECT_EQ(cursor_column(), 1);
  }
}

TEST(Console, ColoursClearAndTabulate) {
  TestPc pc;
  set_text_mode(kColour80);
  EXPECT_EQ(text_attribute(), 0x07);  // the start-up cell after a mode set
  set_text_attribute(0x4E);
  set_text_color(0x07);  // background kept
  EXPECT_EQ(text_attribute(), 0x47);
  clear_screen();
  EXPECT_EQ(cell(80, 25), 0x4720);
  EXPECT_EQ(cursor_row(), 1);
  tab_to_column(30);
  write_line("Hey");
  EXPECT_EQ(row_text(1), std::string(29, ' ') + "Hey");
  EXPECT_EQ(cell(30, 1), 0x4700 | 'H');
  EXPECT_EQ(cursor_row(), 2);
  write_string("abc");
  tab_to_column(2);  // already past it: next row
  write_char('!');
  EXPECT_EQ(row_text(3), " !");
}

TEST(Console, KeysWithOneAndTwoCharacters) {
  TestPc pc;
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(read_key_string(), "");
  ASSERT_TRUE(press_char_key(*pc.m, 'a'));
  ASSERT_TRUE(press_named_key(*pc.m, "f1"));
  ASSERT_TRUE(press_named_key(*pc.m, "up"));
  ASSERT_TRUE(press_char_key(*pc.m, 'b'));
  // Keys arrive one by one through the keyboard controller; a read without waiting finds
  // only those that have arrived.
  auto next_key_string = [] {
    for (int polls = 0; polls < 10000 && !key_pressed(); ++polls) {
    }
    return read_key_string();
  };
  EXPECT_EQ(next_key_string(), "a");
  EXPECT_EQ(next_key_string(), std::string("\0;", 2));  // F1: scan code 3Bh
  EXPECT_EQ(read_key(), 0);                              // up: 0, then 48h
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 0x48);
  EXPECT_EQ(read_key(), 'b');
  EXPECT_FALSE(key_pressed());
}

TEST(Console, TextFilesEndAtCtrlZOrThePhysicalEnd) {
  TestPc pc;
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += char('A' + i % 26);
  pc.put_file("CTRLZ.TXT", std::string("ab\r\n\x1A" "after", 10));
  pc.put_file("LONG.TXT", long_text);
  pc.put_file("EMPTY.TXT", "");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"ctrlz.txt", "ab\r\n"}, {"LONG.TXT", long_text}, {"empty.txt", ""}};
  for (const Case& c : cases) {
    TextFile f;
    ASSERT_EQ(open_text(f, c.name), 0) << c.name;
    std::string read;
    for (;;) {
      bool at_end = false;
      ASSERT_EQ(text_eof(f, at_end), 0);
      if (at_end) break;
      uint8_t ch = 0;
      ASSERT_EQ(read_text_char(f, ch), 0);
      read += char(ch);
      ASSERT_LT(read.size(), 1000u);
    }
    EXPECT_EQ(read, c.text) << c.name;
    uint8_t ch = 0;
    EXPECT_EQ(read_text_char(f, ch), 0);
    EXPECT_EQ(ch, kCtrlZ);  // at the end a read gives Ctrl-Z
    EXPECT_EQ(close_text(f), 0);
  }
}

TEST(Console, FileErrorsAreReturned) {
  TestPc pc;
  TextFile f;
  EXPECT_EQ(open_text(f, "MISSING.TXT"), 2);
  EXPECT_EQ(open_text(f, "NODIR\\X.TXT"), 3);
  EXPECT_EQ(open_text(f, std::string(300, 'x').c_str()), 3);
  bool at_end = false;
  uint8_t ch = 0;
  EXPECT_EQ(text_eof(f, at_end), 103);  // not open
  EXPECT_EQ(read_text_char(f, ch), 103);
  EXPECT_EQ(close_text(f), 103);
  // Only four text files at once.
  pc.put_file("A.TXT", "a");
  TextFile files[5];
  for (int i = 0; i < 4; ++i) EXPECT_EQ(open_text(files[i], "A.TXT"), 0);
  EXPECT_EQ(open_text(files[4], "A.TXT"), 4);
  EXPECT_EQ(close_text(files[0]), 0);
  EXPECT_EQ(open_text(files[4], "A.TXT"), 0);
  // Each reads through its own buffer.
  EXPECT_EQ(read_text_char(files[4], ch), 0);
  EXPECT_EQ(ch, 'a');
  EXPECT_EQ(read_text_char(files[1], ch), 0);
  EXPECT_EQ(ch, 'a');
}

TEST(Console, ByteFilesReadSeekAndMeasure) {
  TestPc pc;
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += char(i * 7);
  pc.put_file("40.EXE", bytes);
  ByteFile f;
  ASSERT_EQ(open_bytes(f, "40.exe"), 0);
  EXPECT_EQ(f.size, 2000u);
  std::string host(1500, '\0');
  uint32_t got = 0;
  EXPECT_EQ(read_bytes(f, host.data(), 1500, got), 0);
  EXPECT_EQ(got, 1500u);
  EXPECT_EQ(host, bytes.substr(0, 1500));
  FarPtr block = heap_allocate(1000, "test");
  uint16_t got16 = 0;
  EXPECT_EQ(read_bytes(f, block, 1000, got16), 0);
  EXPECT_EQ(got16, 500u);  // the count actually read
  EXPECT_EQ(peek8(block + 499), uint8_t(1999 * 7));
  bool at_end = false;
  EXPECT_EQ(bytes_eof(f, at_end), 0);
  EXPECT_TRUE(at_end);
  EXPECT_EQ(seek_bytes(f, 128), 0);
  EXPECT_EQ(bytes_eof(f, at_end), 0);
  EXPECT_FALSE(at_end);
  EXPECT_EQ(f.position, 128u);
  EXPECT_EQ(read_bytes(f, host.data(), 1, got), 0);
  EXPECT_EQ(host[0], bytes[128]);
  EXPECT_EQ(close_bytes(f), 0);
  EXPECT_EQ(close_bytes(f), 103);
  heap_free(block);
}

TEST(Console, HeapGivesDosMemoryAndEndsWithError203) {
  {
    TestPc pc;
    FarPtr a = heap_allocate(100, "test");
    FarPtr b = heap_allocate(100, "test");
    EXPECT_EQ(a.offset, 0);
    EXPECT_GE(b.segment, a.segment + 7);  // 100 bytes take 7 paragraphs
    // The blocks lie above what the program keeps for itself.
    EXPECT_GE(a.segment, program_psp() + kProgramParagraphs);
    heap_free(a);
    heap_free(b);
  }
  EXPECT_EXIT(
      {
        TestPc pc;
        heap_allocate(600 * 1024, "plane_buffers");
      },
      ::testing::ExitedWithCode(203), "");
}

TEST(RuntimeError, ReportWording) {
  struct Case {
    int number;
    const char* place;
    const char* text;
    const char* line;
  } cases[] = {
      {100, "type_article", nullptr, "Runtime error 100 at type_article."},
      {203, "plane_buffers", "", "Runtime error 203 at plane_buffers."},
      {7, "run_picture_command", "Out of memory", "Runtime error 7 at run_picture_command: Out of memory."},
      {2, nullptr, nullptr, "Runtime error 2 at ?."},
  };
  for (const Case& c : cases) {
    char line[120];
    runtime::format_runtime_error(line, sizeof line, c.number, c.place, c.text);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(RuntimeError, EndsTheProgramWithTheLowByteOfTheNumber) {
  EXPECT_EXIT(
      {
        TestPc pc;
        runtime::runtime_error(1013, "somewhere");
      },
      ::testing::ExitedWithCode(1013 & 0xFF), "");
}

}  // namespace
}  // namespace pc::console
