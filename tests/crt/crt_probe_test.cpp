// The C run-time end to end: crt_probe run headless from a host shell and through DOS exec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "tests/crt/crt_probe_image.h"

namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;

constexpr char kText[] = "one\r\ntwo\rthree\r\n\r\nfour\x1A" "five\r\n";

RunOptions probe(std::vector<std::string> args) {
  RunOptions o;
  o.program = "crt_probe";
  o.args = std::move(args);
  o.timeout_seconds = 60;
  o.files.push_back({"TEXT.TXT", kText});
  return o;
}

TEST(CrtRoad, ArgumentsFromATailWithBlanksAndTabs) {
  RunResult r = run_headless(probe({"args", "one\ttwo", "three   four", "\t five\t", "\"six seven\""}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "argc 9\r\n[C:\\CRT_PROBE.EXE]\r\n[args]\r\n[one]\r\n[two]\r\n[three]\r\n[four]\r\n[five]\r\n"
            "[\"six]\r\n[seven\"]\r\n");
}

TEST(CrtRoad, TextFileByLinesAndByCharactersWithPutBackAndSeek) {
  RunResult r = run_headless(probe({"text"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // CR LF is one line end, a lone CR stays, Ctrl-Z ends the text; positions are file offsets.
  EXPECT_EQ(r.out,
            "line [one\\n]\r\nline [two\\rthree\\n]\r\nline [\\n]\r\nline [four]\r\neof 1 at 22\r\n"
            "0-1 o\r\n1-2 n\r\n2-3 e\r\n3-5 \\n\r\n5-6 t\r\n6-7 w\r\n7-8 o\r\n8-9 \\r\r\n9-10 t\r\n10-11 h\r\n"
            "11-12 r\r\n12-13 e\r\n13-14 e\r\n14-16 \\n\r\n16-18 \\n\r\n18-19 f\r\n19-20 o\r\n20-21 u\r\n"
            "21-22 r\r\nat 5 [two] again [two]\r\n");
}

TEST(CrtRoad, BinaryRoundTripOfAllByteValuesAndTheTextForm) {
  RunResult r = run_headless(probe({"binary"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "wrote 256\r\nread 256 same, eof 1\r\nas text 26, eof 1 at 27\r\n");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
  EXPECT_EQ(r.file("BYTES.BIN"), bytes);
  EXPECT_EQ(r.file("TEXT.OUT"), bytes.substr(0, 10) + "\r" + bytes.substr(10));
}

TEST(CrtRoad, FormatsToStandardErrorReachTheHost) {
  RunResult r = run_headless(probe({"formats"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "text|-5|65535|beef|BEEF|z|-100000|4000000000|%\r\n"
            "[   42][42   ][-0042][  a][a  ][ab][001f]\r\n"
            "[  ab][ab  ][^][     7]\r\n"
            "int is 16 bits: -25536 65535 2345\r\n"
            "*** list.scr(0): missing rate value\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(CrtRoad, ExitFlushesAndClosesEveryOpenStreamBeforeEnding) {
  RunResult r = run_headless(probe({"leave"}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.file("LEFT.TXT"), "left open\r\n");
  std::vector<std::string> calls;
  for (const std::string& line : r.trace_lines("int 21 ax=")) {
    const std::string ax = line.substr(line.find("ax=") + 3, 2);
    if (ax == "3e" || ax == "4c" || ax == "40") calls.push_back(ax + line.substr(line.find("bx=") + 3, 4));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"400005", "3e0005", "3e0006", "4c0000"})) << r.trace;
}

TEST(CrtRoad, TheBlockHasTheImagesSizeAndEveryDosBufferLiesInIt) {
  constexpr crt::Layout l = crt::layout(crt_probe::kImage);
  static_assert(l.valid && l.block_paragraphs == 0xC10, "about 49 KB");
  RunResult r = run_headless(probe({"memory"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The text of the initialised data (09h); 1890 bytes of lines: a create, 4 writes (3 full
  // buffers, the rest at the seek), 5 reads (the last finds the end); the failing open and
  // the line to standard error.
  EXPECT_EQ(r.out, "block " + std::to_string(l.block_paragraphs) + " ds " +
                       std::to_string(crt::kPspParagraphs + l.code_paragraphs) +
                       "\r\ncrt_probe data\r\ncalls 13 outside 0\r\n");
  EXPECT_EQ(r.err, "to standard error\r\n");
}

TEST(CrtRoad, TooLittleMemoryForTheImage) {
  // From a host shell: a message and status 125.
  RunOptions o = probe({"args"});
  o.env["VPC_MEMORY"] = "48";
  RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("crt_probe: not enough memory to start the program: it needs 49 KB"), std::string::npos)
      << r.err;
  // Through DOS exec: the program file states the image, and DOS answers error 8.
  const std::vector<uint8_t> file = crt::program_file(crt_probe::kImage, "crt_probe");
  for (const char* memory : {"48", "640"}) {
    RunOptions e;
    e.program = "dos_probe";
    e.args = {"run", "CRTPROBE.EXE", "args", "x"};
    e.env["VPC_MEMORY"] = memory;
    e.files.push_back({"CRTPROBE.EXE", std::string(file.begin(), file.end())});
    RunResult x = run_headless(e);
    EXPECT_EQ(x.out, std::string(memory) == "48" ? "exec error 8\r\n"
                                                 : "argc 3\r\n[C:\\CRTPROBE.EXE]\r\n[args]\r\n[x]\r\nchild status 0 type 0\r\n")
        << memory << " KB\n" << x.err;
  }
}

TEST(CrtRoad, CtrlBreakIgnoredOnRequestThenDosEndsTheProgram) {
  RunOptions o = probe({"break"});
  o.script = "0.5 key ctrl-break\n1.5 key ctrl-break\n";
  RunResult r = run_headless(o);
  EXPECT_EQ(r.out, "^C\r\ngoing on\r\nhandler restored\r\n^C\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.trace_lines("int 23").size(), 2u) << r.trace;
  // Its parent learns that it ended by a break (exit type 1).
  const std::vector<uint8_t> file = crt::program_file(crt_probe::kImage, "crt_probe");
  RunOptions e;
  e.program = "dos_probe";
  e.args = {"run", "CRTPROBE.EXE", "break"};
  e.script = o.script;
  e.files.push_back({"CRTPROBE.EXE", std::string(file.begin(), file.end())});
  RunResult x = run_headless(e);
  EXPECT_EQ(x.out, "^C\r\ngoing on\r\nhandler restored\r\n^C\r\nchild status 0 type 1\r\n") << x.err;
}

}  // namespace
