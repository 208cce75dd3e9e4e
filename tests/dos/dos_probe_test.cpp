// DOS through the whole road: dos_probe run headless as a host program, starting children
// through exec and COMMAND.COM on the same machine.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/dos/native_tag.h"
#include "platform/host/testing.h"

namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;

// The iterator pair gives the length, so zero bytes inside an executable image survive in the
// string.
std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Common options for a run: the words in args become the command tail, whose first word picks the
// probe's mode. Tests add their own files, script and environment to the result before running it.
RunOptions probe(std::vector<std::string> args) {
  RunOptions o;
  o.program = "dos_probe";
  o.args = std::move(args);
  o.timeout_seconds = 60;
  // PROBE.EXE on drive C: runs dos_probe again as a child.
  o.files.push_back({"PROBE.EXE", bytes(pc::dos::make_native_exe("dos_probe"))});
  return o;
}

// The expected text starts with a blank because the tail in the PSP holds the separator before the
// first argument. The probe skips blanks only to find its mode and prints the tail unchanged.
TEST(DosRoad, CommandTailReachesThePspAndStdoutByteForByte) {
  RunResult r = run_headless(probe({"tail", "Hello", "World"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[ tail Hello World]\r\n");
  r = run_headless(probe({"err"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "to stderr\r\n");
  EXPECT_EQ(r.out, "");
}

// The probe creates out.txt in lower case and reopens it as C:\OUT.TXT, so this also covers case
// folding and the drive prefix. A failing step ends with its own status, for example 30 for a
// short write and 60 for a mismatch.
TEST(DosRoad, FileWrittenAndReadBackOnDriveC) {
  RunResult r = run_headless(probe({"file"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "read [written on C:]\r\n");
  EXPECT_EQ(r.file("OUT.TXT"), "written on C:");
}

TEST(DosRoad, ChildThroughCommandComReadsAScriptedKeyAndReturnsItsStatus) {
  RunOptions o = probe({"exec", "probe", "key"});
  o.script = "0.5 type \"x\"\n";
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("key x\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("child status 120 type 0\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.trace_lines("exec C:\\COMMAND.COM /C probe key").size(), 1u) << r.trace;
  EXPECT_EQ(r.trace_lines("exec probe.EXE  key").size(), 1u) << r.trace;
  EXPECT_EQ(r.trace_lines("exit 0078").size(), 2u) << r.trace;  // the probe and the interpreter
}

// Without an interpreter, run mode cuts off only the program name and keeps the blank after it,
// hence the blank before "tail".
TEST(DosRoad, ExecDirectlyPassesTheTail) {
  RunResult r = run_headless(probe({"run", "PROBE.EXE", "tail", "a", "b"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[ tail a b]\r\nchild status 0 type 0\r\n");
}

// The exec errors are DOS codes: 2 file not found, 3 path not found, 8 not enough memory, 11 bad
// format. Where COMMAND.COM itself starts, it reports the failure in words and ends with status 1.
TEST(DosRoad, FailuresGiveTheirDosErrors) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {"missing program", {"exec", "nothing", "at", "all"}, {},
       "Bad command or file name\r\nchild status 1 type 0\r\n"},
      {"missing COMSPEC file", {"exec", "probe", "tail"}, {{"VPC_COMSPEC", "C:\\NOSUCH.COM"}}, "exec error 2\r\n"},
      {"COMSPEC outside drive C:", {"exec", "probe", "tail"}, {{"VPC_COMSPEC", "C:\\..\\COMMAND.COM"}},
       "exec error 3\r\n"},
      {"20 KB of memory", {"exec", "probe", "tail"}, {{"VPC_MEMORY", "20"}}, "exec error 8\r\n"},
      {"image without a native tag", {"run", "PLAIN.COM"}, {}, "exec error 11\r\n"},
      {"damaged program through COMMAND.COM", {"exec", "PLAIN.COM"}, {},
       "Error in EXE file\r\nchild status 1 type 0\r\n"},
  };
  for (const Case& c : cases) {
    RunOptions o = probe(c.args);
    o.env = c.env;
    o.files.push_back({"PLAIN.COM", std::string(64, '\x90')});
    // The status is not checked, since the probe ends with 2 after an exec error but with 0 once a
    // child has run.
    RunResult r = run_headless(o);
    EXPECT_EQ(r.out, c.expected) << c.what << "\n" << r.err;
  }
}

// Drive C is the subdirectory c of a temporary root, with secret.txt beside it. Links inside the
// drive lead to that file and to the root, so an escape through a path or a link would reach
// something the test can see.
TEST(DosRoad, HostileNamesStayInsideDriveCOrFail) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the X characters in place, so this must be a writable array.
  char pattern[] = "/tmp/vpc-names-XXXXXX";
  std::string root = mkdtemp(pattern);
  std::string drive = root + "/c";
  fs::create_directories(drive);
  pc::testing::write_file(root + "/secret.txt", "outside");
  fs::create_symlink(root + "/secret.txt", drive + "/LINK.TXT");
  fs::create_symlink(root, drive + "/UP");
  struct Case {
    std::string name;
    std::string expected;  // open, create
  };
  // The probe opens each name for reading and writing, then creates it, and prints ok or the DOS
  // error for both. The last name carries an explicit length so that the text behind its NUL
  // reaches the file. The probe reads at most 800h bytes of NAMES.TXT, which limits the whole
  // list.
  const std::vector<Case> cases = {
      {"..\\x", "3 3"},
      {"C:\\..\\..\\etc\\passwd", "3 3"},
      {"/etc/passwd", "3 3"},
      {"\\etc\\passwd", "3 3"},
      {"D:\\x", "3 3"},
      {std::string(200, 'A'), "3 3"},
      {"LINK.TXT", "5 5"},
      {"UP\\secret.txt", "5 5"},
      {"a\x01.txt", "3 3"},
      {"..\\..", "3 3"},
      {"UP\\..\\..\\secret.txt", "3 3"},
      {root + "/secret.txt", "3 3"},
      {std::string("new.txt\0/../../x", 17), "2 ok"},  // the NUL ends the name
  };
  std::string names;
  for (const Case& c : cases) names += c.name + "\n";
  names.pop_back();
  RunOptions o = probe({"names"});
  o.drive_c = drive;
  o.files.push_back({"NAMES.TXT", names});
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const Case& c : cases) expected += c.expected + "\r\n";
  EXPECT_EQ(r.out, expected);
  // A create that got through would empty the file, and one that landed beside it would add an
  // entry to the root, so both are checked.
  EXPECT_EQ(pc::testing::read_file(root + "/secret.txt"), "outside");
  std::set<std::string> outside;
  for (const auto& e : fs::directory_iterator(root)) outside.insert(e.path().filename().string());
  EXPECT_EQ(outside, (std::set<std::string>{"c", "secret.txt"}));
  EXPECT_TRUE(fs::exists(drive + "/NEW.TXT"));
  // remove_all deletes symbolic links without following them, so UP, which points back to the
  // root, causes no loop.
  fs::remove_all(root);
}

TEST(DosRoad, CriticalErrorHookCallsTheProgramsHandler) {
  struct Case {
    const char* answer;
    std::string expected;
  };
  // The answers are those of INT 24h: 0 ignore, 1 retry, 2 abort, 3 fail. Fail turns into error
  // 83. After a retry the count is still 1, because the second attempt succeeds.
  const Case cases[] = {
      {"3", "int24 ah=7 di=2\r\nopen failed 83 calls 1\r\n"},
      {"0", "int24 ah=7 di=2\r\nopen ok 0 calls 1\r\n"},
      {"1", "int24 ah=7 di=2\r\nopen ok 0 calls 1\r\n"},
      {"2", "int24 ah=7 di=2\r\n"},  // abort: the program ends inside the call
  };
  for (const Case& c : cases) {
    RunOptions o = probe({"critical", c.answer});
    o.env["VPC_CRITICAL"] = "open:data.txt";
    // The file exists, so the only error is the one that VPC_CRITICAL raises.
    o.files.push_back({"DATA.TXT", "x"});
    RunResult r = run_headless(o);
    EXPECT_EQ(r.out, c.expected) << "answer " << c.answer << "\n" << r.err;
  }
}

TEST(DosRoad, StandardInputReadsAnEditedLineFromTheKeyboard) {
  RunOptions o = probe({"line"});
  // The screen is captured at 0.45, before Enter, while the edited line is complete but not yet
  // ended.
  o.script = "0.2 type \"abx\"\n0.3 key backspace\n0.4 type \"c\"\n0.45 text screen.txt\n0.5 key enter\n";
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "abx\b \bc\r\n[abc\r\n]");  // the echo, then what the program read
  // The echo went to the screen as well, through the video BIOS.
  std::vector<std::string> screen = r.text_lines("screen.txt");
  ASSERT_FALSE(screen.empty());
  // Trailing blanks of the row are cut off; an entirely blank row gives an empty string, as npos +
  // 1 is 0.
  EXPECT_EQ(screen[0].substr(0, screen[0].find_last_not_of(' ') + 1), "abc");
}

// Parent, child and parent again write through one handle number. With separate positions the last
// write would land at offset 7 and leave "parent endld ".
TEST(DosRoad, ChildrenInheritOpenHandlesAndShareThePosition) {
  RunResult r = run_headless(probe({"inherit"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.file("SHARED.TXT"), "parent child end");
}

TEST(DosRoad, TickHookWaitOfSixtyVirtualSeconds) {
  RunResult r = run_headless(probe({"wait", "60"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The probe waits for 60 x 18 = 1080 ticks. At about 18.2 ticks a second that is some 59.3
  // seconds, not 60.
  EXPECT_NE(r.out.find("ticks 1080 after 59."), std::string::npos) << r.out;
  // A program started by exec waits the same way: it starts with interrupts enabled.
  RunOptions o = probe({"run", "PROBE.EXE", "wait", "2"});
  // With interrupts disabled the child would never count a tick and would wait forever; the short
  // limit ends such a run early.
  o.timeout_seconds = 10;
  r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ticks 36 after "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("child status 0 type 0\r\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(DosRoad, NamesAsDosTakesThem) {
  struct Case {
    std::string name;
    std::string expected;  // open, create
  };
  // Names are cut to eight characters and an extension of three, and dot parts are resolved
  // without climbing above the root. Device names open with or without an extension and leave no
  // file.
  const std::vector<Case> cases = {
      {"NAME.", "ok ok"},                   // the file NAME
      {"VeryLongName.Text", "ok ok"},       // VERYLONG.TEX
      {"SUB\\..\\SUB\\.\\IN.TXT", "ok ok"},
      {"SUB\\..\\..\\IN.TXT", "3 3"},
      {"COM1", "ok ok"},
      {"LPT1.PRN", "ok ok"},
      {"A.B.C", "3 3"},
  };
  std::string names;
  for (const Case& c : cases) names += c.name + "\n";
  names.pop_back();
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/vpc-dosnames-XXXXXX";
  std::string drive = mkdtemp(pattern);
  fs::create_directories(drive + "/SUB");
  pc::testing::write_file(drive + "/SUB/IN.TXT", "i");
  RunOptions o = probe({"names"});
  o.drive_c = drive;
  o.files.push_back({"NAMES.TXT", names});
  o.files.push_back({"NAME", "n"});
  o.files.push_back({"VERYLONG.TEX", "v"});
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (const Case& c : cases) expected += c.expected + "\r\n";
  EXPECT_EQ(r.out, expected);
  // Nothing new: each name found its file again or a device.
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(drive)) files.insert(fs::relative(e.path(), drive).string());
  EXPECT_EQ(files, (std::set<std::string>{"NAMES.TXT", "NAME", "VERYLONG.TEX", "SUB", "SUB/IN.TXT", "PROBE.EXE"}));
  fs::remove_all(drive);
}

// A DOS write that runs out of space is no error: carry stays clear and AX holds the smaller
// count, here 1000 of 4000.
TEST(DosRoad, AFullDiskTakesWhatFits) {
  RunOptions o = probe({"fill", "4000"});
  o.env["VPC_DISK_FREE"] = "1000";
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote 1000\r\n");
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected.push_back(char(i % 251));
  EXPECT_EQ(r.file("FULL.TXT"), expected);
  // The same run without the limit shows that the setting alone caused the short write.
  o.env.erase("VPC_DISK_FREE");
  EXPECT_EQ(run_headless(o).out, "wrote 4000\r\n");
}

// The probe installs no INT 24h handler in run mode. Whether opening or reading the program file
// fails, no exec line may appear in the trace, as no child was started.
TEST(DosRoad, ExecMeetsTheCriticalErrorHook) {
  for (const char* hook : {"open:probe.exe", "read:PROBE.EXE"}) {
    RunOptions o = probe({"run", "PROBE.EXE", "tail"});
    o.env["VPC_CRITICAL"] = hook;
    RunResult r = run_headless(o);
    EXPECT_EQ(r.out, "exec error 83\r\n") << hook << "\n" << r.err;  // DOS's handler answers fail
    EXPECT_EQ(r.trace_lines("exec ").size(), 0u) << hook;
  }
}

TEST(DosRoad, BreaksRaiseInt23AtConsoleCalls) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string script;
    std::string expected;
  };
  // The first handler returns with carry clear, so the probe polls on until its second call; flag
  // 80 is the BIOS break flag that Ctrl-Break sets. The other cases run as children, because only
  // a parent can read exit type 1, ended by a break. In the last one the keys after Ctrl-C come
  // too late for the ended program.
  const Case cases[] = {
      {"the program's handler after Ctrl-Break and Ctrl-C", {"break"},
       "0.5 key ctrl-break\n1.0 key ctrl-c\n", "^C\r\n^C\r\ncalls 2 flag 80\r\n"},
      {"DOS's own handler ends the program", {"run", "PROBE.EXE", "break", "default"}, "0.5 key ctrl-break\n",
       "^C\r\nchild status 0 type 1\r\n"},
      {"a handler returning with carry set ends it too", {"run", "PROBE.EXE", "break", "carry"},
       "0.5 key ctrl-c\n", "^C\r\nchild status 0 type 1\r\n"},
      {"Ctrl-C in a line read from standard input", {"run", "PROBE.EXE", "line"},
       "0.5 type \"ab\"\n0.6 key ctrl-c\n0.7 type \"cd\"\n0.8 key enter\n", "ab^C\r\nchild status 0 type 1\r\n"},
  };
  for (const Case& c : cases) {
    RunOptions o = probe(c.args);
    o.script = c.script;
    RunResult r = run_headless(o);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, c.expected) << c.what;
  }
  RunOptions o = probe({"break"});
  o.script = "0.5 key ctrl-break\n1.0 key ctrl-break\n";
  RunResult r = run_headless(o);
  // Each Ctrl-Break raises the BIOS interrupt 1Bh at the key press and INT 23h once at a later
  // console call, so both counts are 2.
  EXPECT_EQ(r.trace_lines("int 1b").size(), 2u) << r.trace;
  EXPECT_EQ(r.trace_lines("int 23").size(), 2u) << r.trace;
}

}  // namespace
