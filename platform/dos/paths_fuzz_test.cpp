// The DOS name mapping's fuzz entry over malformed names and names that try to leave the drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace pc::dos {
// Both functions are defined in paths_fuzz.cpp, so a signature changed there must change here too,
// or the test no longer links.
void prepare_fuzz_drive(const std::string& drive);
void check_dos_name(Machine& m, const uint8_t* data, size_t size);

namespace {

TEST(PathsFuzzCorpus, MalformedNamesStayInsideTheDrive) {
  char pattern[] = "/tmp/vpc-paths-corpus-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string drive = pattern;
  prepare_fuzz_drive(drive);
  Profile profile;
  std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", drive.c_str());
  std::unique_ptr<Machine> m = Machine::boot(profile);

  // The NUL name passes its length of 9 (4 + 1 + 4 bytes), since a plain literal would end at the
  // NUL.
  const std::vector<std::string> names = {
      "", "C:", "C:\\", "c:/", "D:\\FILE.TXT", ":", "C", "\\", "\\\\", "//", "..", "..\\..\\etc\\passwd",
      "\\..", "SUB\\..\\..", ".", ".\\.\\FILE.TXT", "FILE.TXT\\", "FILE.TXT\\X", "OUT\\etc\\passwd",
      "OUT\\ETC\\HOSTNAME", "ESCAPE.TXT", "BACK\\INNER.DAT", "SUB\\UP\\TMP", "SUB\\UP", "mixed\\LOWER.TXT",
      "MIXED\\NEW.TXT", "TOOLONGNAME.TXT", "NAME.LONG", "NAME.", ".EXT", "A.B.C", "A B.TXT", "*.*", "?????????.???",
      "FI*E.T?T", "CON", "nul.txt", "SUB\\AUX.DAT", std::string("FILE\0.TXT", 9), "\x01\x02", "\xE9T\xC9.TXT",
      std::string(200, 'A'), std::string(127, '\\'), "C:" + std::string(64, '.'), "C:SUB\\INNER.DAT",
      "SUB\\..\\FILE.TXT", "SUB\\..\\..\\FILE.TXT", "OUT\\..\\..\\etc", "BACK\\..\\..", "SUB\\UP\\..\\..",
      "VERYLONGNAME.TEXT.", "COM1", "lpt3.x", "CLOCK$", "COM5",
  };
  std::vector<std::vector<uint8_t>> corpus;
  // Five bits of flags: the low three pick the current directory modulo 5 (5 to 7 repeat 0 to 2),
  // 08h allows wildcards and 10h a new name.
  for (const std::string& name : names)
    for (uint8_t flags = 0; flags < 0x20; ++flags) {
      std::vector<uint8_t> input(name.begin(), name.end());
      input.insert(input.begin(), flags);
      corpus.push_back(input);
    }
  constexpr std::string_view kNameBytes = "C:\\/.*?OUTSUBmx~\x01 ";
  // The fixed seed gives the same 2000 inputs on each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> input{uint8_t(random())};
    // Lengths run from 0 to 23; 0 leaves just the flag byte, which is an empty name.
    size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) input.push_back(uint8_t(kNameBytes[random() % kNameBytes.size()]));
    corpus.push_back(input);
  }
  // There is nothing to assert here, because check_dos_name aborts the process on a broken rule.
  for (const std::vector<uint8_t>& input : corpus) check_dos_name(*m, input.data(), input.size());
  m.reset();
  std::error_code ec;
  // remove_all deletes the symlinks themselves and does not follow them out of the drive.
  std::filesystem::remove_all(drive, ec);
}

}  // namespace
}  // namespace pc::dos
