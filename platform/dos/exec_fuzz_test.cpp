// The program loader's fuzz entry over damaged .COM and MZ files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/dos/native_tag.h"
#include "platform/machine/machine.h"

namespace pc::dos {
// Declared by hand, so the signature must match the definition in exec_fuzz.cpp. A broken rule
// there aborts the process, so the test passes by reaching its end.
void check_program_file(Machine& m, const uint8_t* data, size_t size);

namespace {

// Low byte first, as MZ headers store words. There is no bounds check: at + 1 must lie inside b.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ExecFuzzCorpus, DamagedProgramFilesAreLoadedSafely) {
  const std::vector<uint8_t> exe = make_native_exe("probe");
  const std::vector<uint8_t> com = make_native_com("probe");
  std::vector<std::vector<uint8_t>> corpus = {
      {}, bytes("M"), bytes("MZ"), bytes("ZM"), exe, com,
      bytes("VPC-NATIVE:"), bytes("VPC-NATIVE:probe"), bytes(native_tag("../../bin/sh")),
      bytes(native_tag(".hidden")), bytes(native_tag(std::string(33, 'a'))), bytes(native_tag(std::string(32, 'a'))),
      bytes("VPC-NATIVE:VPC-NATIVE:probe" + std::string(1, '\0')),
  };
  // Header fields at their edges: page counts, header size, relocation table and count.
  const std::pair<size_t, uint16_t> fields[] = {
      {0x02, 0},      {0x02, 511},    {0x02, 512},    {0x02, 0xFFFF}, {0x04, 0},      {0x04, 1},
      {0x04, 0xFFFF}, {0x06, 1},      {0x06, 0xFFFF}, {0x08, 0},      {0x08, 1},      {0x08, 2},
      {0x08, 0xFFFF}, {0x0A, 0xFFFF}, {0x0C, 0},      {0x18, 0},      {0x18, 0xFFFF}, {0x18, 0x3E},
  };
  // Each copy changes one field of a valid file, so no other damage hides its effect.
  for (auto [at, value] : fields) {
    std::vector<uint8_t> f = exe;
    put16(f, at, value);
    corpus.push_back(f);
  }
  // Relocations: inside the module, at its last word, in the extra memory, past it.
  for (uint16_t offset : {uint16_t(0), uint16_t(0x0E), uint16_t(0xFF), uint16_t(0x100), uint16_t(0xFFFF)})
    for (uint16_t segment : {uint16_t(0), uint16_t(0x10), uint16_t(0xFFFF)}) {
      std::vector<uint8_t> f = exe;
      // One relocation, its table right after the 0x1C-byte fixed header: offset word, then
      // segment word. The target is segment * 16 + offset, so 0x10:0xFF means byte 0x1FF.
      put16(f, 0x06, 1);
      put16(f, 0x18, 0x1C);
      put16(f, 0x1C, offset);
      put16(f, 0x1E, segment);
      corpus.push_back(f);
    }
  for (size_t cut = 0; cut < exe.size(); cut += 7) corpus.emplace_back(exe.begin(), exe.begin() + ptrdiff_t(cut));
  // The largest .COM file, one byte more, and a large MZ load module.
  for (size_t size : {size_t(0xFF00), size_t(0xFF01)}) {
    // 0xFF00 bytes plus the 0x100-byte PSP fill a 64 KB segment exactly.
    std::vector<uint8_t> f(size, 0x90);
    write_native_tag(f, size - 16, "probe");
    corpus.push_back(f);
  }
  std::vector<uint8_t> large = exe;
  large.resize(0xA0000 + 0x40, 0);
  // The size is 0xA0040: 1280 full pages and 0x40 bytes in page 1281, so the header agrees with
  // the length.
  put16(large, 0x02, 0x40);
  put16(large, 0x04, uint16_t(large.size() / 512 + 1));
  corpus.push_back(large);
  // The fixed seed repeats the same damage on every run.
  std::mt19937 random(5);
  for (int round = 0; round < 1000; ++round) {
    std::vector<uint8_t> f = round % 2 ? exe : com;
    // MZ damage stays in the first 0x20 bytes, where the header fields are; a .COM file is hit
    // anywhere.
    for (int k = 0; k < 4; ++k) f[random() % (round % 2 ? 0x20 : f.size())] = uint8_t(random());
    // The + 1 allows the full length and avoids a modulo by zero.
    if (round % 5 == 0) f.resize(random() % (f.size() + 1));
    corpus.push_back(f);
  }

  // One machine serves the whole corpus, so images load over what earlier ones left in memory.
  std::unique_ptr<Machine> m = Machine::boot(Profile{});
  for (const std::vector<uint8_t>& f : corpus) check_program_file(*m, f.data(), f.size());
}

}  // namespace
}  // namespace pc::dos
