// DOS on a machine booted inside the test process: the arena, names on drive C:, handles,
// find first/next, the PSP and environment, critical errors and program images.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "platform/dos/arena.h"
#include "platform/dos/critical.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/exec.h"
#include "platform/dos/find.h"
#include "platform/dos/native_tag.h"
#include "platform/dos/paths.h"
#include "platform/dos/psp.h"
#include "platform/host/testing.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

// Fixture that boots a machine inside the test process and drives DOS through interrupt 21h, with
// registers as a program would set them. Names, search records and data pass through scratch
// memory in the machine; drive C: is a host directory, so tests can prepare or check files from
// both sides. SetUp boots a 640 KB machine before each test, and a test that needs other settings
// calls boot again.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { boot(640); }
  void TearDown() override {
    // The machine goes first, so the directory tree is removed only once nothing is running on it.
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    machine_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Starts a machine with DOS and a first program named probe. A second call replaces the machine
  // but keeps the host directory, so files already on drive C: survive it. A failed ASSERT leaves
  // only this function, not the calling test, and psp_ then keeps its earlier value.
  void boot(uint16_t memory_kb, const char* comspec = "C:\\COMMAND.COM", int64_t disk_free = -1) {
    machine_.reset();
    if (root_.empty()) {
      // mkdtemp writes the generated name into this array, so it has to be a writable local and
      // not a pointer to a literal.
      char pattern[] = "/tmp/vpc-dos-XXXXXX";
      root_ = mkdtemp(pattern);
      // Drive C: lies one level below the temporary root. Tests put files beside it, in root_, to
      // check that no DOS name reaches them.
      drive_ = root_ + "/c";
      fs::create_directories(drive_);
    }
    Profile p;
    p.memory_kb = memory_kb;
    p.disk_free_bytes = disk_free;
    p.window = false;
    // An empty string means that COMSPEC is not set at all, which differs from a variable with an
    // empty value.
    p.comspec_set = *comspec != 0;
    std::strncpy(p.comspec, comspec, sizeof p.comspec - 1);
    std::strncpy(p.drive_c, drive_.c_str(), sizeof p.drive_c - 1);
    machine_ = Machine::boot(p);
    install_dos(*machine_);
    std::string error;
    ASSERT_TRUE(start_dos_process(*machine_, "probe", " one two", error)) << error;
    psp_ = current_psp(*machine_);
  }

  Machine& m() { return *machine_; }
  // First paragraph after the PSP: a PSP takes 256 bytes, or 10h paragraphs, so a PSP at 0100h
  // gives scratch memory at 0110h. It belongs to the program's own block. By habit names go at
  // offset 0, search records at 400h and 500h, read data at 800h and bulk write data at 1000h.
  uint16_t scratch() const { return uint16_t(psp_ + 0x10); }

  // Registers go in by value and the changed copy comes back. The caller's own set stays as it was
  // unless the result is assigned to it, and several tests rely on that to repeat a call with the
  // same input.
  Regs dos(Regs r) {
    m().interrupt(0x21, r);
    return r;
  }
  // A call with DS:DX at a name in scratch memory.
  Regs with_name(uint16_t ax, const std::string& name, uint16_t cx = 0) {
    // The bytes are copied by length, so a NUL inside the name reaches the machine too; the
    // terminator is written separately after the last one. Each call overwrites the previous name
    // at offset 0.
    m().write_block(linear(scratch(), 0), name.data(), uint32_t(name.size()));
    m().write8(linear(scratch(), uint16_t(name.size())), 0);
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds = scratch();
    r.dx = 0;
    return dos(r);
  }
  // Returns AX either way: a handle on success, an error code on failure. The numbers overlap,
  // since 5 is both the first free handle and the code for access denied, so callers must look at
  // `error` before they use the result.
  uint16_t open(const std::string& name, uint8_t mode, uint16_t& error) {
    Regs r = with_name(uint16_t(0x3D00 | mode), name);
    error = r.carry() ? r.ax : 0;
    return r.ax;
  }
  void close(uint16_t handle) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos(r);
  }
  // A read (3Fh) or write (40h) of `count` bytes at a scratch offset.
  Regs transfer(uint8_t function, uint16_t handle, uint16_t count, uint16_t offset) {
    Regs r;
    // The function number goes into AH and AL stays 0, so 40h becomes 4000h.
    r.ax = uint16_t(function << 8);
    r.bx = handle;
    r.cx = count;
    r.ds = scratch();
    r.dx = offset;
    return dos(r);
  }
  Regs read(uint16_t handle, uint16_t count) { return transfer(0x3F, handle, count, 0x800); }
  // What a handle reads up to the end of its file.
  std::string read_all(uint16_t handle) {
    // Reads up to 256 bytes at a time until a read returns none. For a file of five bytes the
    // first read gives 5 and the second 0, which ends the loop. A read error ends it too, so a
    // failure shows as missing text and not as a separate result.
    std::string all;
    while (true) {
      const Regs r = read(handle, 0x100);
      if (r.carry() || r.ax == 0) return all;
      for (uint16_t i = 0; i < r.ax; ++i) all.push_back(char(m().read8(linear(scratch(), uint16_t(0x800 + i)))));
    }
  }
  // Find first and find next write their record at this address, and find next also continues from
  // the record it finds there. The address must therefore be set before a search starts and set
  // again when switching between two searches.
  void set_dta(uint16_t offset) {
    Regs r;
    r.ax = 0x1A00;
    r.ds = scratch();
    r.dx = offset;
    dos(r);
  }
  std::string found_name(uint16_t dta) {
    // Reads the NUL-terminated name straight out of machine memory; the returned string is a copy,
    // so a later search call can overwrite the record.
    return reinterpret_cast<const char*>(m().memory() + linear(scratch(), uint16_t(dta + kFindName)));
  }
  // Distinct bytes, so that a byte out of place shows.
  static std::string pattern(size_t size) {
    std::string bytes(size, 0);
    // Multiplying by 7, an odd number, runs through all 256 values in each block of 256 bytes, and
    // i / 256 shifts every block by one. Byte 0 is 0 and byte 256 is 1, so data displaced by
    // exactly 256 bytes is noticed as well.
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 256);
    return bytes;
  }
  void write_host(const std::string& name, const std::string& bytes) {
    // The name is a host path below drive C:, with its case kept and forward slashes between
    // folders. The folder must already exist, since the stream does not create it and reports
    // nothing here if it cannot open the file.
    std::ofstream(drive_ + "/" + name, std::ios::binary) << bytes;
  }
  // Lists the memory control blocks in order, including the one that ends the walk. The last
  // element is either the proper end of the chain or the block where the chain is broken, so tests
  // check its type. The limit of 100 stops a chain that loops back on itself.
  std::vector<Mcb> chain() {
    std::vector<Mcb> blocks;
    uint16_t seg = state(m()).first_mcb;
    for (int i = 0; i < 100; ++i) {
      Mcb b = read_mcb(m(), seg);
      blocks.push_back(b);
      if (b.type != kMcbMiddle) break;
      seg = b.next();
    }
    return blocks;
  }

  std::unique_ptr<Machine> machine_;
  // Empty until the first boot, which uses that to tell whether the host directory still has to be
  // made.
  std::string root_, drive_;
  // Segment of the first program, refreshed by each boot. A program started later by the test
  // itself does not change it; such a test asks current_psp.
  uint16_t psp_ = 0;
};

TEST_F(DosTest, FirstProgramHasPspEnvironmentAndAllMemory) {
  uint32_t base = linear(psp_, 0);
  // The PSP starts with the bytes CD 20, the instruction INT 20h, which read as the word 20CDh
  // because the low byte comes first.
  EXPECT_EQ(m().read16(base), 0x20CD);
  // 640 KB is A0000h bytes, which is segment A000h: the first paragraph past the program's memory.
  EXPECT_EQ(m().read16(base + kPspTopSegment), 0xA000);
  // The length byte counts the leading blank and the seven characters after it, but not the
  // carriage return that ends the tail; the loop below reads nine bytes to include that.
  EXPECT_EQ(m().read8(base + kPspTail), 8);
  std::string tail;
  for (int i = 0; i < 9; ++i) tail.push_back(char(m().read8(base + kPspTail + 1 + uint32_t(i))));
  EXPECT_EQ(tail, " one two\r");
  // The handle table has twenty entries. The first five are the standard handles and the other
  // fifteen are free, so the first file a test opens gets handle 5.
  for (uint32_t h = 0; h < 5; ++h) EXPECT_NE(m().read8(base + kPspJft + h), kJftUnused) << h;
  for (uint32_t h = 5; h < 20; ++h) EXPECT_EQ(m().read8(base + kPspJft + h), kJftUnused) << h;
  // Environment: COMSPEC, double NUL, word 1, the program's path.
  uint16_t env = m().read16(base + kPspEnvironment);
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes.push_back(char(m().read8(linear(env, uint16_t(i)))));
  // The length is given because the text holds NULs. It adds up as 22 characters of COMSPEC, two
  // NULs, two bytes for the word 1, 12 characters of path, its NUL and the literal's own
  // terminator: 40. The byte after the path's NUL is thus expected to be zero too.
  std::string expected = std::string("COMSPEC=C:\\COMMAND.COM\0\0\1\0C:\\PROBE.EXE\0", 40);
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  // Arena: the environment block, then the program's block to the end of memory.
  std::vector<Mcb> blocks = chain();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].type, kMcbMiddle);
  EXPECT_EQ(blocks[0].owner, psp_);
  // A control block fills one paragraph, so the memory it describes begins at the next segment.
  EXPECT_EQ(uint16_t(blocks[0].segment + 1), env);
  EXPECT_EQ(blocks[1].type, kMcbLast);
  EXPECT_EQ(blocks[1].owner, psp_);
  EXPECT_EQ(uint16_t(blocks[1].segment + 1), psp_);
  EXPECT_EQ(blocks[1].next(), 0xA000);
  Regs r;
  // Function 62h returns the PSP segment in BX, and 30h the major version in AL.
  r.ax = 0x6200;
  EXPECT_EQ(dos(r).bx, psp_);
  r.ax = 0x3000;
  EXPECT_EQ(dos(r).al(), 5);
}

TEST_F(DosTest, EnvironmentWithoutComspec) {
  // Replaces the machine that SetUp booted, since the environment is built when the first program
  // starts.
  boot(640, "");
  uint16_t env = m().read16(linear(psp_, kPspEnvironment));
  std::string bytes;
  for (int i = 0; i < 18; ++i) bytes.push_back(char(m().read8(linear(env, uint16_t(i)))));
  // With no variables the environment still begins with two NULs, followed by the word 1 and the
  // path. Seventeen characters are written out and the literal's terminator is the eighteenth.
  EXPECT_EQ(bytes, std::string("\0\0\1\0C:\\PROBE.EXE\0", 18));
  // The program's path after the double NUL is not a variable and must not be listed as one.
  EXPECT_TRUE(read_environment(m(), env).empty());
}

TEST_F(DosTest, AllocateFreeResizeWalkTheSameBlocks) {
  Regs r;
  r.ax = 0x4800;
  r.bx = 0x100;
  r = dos(r);
  EXPECT_TRUE(r.carry());  // the first program holds all memory
  EXPECT_EQ(r.ax, kErrInsufficientMemory);
  // BX reports the largest block that could be had, which is 0 while nothing is free.
  EXPECT_EQ(r.bx, 0);

  // Registers are cleared between calls, so that a result or flag of the last call cannot pass for
  // input or outcome of the next.
  r = Regs{};
  r.ax = 0x4A00;
  r.es = psp_;
  // Shrinks the program to 100h paragraphs, or 4 KB. The remainder becomes a free block of its
  // own, which the allocations below draw on.
  r.bx = 0x100;
  ASSERT_FALSE(dos(r).carry());
  std::vector<Mcb> blocks = chain();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].size, 0x100);
  EXPECT_EQ(blocks[1].type, kMcbMiddle);
  EXPECT_EQ(blocks[2].owner, 0);
  EXPECT_EQ(blocks[2].type, kMcbLast);
  uint16_t free_size = blocks[2].size;

  r = Regs{};
  r.ax = 0x4800;
  // No block can be this large, so the call is certain to fail; programs use it to learn the size
  // of the largest free block from BX.
  r.bx = 0xFFFF;
  r = dos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kErrInsufficientMemory);
  EXPECT_EQ(r.bx, free_size);

  r = Regs{};
  r.ax = 0x4800;
  r.bx = 0x40;
  r = dos(r);
  ASSERT_FALSE(r.carry());
  uint16_t a = r.ax;
  // The program's block covers psp_ to psp_ + FFh. The new control block takes psp_ + 100h, and
  // its memory follows at psp_ + 101h.
  EXPECT_EQ(a, uint16_t(psp_ + 0x101));
  EXPECT_EQ(read_mcb(m(), uint16_t(a - 1)).owner, psp_);
  r = Regs{};
  r.ax = 0x4800;
  r.bx = 0x20;
  uint16_t b = dos(r).ax;
  // The 40h paragraphs of `a` are followed by the control block of `b` at a + 40h, so `b` itself
  // starts at a + 41h.
  EXPECT_EQ(b, uint16_t(a + 0x41));

  // Growing `a` in place fails while `b` follows it; the most it can hold is its own size.
  r = Regs{};
  r.ax = 0x4A00;
  r.es = a;
  r.bx = 0x50;
  r = dos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kErrInsufficientMemory);
  EXPECT_EQ(r.bx, 0x40);
  // Once `b` is free, `a` grows over it.
  r = Regs{};
  r.ax = 0x4900;
  r.es = b;
  ASSERT_FALSE(dos(r).carry());
  r = Regs{};
  r.ax = 0x4A00;
  r.es = a;
  r.bx = 0x50;
  ASSERT_FALSE(dos(r).carry());
  EXPECT_EQ(read_mcb(m(), uint16_t(a - 1)).size, 0x50);
  // The space left of `b` and the free memory behind it have to form one single block reaching to
  // the end of memory; two free blocks side by side would fail the type and end checks below.
  Mcb after = read_mcb(m(), uint16_t(a + 0x50));
  EXPECT_EQ(after.owner, 0);
  EXPECT_EQ(after.type, kMcbLast);
  EXPECT_EQ(after.next(), 0xA000);

  // Not a block: error 9, for free and resize alike.
  r = Regs{};
  r.ax = 0x4900;
  // The paragraph in front of this segment is the first one of `a`, which holds program data and
  // no control block.
  r.es = uint16_t(a + 1);
  r = dos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kErrInvalidBlock);
  r = Regs{};
  r.ax = 0x4A00;
  r.es = 0x1234;
  r.bx = 1;
  EXPECT_EQ(dos(r).ax, kErrInvalidBlock);

  // Ending the program frees every block it owns.
  release_process(m(), psp_);
  for (const Mcb& blk : chain()) EXPECT_EQ(blk.owner, 0);
}

// Splits blocks by writing control blocks straight into memory, as a program may that manages the
// arena itself, and then checks that DOS works with the result. This holds only if DOS reads its
// chain from machine memory and keeps no separate list.
TEST_F(DosTest, HandMadeSplitAsTheViewerDoesIt) {
  Regs r;
  r.ax = 0x4A00;
  r.es = psp_;
  r.bx = 0x200;
  ASSERT_FALSE(dos(r).carry());
  // Find the arena: allocate 100 paragraphs, note the block in front, give it back.
  r = Regs{};
  r.ax = 0x4800;
  r.bx = 100;
  r = dos(r);
  ASSERT_FALSE(r.carry());
  // Address of the control block itself, one paragraph below the memory that was returned. The
  // block is freed again but this position stays valid as a place to begin walking.
  uint16_t first = uint16_t(r.ax - 1);
  r = Regs{};
  r.ax = 0x4900;
  r.es = uint16_t(first + 1);
  ASSERT_FALSE(dos(r).carry());

  // Walk with interrupts off and split the first free block of at least 0x300 by hand.
  auto take = [&](uint16_t want) -> uint16_t {
    // Interrupts stay off from the first look at the chain to the last write, so that no interrupt
    // handler meets a half-changed chain. Both ways out of the function turn them on again.
    m().set_interrupts_enabled(false);
    uint16_t seg = first;
    for (int guard = 0; guard < 1000; ++guard) {
      // A control block holds its type in byte 0, its owner in the word at 1 and its size in
      // paragraphs in the word at 3. Owner 0 means free, and the size does not count the control
      // block.
      uint8_t type = m().read8(linear(seg, 0));
      uint16_t owner = m().read16(linear(seg, 1));
      uint16_t size = m().read16(linear(seg, 3));
      if (owner == 0 && size >= want) {
        // An exact fit needs no second block. Otherwise the new control block costs one paragraph:
        // taking 10h from a block of 100 leaves 100 - 16 - 1 = 83.
        if (size > want) {
          uint16_t rest = uint16_t(seg + want + 1);
          // The remainder takes over the old type before the front part becomes 'M'. If the block
          // was the last in the chain, the end mark moves with the remainder and the chain still
          // ends in the right place.
          m().write8(linear(rest, 0), type);
          m().write16(linear(rest, 1), 0);
          m().write16(linear(rest, 3), uint16_t(size - want - 1));
          m().write8(linear(seg, 0), 'M');
        }
        m().write16(linear(seg, 1), psp_);
        m().write16(linear(seg, 3), want);
        m().set_interrupts_enabled(true);
        return uint16_t(seg + 1);
      }
      if (type != 'M') break;
      // The next control block follows the memory of this one: its own paragraph plus `size`.
      seg = uint16_t(seg + size + 1);
    }
    m().set_interrupts_enabled(true);
    return 0;
  };
  uint16_t x = take(0x300);  // passes the 100-paragraph block it found the arena with
  uint16_t y = take(0x10);   // fits in that one
  ASSERT_NE(x, 0);
  EXPECT_EQ(y, uint16_t(first + 1));
  // The 100-paragraph block holds first + 1 to first + 100. The next control block is at first +
  // 101, so `x` begins at first + 102.
  EXPECT_EQ(x, uint16_t(first + 1 + 100 + 1));
  // DOS sees the same blocks: the next allocation comes after them, freeing works on them.
  r = Regs{};
  r.ax = 0x4800;
  r.bx = 0x10;
  r = dos(r);
  ASSERT_FALSE(r.carry());
  // `y` took 10h of the 100 paragraphs. The remainder has its control block at y + 10h, and the
  // allocation lands just behind it.
  EXPECT_EQ(r.ax, uint16_t(y + 0x11));
  r = Regs{};
  r.ax = 0x4900;
  r.es = x;
  EXPECT_FALSE(dos(r).carry());
  std::vector<Mcb> blocks = chain();
  EXPECT_EQ(blocks.back().type, kMcbLast);
  EXPECT_EQ(blocks.back().next(), 0xA000);
  for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i].type, kMcbMiddle);
  // The rest of the first block and the freed x lie side by side: 48h merges them.
  r = Regs{};
  r.ax = 0x4800;
  r.bx = 0x100;
  // The last allocation left 83 - 16 - 1 = 66 paragraphs, with the control block at y + 21h. That
  // is too few for 100h, so the expected address is reached only if those 66 are joined with the
  // freed 300h behind them.
  EXPECT_EQ(dos(r).ax, uint16_t(y + 0x22));

  // A damaged control block shows as a trashed arena.
  m().write8(linear(uint16_t(y - 1), 0), 'X');
  r = Regs{};
  r.ax = 0x4800;
  r.bx = 0x1000;
  r = dos(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kErrArenaTrashed);
}

// Tries names that lead out of drive C: or are malformed, both for opening and for creating, and
// compares the whole host tree before and after. A name must be refused and must also leave no
// trace.
TEST_F(DosTest, HostileNamesStayInsideDriveC) {
  std::ofstream(root_ + "/secret.txt") << "outside";
  // Three links: one to a file outside, one to the directory above the drive, and one to a file
  // inside. The first two must not be followed, the third must.
  fs::create_symlink(root_ + "/secret.txt", drive_ + "/LINK.TXT");
  fs::create_symlink(root_, drive_ + "/OUT");
  write_host("INSIDE.TXT", "in");
  fs::create_symlink(drive_ + "/INSIDE.TXT", drive_ + "/GOOD.TXT");
  // Lists from the root above the drive, so a file created outside C: shows too. Directory links
  // are not followed, or OUT, which points back at the root, would lead the walk round in circles.
  auto listing = [&]() {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root_, fs::directory_options::none))
      names.insert(e.path().string());
    return names;
  };
  fs::create_directories(drive_ + "/SUB");
  std::set<std::string> before = listing();
  const std::string long_name(200, 'A');
  // Climbs above the root, host paths, other drives, a network name, links that leave the drive
  // and names that break the 8.3 form. The name of 200 letters has to fail and not be cut to
  // eight. "A\x01" and "B" are separate literals because \x01B would read as a single escape.
  const std::vector<std::string> names = {
      "..\\secret.txt",  "..\\x",          "..\\..",       "C:\\..\\..\\etc\\passwd", "/etc/passwd",
      "\\etc\\passwd",   root_ + "/secret.txt", "D:\\x",   "c:..\\x",                 long_name,
      "SUB\\..\\..\\x",  "SUB\\..\\..\\secret.txt", "OUT\\..\\..\\secret.txt", "LINK.TXT", "OUT\\secret.txt",
      "A\x01" "B",       "...",            "\\\\server\\x", "C:\\",                   "",
      "A*.TXT",          "x\\",            "A.B.C",        ".EXT",
  };
  for (const std::string& name : names) {
    for (uint16_t ax : {uint16_t(0x3D02), uint16_t(0x3C00)}) {
      Regs r = with_name(ax, name);
      // Reached only when a name is wrongly accepted. Closing the handle keeps the table from
      // filling up, which would make later names fail for another reason.
      if (!r.carry()) {
        Regs c;
        c.ax = 0x3E00;
        c.bx = r.ax;
        dos(c);
      }
      EXPECT_TRUE(r.carry()) << "'" << name << "' ax=" << std::hex << ax;
      if (r.carry()) {
        // Only the codes for file not found, path not found and access denied are acceptable
        // refusals.
        EXPECT_TRUE(r.ax == 2 || r.ax == 3 || r.ax == 5) << "'" << name << "' error " << r.ax;
      }
    }
  }
  // A NUL ends the name: what follows it is never looked at.
  Regs r = with_name(0x3C00, std::string("NUL1.TXT\0/../../x", 17));
  // NUL1 is an ordinary file name and not the device NUL. The bytes after the NUL really are in
  // machine memory, since the string was built with its full length of 17.
  EXPECT_FALSE(r.carry());
  EXPECT_TRUE(fs::exists(drive_ + "/NUL1.TXT"));
  // A symlink that stays inside works.
  uint16_t error = 0;
  open("good.txt", 0, error);
  EXPECT_EQ(error, 0);
  std::set<std::string> after = listing();
  // This file was created on purpose; apart from it the tree must be the same as before.
  after.erase(drive_ + "/NUL1.TXT");
  EXPECT_EQ(before, after);
  EXPECT_EQ(std::ifstream(root_ + "/secret.txt").rdbuf() ? std::string("outside") : "", "outside");
}

TEST_F(DosTest, NamesMatchHostFilesWithoutCaseAndNewOnesAreUpperCase) {
  write_host("ReadMe.txt", "abc");
  fs::create_directories(drive_ + "/Sub");
  write_host("Sub/Data.Bin", "xyz");
  // Case, a drive letter, either kind of slash and "." steps may all vary; each spelling has to
  // reach the same host files, whose own names are in mixed case.
  for (const char* name : {"README.TXT", "readme.txt", "C:\\ReAdMe.TxT", ".\\README.TXT", "sub\\data.bin",
                           "C:/SUB/./DATA.BIN"}) {
    uint16_t error = 0;
    uint16_t h = open(name, 0, error);
    EXPECT_EQ(error, 0) << name;
    Regs c;
    c.ax = 0x3E00;
    c.bx = h;
    dos(c);
  }
  uint16_t error = 0;
  open("SUB\\NONE.TXT", 0, error);
  // The folder exists and the file does not, which gives error 2. In the next call the folder
  // itself is missing, and that is a different error.
  EXPECT_EQ(error, kErrFileNotFound);
  open("NONE\\DATA.BIN", 0, error);
  EXPECT_EQ(error, kErrPathNotFound);
  Regs r = with_name(0x3C00, "sub\\new.txt");
  ASSERT_FALSE(r.carry());
  // Only the new name is put in upper case. The folder already exists and keeps its host spelling.
  EXPECT_TRUE(fs::exists(drive_ + "/Sub/NEW.TXT"));

  // The current directory applies to relative names.
  r = with_name(0x3B00, "sub");
  ASSERT_FALSE(r.carry());
  open("DATA.BIN", 0, error);
  EXPECT_EQ(error, 0);
  r = Regs{};
  r.ax = 0x4700;
  r.ds = scratch();
  r.si = 0x100;
  ASSERT_FALSE(dos(r).carry());
  // Function 47h returns the path without drive letter and without a leading backslash, so the
  // root gives an empty string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m().memory() + linear(scratch(), 0x100))), "SUB");
  EXPECT_TRUE(with_name(0x3B00, "README.TXT").carry());
  EXPECT_FALSE(with_name(0x3B00, "..").carry());  // back at the root
  // A step up from the root is an error, not a call that succeeds and stays there.
  EXPECT_EQ(with_name(0x3B00, "..").ax, kErrPathNotFound);
  EXPECT_FALSE(with_name(0x3B00, "\\").carry());
  r = Regs{};
  r.ax = 0x1900;
  // Drives count from 0 for A: here, so 2 is C:.
  EXPECT_EQ(dos(r).al(), 2);
}

TEST_F(DosTest, HandlesReadWriteSeekTruncateAndRunOut) {
  Regs r = with_name(0x3C00, "data.bin");
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax;
  EXPECT_EQ(h, 5);
  const char text[] = "0123456789";
  m().write_block(linear(scratch(), 0x200), text, 10);
  r = Regs{};
  r.ax = 0x4000;
  r.bx = h;
  r.cx = 10;
  r.ds = scratch();
  r.dx = 0x200;
  EXPECT_EQ(dos(r).ax, 10);
  struct Seek {
    uint8_t origin;
    int32_t offset;
    uint32_t expected;
  };
  // Each seek starts where the previous one ended, so the order matters. In the ten-byte file: 0 +
  // 3 = 3, 3 + 2 = 5, 10 - 4 = 6 and 6 - 6 = 0.
  for (const Seek& s : {Seek{0, 3, 3}, Seek{1, 2, 5}, Seek{2, -4, 6}, Seek{1, -6, 0}}) {
    r = Regs{};
    r.ax = uint16_t(0x4200 | s.origin);
    r.bx = h;
    // The signed offset travels as CX:DX, high word first: -4 becomes FFFFh and FFFCh. The new
    // position comes back the same way in DX:AX.
    r.cx = uint16_t(uint32_t(s.offset) >> 16);
    r.dx = uint16_t(s.offset);
    r = dos(r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(uint32_t(r.dx) << 16 | r.ax, s.expected) << int(s.origin) << " " << s.offset;
  }
  // A write of no bytes cuts the file at the position.
  r = Regs{};
  r.ax = 0x4200;
  r.bx = h;
  r.dx = 4;
  dos(r);
  r = Regs{};
  r.ax = 0x4000;
  r.bx = h;
  r.cx = 0;
  EXPECT_FALSE(dos(r).carry());
  EXPECT_EQ(fs::file_size(drive_ + "/DATA.BIN"), 4u);
  // Device information: a file on drive C: (written), the console.
  r = Regs{};
  r.ax = 0x4400;
  r.bx = h;
  // The low bits hold the drive, 2 for C:. Bit 7 is clear because this is a file, and bit 6 is
  // clear because it has been written to.
  EXPECT_EQ(dos(r).dx, 0x0002);
  r = Regs{};
  r.ax = 0x4400;
  r.bx = 1;
  EXPECT_EQ(dos(r).dx & 0x80, 0x80);
  r = Regs{};
  r.ax = 0x3E00;
  r.bx = h;
  EXPECT_FALSE(dos(r).carry());
  // The same registers again, since dos() left `r` unchanged: closing a handle twice must fail the
  // second time.
  EXPECT_EQ(dos(r).ax, kErrInvalidHandle);
  r = Regs{};
  r.ax = 0x3F00;
  // The last entry of the table, which no file has reached, so the number is in range but not
  // open.
  r.bx = 19;
  r.cx = 1;
  EXPECT_EQ(dos(r).ax, kErrInvalidHandle);
  // Read-only access refuses writes; the read gets what is there.
  uint16_t error = 0;
  h = open("DATA.BIN", 0, error);
  r = Regs{};
  r.ax = 0x4000;
  r.bx = h;
  r.cx = 1;
  EXPECT_EQ(dos(r).ax, kErrAccessDenied);
  r = Regs{};
  r.ax = 0x3F00;
  r.bx = h;
  r.cx = 100;
  r.ds = scratch();
  r.dx = 0x300;
  // Asking for 100 bytes of a four-byte file is no error; AX tells how many arrived.
  EXPECT_EQ(dos(r).ax, 4);
  // Twenty handles per program: five standard ones, then fifteen files, then error 4.
  int opened = 1;
  // Counting starts at 1 because `h` is still open. Fourteen more opens succeed, and the one after
  // them ends the loop with its error.
  while (true) {
    open("DATA.BIN", 0, error);
    if (error) break;
    ++opened;
  }
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(error, kErrTooManyOpenFiles);
  // The table is still full, yet the bad access mode is what gets reported, so the mode is checked
  // before a handle is looked for.
  EXPECT_EQ(open("DATA.BIN", 7, error), kErrInvalidAccess);
}

TEST_F(DosTest, FindFirstNextWithWildcards) {
  // The last four names do not fit the 8.3 form: too long, two dots, a blank, nothing before the
  // dot. They exist on the host but must not turn up in any search below.
  for (const char* name : {"a.txt", "B.TXT", "c.dat", "NOEXT", "LONGFILENAME.TXT", "two.dots.txt", "sp ace.txt",
                           ".hidden"})
    write_host(name, "12345");
  fs::create_directories(drive_ + "/sub");
  write_host("sub/inner.gif", "GIF");
  // Seven directories of eight letters make a 62-character path, eight one of 71: longer
  // than DOS allows (63), and no shortened form of it may be searched instead.
  std::string deep = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  std::string host_deep = deep;
  std::replace(host_deep.begin(), host_deep.end(), '\\', '/');
  fs::create_directories(drive_ + "/" + host_deep + "/HHHHHHHH");
  fs::create_directories(drive_ + "/" + host_deep + "/HHHH");
  write_host(host_deep + "/G.TXT", "g");
  write_host(host_deep + "/HHHHHHHH/H.TXT", "h");
  // Lies under a name that is a prefix of the forbidden one, so a search that cut the path short
  // would report it.
  write_host(host_deep + "/HHHH/DECOY.TXT", "decoy");
  Regs r;
  r.ax = 0x1A00;
  r.ds = scratch();
  r.dx = 0x400;
  dos(r);
  // Runs one whole search and returns its matches in order, with the code that ended it in
  // `error`. When the first call already fails the list is empty and the code is that of find
  // first. Find next takes no name; it goes on from the record at 400h.
  auto names = [&](const std::string& pattern, uint16_t attributes, uint16_t& error) {
    std::vector<std::string> found;
    Regs f = with_name(0x4E00, pattern, attributes);
    while (!f.carry()) {
      found.emplace_back(reinterpret_cast<const char*>(m().memory() + linear(scratch(), 0x400 + kFindName)));
      f = Regs{};
      f.ax = 0x4F00;
      f = dos(f);
    }
    error = f.ax;
    return found;
  };
  struct Case {
    std::string pattern;
    uint16_t attributes;
    std::vector<std::string> expected;
    uint16_t error;
  };
  // The matches are compared in sorted order. The directory attribute adds directories to the
  // files and does not replace them. A pattern without a dot, such as "*", matches only names that
  // have no extension, while "*.*" matches both kinds. A missing folder is a path error, an
  // existing one without matches is not.
  const Case cases[] = {
      {"*.*", 0, {"A.TXT", "B.TXT", "C.DAT", "NOEXT"}, kErrNoMoreFiles},
      {"*.*", kAttrDirectory, {"A.TXT", "AAAAAAAA", "B.TXT", "C.DAT", "NOEXT", "SUB"}, kErrNoMoreFiles},
      {"*.TXT", 0, {"A.TXT", "B.TXT"}, kErrNoMoreFiles},
      {"?.txt", 0, {"A.TXT", "B.TXT"}, kErrNoMoreFiles},
      {"*", 0, {"NOEXT"}, kErrNoMoreFiles},
      {"NO*.*", 0, {"NOEXT"}, kErrNoMoreFiles},
      {"A*.T?", 0, {}, kErrNoMoreFiles},
      {"sub\\*.gif", 0, {"INNER.GIF"}, kErrNoMoreFiles},
      {"C:\\SUB\\*.*", 0, {"INNER.GIF"}, kErrNoMoreFiles},
      {"*.xyz", 0, {}, kErrNoMoreFiles},
      {"none\\*.*", 0, {}, kErrPathNotFound},
      {"..\\*.*", 0, {}, kErrPathNotFound},
      {deep + "\\*.*", 0, {"G.TXT"}, kErrNoMoreFiles},
      {deep + "\\HHHHHHHH\\*.*", 0, {}, kErrPathNotFound},
  };
  for (const Case& c : cases) {
    uint16_t error = 0;
    EXPECT_EQ(names(c.pattern, c.attributes, error), c.expected) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
  // A symlink leading out of drive C: is not listed; one that stays inside is.
  std::ofstream(root_ + "/secret.txt") << "outside";
  fs::create_symlink(root_ + "/secret.txt", drive_ + "/OUT.TXT");
  fs::create_symlink(drive_ + "/a.txt", drive_ + "/IN.TXT");
  uint16_t error = 0;
  EXPECT_EQ(names("*.TXT", 0, error), (std::vector<std::string>{"A.TXT", "B.TXT", "IN.TXT"}));
  // The record of one match.
  with_name(0x4E00, "c.dat", 0);
  uint32_t at = linear(scratch(), 0x400);
  EXPECT_EQ(m().read8(at + kFindAttribute), kAttrArchive);
  // The size is a 32-bit number read as two words: the five bytes of "12345" give 5 in the low
  // word and 0 in the high one.
  EXPECT_EQ(m().read16(at + kFindSize), 5);
  EXPECT_EQ(m().read16(at + kFindSize + 2), 0);
  // The upper seven bits of a DOS date count years from 1980, so 40 stands for 2020.
  EXPECT_GE(m().read16(at + kFindDate) >> 9, 40);  // after 2020
}

// Find first lists the directory once; find next walks that listing from the index its
// record keeps, looking each entry up as it reaches it: an entry deleted meanwhile is
// skipped, and a file made after find first is not among the matches.
TEST_F(DosTest, FindNextWalksOneListingAndSkipsWhatWasDeleted) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) write_host(name, name);
  // Points DOS at the record of the search to continue, then asks for its next match. A failure is
  // returned as text, so one comparison covers both a name and an error.
  auto next = [&](uint16_t dta) {
    set_dta(dta);
    Regs r;
    r.ax = 0x4F00;
    r = dos(r);
    return r.carry() ? "error " + std::to_string(r.ax) : found_name(dta);
  };
  set_dta(0x400);
  ASSERT_FALSE(with_name(0x4E00, "*.TXT").carry());
  EXPECT_EQ(found_name(0x400), "A.TXT");
  // Both changes fall after the first listing was made: B.TXT is in it but gone from the disk,
  // BB.TXT is on the disk but not in it.
  fs::remove(drive_ + "/B.TXT");
  write_host("BB.TXT", "late");
  // A second search runs beside the first, each on its own listing.
  set_dta(0x500);
  ASSERT_FALSE(with_name(0x4E00, "?.TXT").carry());
  EXPECT_EQ(found_name(0x500), "A.TXT");
  // The first search skips B.TXT. The second listing was made later and never held it, so both go
  // from A.TXT to C.TXT.
  EXPECT_EQ(next(0x400), "C.TXT");
  fs::remove(drive_ + "/D.TXT");
  EXPECT_EQ(next(0x500), "C.TXT");
  // D.TXT is in both listings but was deleted before either search reached it, so both end here
  // with no more files.
  EXPECT_EQ(next(0x400), "error 18");
  EXPECT_EQ(next(0x500), "error 18");
}

TEST_F(DosTest, NamesAreCutTo83AndDotDotStaysInsideTheDrive) {
  write_host("NAME", "plain");
  write_host("VERYLONG.TXT", "long");
  write_host("A.LON", "ext");
  fs::create_directories(drive_ + "/Sub/Deep");
  write_host("Sub/IN.TXT", "in");
  fs::create_directories(drive_ + "/Sub/DIRECTOR");
  write_host("Sub/DIRECTOR/X.TXT", "dir");
  // Each case makes a directory current, opens a name relative to it and reads the file. The
  // contents differ from file to file, so opening the wrong one is noticed.
  struct Case {
    const char* current;  // directory made current first ("" the root)
    const char* name;
    uint16_t error;
    const char* content;  // of the file opened
  };
  // The base is cut to eight characters and the extension to three, in folder names too: Directory
  // finds DIRECTOR. One dot at the end is dropped, two are refused. A path that climbs above the
  // root fails even when its later steps would lead back to an existing file.
  const Case cases[] = {
      {"", "NAME.", 0, "plain"},
      {"", "name.", 0, "plain"},
      {"", "VERYLONGNAME.TXT", 0, "long"},
      {"", "verylonger.txtx", 0, "long"},
      {"", "A.LONG", 0, "ext"},
      {"", "SUB\\..\\NAME", 0, "plain"},
      {"", "SUB\\DEEP\\..\\IN.TXT", 0, "in"},
      {"", ".\\SUB\\.\\..\\VERYLONG.TXT", 0, "long"},
      {"SUB", "Directory\\X.TXT", 0, "dir"},
      {"SUB", "..\\NAME.", 0, "plain"},
      {"SUB\\DEEP", "..\\..\\A.LON", 0, "ext"},
      {"SUB\\DEEP", "C:..\\IN.TXT", 0, "in"},
      {"", "..\\NAME", kErrPathNotFound, nullptr},
      {"SUB", "..\\..\\NAME", kErrPathNotFound, nullptr},
      {"SUB\\DEEP", "..\\..\\..\\SUB\\IN.TXT", kErrPathNotFound, nullptr},
      {"", "C:\\SUB\\..\\..\\NAME", kErrPathNotFound, nullptr},
      {"", "A.B.C", kErrPathNotFound, nullptr},
      {"", "NAME..", kErrPathNotFound, nullptr},
  };
  for (const Case& c : cases) {
    // The path is absolute, so a case does not depend on where the one before left the current
    // directory; an empty string gives the root.
    ASSERT_FALSE(with_name(0x3B00, std::string("C:\\") + c.current).carry()) << c.current;
    uint16_t error = 0;
    uint16_t h = open(c.name, 0, error);
    EXPECT_EQ(error, c.error) << c.current << " " << c.name;
    if (error) continue;
    EXPECT_EQ(read_all(h), c.content) << c.current << " " << c.name;
    close(h);
  }
  with_name(0x3B00, "\\");
  // A new file gets the cut name; find first cuts its pattern the same way.
  Regs r = with_name(0x3C00, "NewLongName.html");
  ASSERT_FALSE(r.carry());
  close(r.ax);
  // NewLongName.html becomes NEWLONGN.HTM: eight letters, three letters, upper case.
  EXPECT_TRUE(fs::exists(drive_ + "/NEWLONGN.HTM"));
  r = with_name(0x3C00, "Sub\\Deep\\..\\..\\Sub\\New.");
  ASSERT_FALSE(r.carry());
  close(r.ax);
  EXPECT_TRUE(fs::exists(drive_ + "/Sub/NEW"));
  set_dta(0x400);
  ASSERT_FALSE(with_name(0x4E00, "VERYLONGNAME.*").carry());
  EXPECT_EQ(found_name(0x400), "VERYLONG.TXT");
  EXPECT_EQ(with_name(0x4E00, "SUB\\..\\..\\*.*").ax, kErrPathNotFound);
}

TEST_F(DosTest, ReadOnlyFilesOpenForReadingOnlyWhoeverRunsTheMachine) {
  // The rule is the host file's owner write bit, not whether the host would let this
  // process write (root may write anything).
  write_host("RO.TXT", "keep");
  fs::permissions(drive_ + "/RO.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  write_host("RW.TXT", "free");
  set_dta(0x400);
  ASSERT_FALSE(with_name(0x4E00, "RO.TXT").carry());
  EXPECT_EQ(m().read8(linear(scratch(), 0x400 + kFindAttribute)), kAttrArchive | kAttrReadOnly);
  ASSERT_FALSE(with_name(0x4E00, "RW.TXT").carry());
  EXPECT_EQ(m().read8(linear(scratch(), 0x400 + kFindAttribute)), kAttrArchive);
  uint16_t error = 0;
  uint16_t h = open("ro.txt", 0, error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(read_all(h), "keep");
  close(h);
  // Write-only and read-write access are both refused, and so are creating over the file and
  // deleting it, since either would lose its content.
  open("RO.TXT", 1, error);
  EXPECT_EQ(error, kErrAccessDenied);
  open("RO.TXT", 2, error);
  EXPECT_EQ(error, kErrAccessDenied);
  EXPECT_EQ(with_name(0x3C00, "RO.TXT").ax, kErrAccessDenied);
  EXPECT_EQ(with_name(0x4100, "RO.TXT").ax, kErrAccessDenied);
  EXPECT_EQ(testing::read_file(drive_ + "/RO.TXT"), "keep");
  // The write bit must still be clear, so no refused call may have lifted the protection on its
  // way.
  EXPECT_EQ(fs::status(drive_ + "/RO.TXT").permissions() & fs::perms::owner_write, fs::perms::none);
}

// Function 5Ah takes a folder, creates a file with a name of its own choosing there and appends
// that name to the caller's buffer. The test then opens the file by the completed path and checks
// that it is the one just written.
TEST_F(DosTest, CreateUniqueGivesANewNameInItsFolderAndRefusesWhatDosRefuses) {
  fs::create_directories(drive_ + "/Sub");
  fs::create_directories(drive_ + "/Locked");
  // Without the owner's write bit the folder counts as read-only, whichever user runs the test.
  fs::permissions(drive_ + "/Locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    const char* folder;
    uint16_t error;
    const char* host_folder;  // where the new file lies, when it was made
  };
  const Case cases[] = {
      {"", 0, ""},
      {"sub\\", 0, "Sub/"},
      {"C:\\SUB/", 0, "Sub/"},
      {"c:", 0, ""},
      {"none\\", kErrPathNotFound, nullptr},
      {"locked\\", kErrAccessDenied, nullptr},
      {"sub", kErrPathNotFound, nullptr},  // a folder ends in a separator
      {"..\\", kErrPathNotFound, nullptr},
  };
  std::set<std::string> names;
  for (const Case& c : cases) {
    // Several rounds per folder, because a name that is free the first time is taken the second.
    // The set of names runs across all folders, two of which are given in different spellings of
    // the same place.
    for (int round = 0; round < 3; ++round) {
      Regs r = with_name(0x5A00, c.folder);
      ASSERT_EQ(r.carry() ? r.ax : 0, c.error) << c.folder;
      if (!c.host_folder) continue;
      // The whole name, written after the folder, is an 8.3 name that opens the new file.
      const std::string full = reinterpret_cast<const char*>(m().memory() + linear(scratch(), 0));
      // The folder text must still be in front exactly as given, case and slashes included.
      ASSERT_EQ(full.substr(0, std::strlen(c.folder)), c.folder);
      const std::string name = full.substr(std::strlen(c.folder));
      EXPECT_TRUE(valid_83(name)) << name;
      EXPECT_EQ(name, upper(name));
      EXPECT_TRUE(names.insert(name).second) << "a name given twice: " << name;
      EXPECT_TRUE(fs::is_regular_file(drive_ + "/" + c.host_folder + name)) << full;
      Regs w;
      w.ax = 0x4000;
      w.bx = r.ax;
      w.cx = 2;
      w.ds = scratch();
      // Writes the first two characters of the path itself, which is still at offset 0. For the
      // folder "c:" the file holds "c:", and that is compared after reopening.
      w.dx = 0;
      EXPECT_FALSE(dos(w).carry());
      close(r.ax);
      uint16_t error = 0;
      const uint16_t h = open(full, 0, error);
      ASSERT_EQ(error, 0) << full;
      EXPECT_EQ(read_all(h), full.substr(0, 2));
      close(h);
    }
  }
  EXPECT_EQ(with_name(0x3C00, "LOCKED\\NEW.TXT").ax, kErrAccessDenied) << "3Ch refuses a read-only folder alike";
  // Only the new files are there: nothing was overwritten.
  size_t files = 0;
  // Counts regular files only, as true adds 1. Four folders succeed with three rounds each, so
  // twelve files are expected; a smaller number would mean one file replaced another.
  for (const auto& e : fs::recursive_directory_iterator(drive_)) files += e.is_regular_file();
  EXPECT_EQ(files, names.size());
}

TEST_F(DosTest, DeleteAndRenameNeverLoseAFile) {
  write_host("A.TXT", "a");
  write_host("B.TXT", "b");
  write_host("KEEP.TXT", "keep");
  fs::create_directories(drive_ + "/Sub");
  struct Case {
    const char* what;
    uint16_t ax;          // 4100h delete, 5600h rename
    const char* name;
    const char* new_name;
    uint16_t error;
  };
  // The cases run in order on the same drive and build on each other. The file B.TXT becomes
  // C.TXT, then SUB\MOVED.TXT and finally LONGERNA.TEX, with refused calls in between that must
  // leave it where it is.
  const Case cases[] = {
      {"delete", 0x4100, "a.txt", nullptr, 0},
      {"delete it again", 0x4100, "A.TXT", nullptr, kErrFileNotFound},
      {"delete in a missing directory", 0x4100, "NONE\\A.TXT", nullptr, kErrPathNotFound},
      {"delete a directory", 0x4100, "SUB", nullptr, kErrAccessDenied},
      {"delete a device", 0x4100, "NUL", nullptr, kErrAccessDenied},
      {"delete above the root", 0x4100, "..\\B.TXT", nullptr, kErrPathNotFound},
      {"delete with wildcards", 0x4100, "*.TXT", nullptr, kErrPathNotFound},
      {"rename", 0x5600, "b.txt", "C.TXT", 0},
      {"rename onto a file", 0x5600, "C.TXT", "keep.txt", kErrAccessDenied},
      {"rename onto itself", 0x5600, "C.TXT", "c.txt", kErrAccessDenied},
      {"rename a missing file", 0x5600, "B.TXT", "D.TXT", kErrFileNotFound},
      {"move into a directory", 0x5600, "C.TXT", "SUB\\MOVED.TXT", 0},
      {"move out of the drive", 0x5600, "SUB\\MOVED.TXT", "..\\X.TXT", kErrPathNotFound},
      {"move to another drive", 0x5600, "SUB\\MOVED.TXT", "D:\\X.TXT", kErrNotSameDevice},
      {"rename to a device", 0x5600, "SUB\\MOVED.TXT", "COM1", kErrAccessDenied},
      {"rename to a long name", 0x5600, "SUB\\MOVED.TXT", "Sub\\..\\Sub\\LongerName.Text", 0},
  };
  for (const Case& c : cases) {
    // The new name (ES:DI) goes beside the old one (DS:DX).
    if (c.new_name) m().write_block(linear(scratch(), 0x100), c.new_name, uint32_t(std::strlen(c.new_name) + 1));
    Regs r;
    // ES:DI is set for deletes as well, where it may still point at the new name of an earlier
    // case; delete takes only DS:DX.
    r.es = scratch();
    r.di = 0x100;
    m().write_block(linear(scratch(), 0), c.name, uint32_t(std::strlen(c.name) + 1));
    r.ax = c.ax;
    r.ds = scratch();
    r = dos(r);
    EXPECT_EQ(r.carry() ? r.ax : 0, c.error) << c.what;
  }
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(drive_)) left.insert(fs::relative(e.path(), drive_).string());
  // The list includes directories. The content checks below show that KEEP.TXT was not overwritten
  // and that the renamed file still holds what B.TXT held.
  EXPECT_EQ(left, (std::set<std::string>{"KEEP.TXT", "Sub", "Sub/LONGERNA.TEX"}));
  EXPECT_EQ(testing::read_file(drive_ + "/KEEP.TXT"), "keep");
  EXPECT_EQ(testing::read_file(drive_ + "/Sub/LONGERNA.TEX"), "b");
}

TEST_F(DosTest, AFullDiskTakesWhatFitsAndGivesBackWhatIsFreed) {
  // Boots again with 1000 bytes as the free space of the disk, in place of the default of -1.
  boot(640, "C:\\COMMAND.COM", 1000);
  const std::string data = pattern(4000);
  // Placed at 1000h, clear of the name that with_name writes at offset 0 for each create.
  m().write_block(linear(scratch(), 0x1000), data.data(), 4000);
  auto write = [&](uint16_t handle, uint16_t count) {
    const Regs r = transfer(0x40, handle, count, 0x1000);
    EXPECT_FALSE(r.carry());
    return r.ax;
  };
  auto seek = [&](uint16_t handle, uint32_t to) {
    Regs r;
    r.ax = 0x4200;
    r.bx = handle;
    r.cx = uint16_t(to >> 16);
    r.dx = uint16_t(to);
    dos(r);
  };
  Regs r = with_name(0x3C00, "FULL.BIN");
  uint16_t h = r.ax;
  EXPECT_EQ(write(h, 4000), 1000);  // short, without an error
  EXPECT_EQ(write(h, 10), 0);
  seek(h, 600);                      // overwriting inside the file takes no room
  // Bytes 600 to 999 exist already, so the write succeeds in full although the disk has no room
  // left.
  EXPECT_EQ(write(h, 400), 400);
  seek(h, 200);
  EXPECT_EQ(write(h, 0), 0);         // cut at 200: 800 bytes free again
  seek(h, 0);
  // The write replaces the 200 bytes that were kept and adds the 800 that became free, which makes
  // 1000 again.
  EXPECT_EQ(write(h, 4000), 1000);
  close(h);
  EXPECT_EQ(testing::read_file(drive_ + "/FULL.BIN"), data.substr(0, 1000));
  // Creating over the file and deleting it give its room back.
  r = with_name(0x3C00, "FULL.BIN");
  // Creating over the file empties it first, so its 1000 bytes are available again to the new
  // handle.
  EXPECT_EQ(write(r.ax, 4000), 1000);
  close(r.ax);
  ASSERT_FALSE(with_name(0x4100, "FULL.BIN").carry());
  r = with_name(0x3C00, "OTHER.BIN");
  EXPECT_EQ(write(r.ax, 4000), 1000);
  close(r.ax);
}

TEST_F(DosTest, SerialParallelAndClockNamesAreDevices) {
  // A device name counts in any case, with an extension and behind a folder. The drive is empty in
  // this test, so SUB does not even exist, and SUB\COM1 still opens.
  for (const char* name : {"COM1", "com2.txt", "COM3", "COM4", "LPT1", "lpt2", "LPT3.DAT", "CLOCK$", "SUB\\COM1"}) {
    SCOPED_TRACE(name);
    for (uint16_t ax : {uint16_t(0x3D02), uint16_t(0x3C00)}) {
      Regs r = with_name(ax, name);
      ASSERT_FALSE(r.carry()) << std::hex << ax;
      uint16_t h = r.ax;
      r = Regs{};
      r.ax = 0x4400;
      r.bx = h;
      // Bit 7 of the device information marks a device.
      EXPECT_NE(dos(r).dx & 0x80, 0) << "a device";
      r = Regs{};
      r.ax = 0x4000;
      r.bx = h;
      r.cx = 5;
      r.ds = scratch();
      EXPECT_EQ(dos(r).ax, 5);
      close(h);
    }
  }
  // Creating was tried on each name as well as opening, and neither may leave a file on the host.
  EXPECT_TRUE(fs::is_empty(drive_)) << "no host file for a device";
  write_host("COM5", "a file");  // only COM1-COM4 are devices
  uint16_t error = 0;
  EXPECT_EQ(read_all(open("COM5", 0, error)), "a file");
}

TEST_F(DosTest, DrivesAndDirectoriesAsAPlayerWalksThem) {
  fs::create_directories(drive_ + "/Anims/deep");
  write_host("Anims/x.anm", "anim");
  // Asks for the current directory of a drive, where 0 is the current drive, 1 is A: and 3 is C:.
  // This differs from selecting a drive, where 2 is C:. On an error the returned text is merely
  // what the buffer holds, so `error` has to be checked first.
  auto current_dir = [&](uint8_t drive, uint16_t& error) {
    Regs r;
    r.ax = 0x4700;
    r.dx = drive;
    r.ds = scratch();
    r.si = 0x300;
    r = dos(r);
    error = r.carry() ? r.ax : 0;
    return std::string(reinterpret_cast<const char*>(m().memory() + linear(scratch(), 0x300)));
  };
  Regs r;
  r.ax = 0x0E00;
  r.dx = 2;  // C:
  // Selecting a drive returns the number of drives in AL.
  EXPECT_EQ(dos(r).al(), 3);  // A:, B: and C:
  r = Regs{};
  r.ax = 0x1900;
  EXPECT_EQ(dos(r).al(), 2);
  struct Case {
    const char* path;
    uint16_t error;
    const char* now;  // the current directory afterwards
  };
  // The cases follow one another: each starts in the directory the last one left. A change that
  // fails, for a missing folder, a file or another drive, must keep the directory as it was.
  const Case cases[] = {
      {"anims", 0, "ANIMS"},
      {"DEEP", 0, "ANIMS\\DEEP"},
      {"\\", 0, ""},
      {"C:\\ANIMS\\deep", 0, "ANIMS\\DEEP"},
      {"nosuch", kErrPathNotFound, "ANIMS\\DEEP"},
      {"\\anims\\x.anm", kErrPathNotFound, "ANIMS\\DEEP"},
      {"D:\\", kErrPathNotFound, "ANIMS\\DEEP"},
      {"C:\\anims", 0, "ANIMS"},
  };
  for (const Case& c : cases) {
    Regs done = with_name(0x3B00, c.path);
    EXPECT_EQ(done.carry() ? done.ax : 0, c.error) << c.path;
    uint16_t error = 0;
    EXPECT_EQ(current_dir(0, error), c.now) << c.path;
    EXPECT_EQ(current_dir(3, error), c.now) << c.path;
    EXPECT_EQ(error, 0);
  }
  uint16_t error = 0;
  open("x.anm", 0, error);  // relative to the current directory
  EXPECT_EQ(error, 0);
  // 4 is D:, which does not exist.
  current_dir(4, error);
  EXPECT_EQ(error, kErrInvalidDrive);
}

TEST_F(DosTest, CriticalErrorHookAndTheHandlersAnswer) {
  write_host("DATA.TXT", "x");
  std::vector<int> calls;
  uint8_t answer = 0;
  // Stands in for a program's own INT 24h handler. It records the error code from DI and answers
  // in AL with whatever `answer` holds at the time, so the test changes the reply by assigning
  // that variable.
  FarPtr handler = m().register_handler([&](Regs& r) {
    calls.push_back(r.di);
    EXPECT_EQ(r.ah() & 0x80, 0);  // a disk error
    EXPECT_EQ(r.al(), 2);         // drive C:
    r.set_al(answer);
  });
  Regs r;
  // Function 25h sets an interrupt vector, here 24h, to the address in DS:DX.
  r.ax = 0x2524;
  r.ds = handler.segment;
  r.dx = handler.offset;
  dos(r);
  // Makes the next `times` opens of DATA.TXT raise a critical error, by filling in the hook
  // directly instead of reading it from a setting.
  auto arm = [&](uint16_t times) {
    CriticalHook& hook = state(m()).critical;
    std::strcpy(hook.operation, "open");
    std::strcpy(hook.name, "DATA.TXT");
    hook.remaining = times;
  };
  uint16_t error = 0;
  arm(1);
  answer = 3;  // fail
  open("data.txt", 0, error);
  EXPECT_EQ(error, kErrFailOnCritical);
  arm(1);
  answer = 0;  // ignore: the call goes on
  open("data.txt", 0, error);
  EXPECT_EQ(error, 0);
  arm(2);
  answer = 1;  // retry: asked again until the error is gone
  open("data.txt", 0, error);
  EXPECT_EQ(error, 0);
  // One call for fail, one for ignore and two for retry, as the second attempt failed too and
  // asked again.
  EXPECT_EQ(calls.size(), 4u);
  open("OTHER.TXT", 0, error);
  // OTHER.TXT is not the name the hook holds, so the handler must not be called.
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(DosTest, DefaultCriticalHandlerFails) {
  write_host("DATA.TXT", "x");
  CriticalHook& hook = state(m()).critical;
  std::strcpy(hook.operation, "open");
  // A star matches any name. No handler was installed in this test, so the answer comes from the
  // one DOS provides.
  std::strcpy(hook.name, "*");
  hook.remaining = 1;
  uint16_t error = 0;
  open("data.txt", 0, error);
  EXPECT_EQ(error, kErrFailOnCritical);
}

TEST_F(DosTest, CriticalHookFailsCountOperationsFromTheFirstNamed) {
  write_host("DATA.TXT", "abcdefgh");
  struct Case {
    const char* setting;
    std::string failed;  // one mark per one-byte read: x failed, . read
  };
  // The setting reads operation, name, how many operations fail and which one is the first to
  // fail; the last two default to 1. With 1:5 only the fifth read fails, with 2:3 the third and
  // fourth.
  const Case cases[] = {
      {"read:DATA.TXT", "x......."},
      {"read:DATA.TXT:2", "xx......"},
      {"read:data.txt:1:5", "....x..."},
      {"read:*:2:3", "..xx...."},
      {"read:OTHER.TXT:1:1", "........"},
  };
  for (const Case& c : cases) {
    // The variable is set only while the hook reads it, so it cannot affect later cases or tests
    // in the same process.
    setenv("VPC_CRITICAL", c.setting, 1);
    read_critical_hook(m());
    unsetenv("VPC_CRITICAL");
    uint16_t error = 0;
    // Opening succeeds although the hook is armed, because the setting names reads only, and it
    // does not advance the count.
    const uint16_t handle = open("data.txt", 0, error);
    ASSERT_EQ(error, 0);
    std::string marks;
    for (int i = 0; i < 8; ++i) marks.push_back(read(handle, 1).carry() ? 'x' : '.');
    close(handle);
    EXPECT_EQ(marks, c.failed) << c.setting;
  }
}

// Writes a tag with a program name into an image and finds it again, then checks that writer and
// finder each refuse names that hold a path, a blank or a leading dot, or that are empty.
TEST(NativeTag, FoundOnlyWithASafeName) {
  std::vector<uint8_t> image(64, 0x90);
  ASSERT_TRUE(write_native_tag(image, 10, "vun"));
  std::string program;
  ASSERT_TRUE(find_native_tag(image.data(), image.size(), program));
  EXPECT_EQ(program, "vun");
  for (const char* bad : {"../bin/sh", "/bin/sh", "", ".hidden", "a b", "x/y"}) {
    // Assembled by hand, since write_native_tag refuses these names and would leave the finder
    // untested. The NUL added below makes the name itself the one reason to reject the tag.
    std::string tag = std::string(kNativeTagPrefix) + bad;
    std::vector<uint8_t> hostile(tag.begin(), tag.end());
    hostile.push_back(0);
    EXPECT_FALSE(find_native_tag(hostile.data(), hostile.size(), program)) << bad;
    EXPECT_FALSE(write_native_tag(image, 0, bad)) << bad;
  }
  std::string unterminated = std::string(kNativeTagPrefix) + "vun";
  // The length passed leaves out the string's own terminator, so the finder has to stop at the end
  // of the data and report nothing.
  EXPECT_FALSE(find_native_tag(reinterpret_cast<const uint8_t*>(unterminated.data()), unterminated.size(), program));
}

TEST(ProgramImage, HeadersAreCheckedAndRelocationsApplied) {
  ProgramImage image;
  std::vector<uint8_t> exe = make_native_exe("dos_probe");
  ASSERT_EQ(parse_program_image(exe, image), 0);
  EXPECT_TRUE(image.exe);
  EXPECT_EQ(image.native, "dos_probe");
  // FFFFh asks for as much memory as there is, which gives a program all of it.
  EXPECT_EQ(image.max_paragraphs, 0xFFFFu);
  std::vector<uint8_t> com = make_native_com("command");
  ASSERT_EQ(parse_program_image(com, image), 0);
  EXPECT_FALSE(image.exe);
  std::vector<uint8_t> plain(100, 0x90);
  // A hundred bytes with neither an EXE header nor a native tag are not a program that can be run.
  EXPECT_EQ(parse_program_image(plain, image), kErrBadFormat);
  // A file without an EXE header has to fit in one 64 KB segment together with its PSP, and 10000h
  // bytes alone fill it.
  EXPECT_EQ(parse_program_image(std::vector<uint8_t>(0x10000, 0x90), image), kErrInsufficientMemory);
  std::vector<uint8_t> truncated(exe.begin(), exe.begin() + 20);
  // Twenty bytes keep the signature but end before the 28 bytes of the fixed header.
  EXPECT_EQ(parse_program_image(truncated, image), kErrBadFormat);
  std::vector<uint8_t> bad_header = exe;
  bad_header[8] = 0xFF;  // header larger than the file
  EXPECT_EQ(parse_program_image(bad_header, image), kErrBadFormat);
  std::vector<uint8_t> bad_relocation = exe;
  bad_relocation[6] = 200;  // relocation table past the end of the file
  EXPECT_EQ(parse_program_image(bad_relocation, image), kErrBadFormat);
}

TEST_F(DosTest, ImageLoadedAtPspPlus10hWithRelocations) {
  std::vector<uint8_t> exe = make_native_exe("vun");
  // One relocation: the word at load-module offset 0x40 gets the load segment added.
  exe[6] = 1;
  exe.resize(exe.size() + 0x60, 0);
  // The word at 18h gives the offset of the relocation table. 1Ch is directly behind the fixed
  // header, and the single entry takes the four bytes up to 1Fh: offset first, then segment.
  exe[0x18] = 0x1C;  // relocation table at 1Ch: offset 0040h, segment 0000h
  exe[0x1C] = 0x40;
  exe[0x1D] = 0x00;
  exe[0x1E] = 0x00;
  exe[0x1F] = 0x00;
  // The header takes 40h bytes here, so offset 40h of the load module is at 80h in the file. The
  // word there is 1234h, low byte first.
  exe[0x40 + 0x40] = 0x34;
  exe[0x40 + 0x41] = 0x12;
  uint32_t size = uint32_t(exe.size());
  // The file has grown, so the length in its header must follow: bytes used in the last 512-byte
  // page, then the number of pages rounded up. A size of 200 gives 200 and 1.
  exe[2] = uint8_t(size % 512);
  exe[3] = uint8_t((size % 512) >> 8);
  exe[4] = uint8_t((size + 511) / 512);
  std::string path = drive_ + "/VUN9.EXE";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(exe.data()), std::streamsize(exe.size()));
  std::string error;
  ASSERT_TRUE(start_dos_process_from_image(m(), path, " /KEY", error)) << error;
  // The new program has its own PSP; psp_ still refers to the one started by boot.
  uint16_t psp = current_psp(m());
  uint16_t load = uint16_t(psp + 0x10);
  EXPECT_EQ(m().read16(linear(load, 0)), 0x20CD);  // the stub's code
  // With a load segment of 0200h the word would read 1434h.
  EXPECT_EQ(m().read16(linear(load, 0x40)), uint16_t(0x1234 + load));
  EXPECT_EQ(m().read8(linear(psp, kPspTail)), 5);
  EXPECT_EQ(m().read16(linear(psp, kPspTopSegment)), 0xA000);
  EXPECT_FALSE(start_dos_process_from_image(m(), drive_ + "/missing.exe", "", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(DosTest, ExecFailsCleanlyBeforeRunningAnything) {
  write_host("PLAIN.COM", std::string(100, '\x90'));
  Regs r;
  r.ax = 0x4A00;
  r.es = psp_;
  // Makes room behind the program first, so that the failures below come from the name or the file
  // and not from a lack of memory.
  r.bx = 0x100;
  dos(r);
  std::vector<Mcb> before = chain();
  struct Case {
    const char* name;
    uint16_t error;
  };
  for (const Case& c : {Case{"MISSING.EXE", kErrFileNotFound}, Case{"NODIR\\X.EXE", kErrPathNotFound},
                        Case{"PLAIN.COM", kErrBadFormat}, Case{"..\\X.EXE", kErrPathNotFound}}) {
    r = with_name(0x4B00, c.name);
    EXPECT_TRUE(r.carry()) << c.name;
    EXPECT_EQ(r.ax, c.error) << c.name;
  }
  std::vector<Mcb> after = chain();
  ASSERT_EQ(before.size(), after.size());
  // Same number of blocks with the same owners: a failed start must give back anything it had
  // allocated.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].owner, after[i].owner);
}

TEST(DosNames, WildcardFormsAndMatching) {
  // The form is eleven characters, eight of name and three of extension, padded with blanks and
  // without the dot. A star fills the rest of its own part with question marks, so "A*.T?" becomes
  // A, seven question marks, T, one question mark and a blank.
  EXPECT_EQ(fcb_form("*.*"), "???????????");
  EXPECT_EQ(fcb_form("A*.T?"), "A???????T? ");
  EXPECT_EQ(fcb_form("readme"), "README     ");
  EXPECT_TRUE(fcb_match(fcb_form("?.TXT"), fcb_form("A.TXT")));
  // A question mark also matches the blank that pads a shorter name.
  EXPECT_TRUE(fcb_match(fcb_form("A?.TXT"), fcb_form("A.TXT")));
  // Without a dot the extension stays blank in the pattern, and a blank does not match a letter.
  EXPECT_FALSE(fcb_match(fcb_form("*"), fcb_form("A.TXT")));
  EXPECT_TRUE(valid_83("FILE-1_~.$$$"));
  for (const char* bad : {"", ".", "..", "NINECHARS.TXT", "A.TXTX", "A.B.C", "SP ACE", "A+B", "A.", "\x81.TXT"})
    EXPECT_FALSE(valid_83(bad)) << bad;
}

}  // namespace
}  // namespace pc::dos

namespace pc::dos {
namespace {

// Damaged program files and odd names: every outcome is a DOS error or a bounded result.
TEST(OutsideInput, DamagedImagesAndNamesFailCleanly) {
  std::vector<uint8_t> exe = make_native_exe("vun");
  exe[6] = 1;  // one relocation entry, inside the header's padding
  // A fixed seed makes every run produce the same files and names, so a failing round can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    // The lowest bits of such a generator repeat after very few steps, so they are shifted out.
    return seed >> 8;
  };
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> file = exe;
    // Damage is limited to the first 20h bytes, the fixed header and the one relocation entry,
    // because that is what the parser has to check. Every seventh round also cuts the file at some
    // length from 0 to its full size.
    for (int k = 0; k < 3; ++k) file[next() % 0x20] = uint8_t(next());
    if (round % 7 == 0) file.resize(next() % (file.size() + 1));
    ProgramImage image;
    uint16_t error = parse_program_image(file, image);
    ASSERT_TRUE(error == 0 || error == kErrBadFormat || error == kErrInsufficientMemory) << error;
    if (error) continue;
    EXPECT_LE(image.load_module.size(), file.size());
    EXPECT_GE(image.max_paragraphs, image.min_paragraphs);
    // A relocation changes a two-byte word, so both bytes must lie in the memory the program is
    // sure to get: with 8 paragraphs, or 128 bytes, the last possible offset is 126.
    for (uint32_t at : image.relocations)
      EXPECT_LE(at + 2, image.min_paragraphs * 16) << "relocation outside the loaded program";
  }
  std::vector<std::string> parts;
  // Drive letter, both slashes, dots, wildcards, a blank and a control character, so that short
  // random strings often form nearly valid paths.
  constexpr std::string_view kNameChars = "C:\\/.*?aZ~\x01 ";
  for (int round = 0; round < 4000; ++round) {
    std::string name;
    size_t length = next() % 20;
    for (size_t i = 0; i < length; ++i) name.push_back(kNameChars[next() % kNameChars.size()]);
    // Even rounds allow wildcards and odd ones do not. A refused name is a proper outcome; only
    // accepted ones are examined.
    if (split_dos_path("SUB", name, parts, round % 2 == 0) != 0) continue;
    for (const std::string& p : parts) {
      EXPECT_TRUE(valid_83(p, true)) << name;
      // Steps upwards must already be resolved against the current directory SUB, so none may be
      // left in the parts.
      EXPECT_NE(p, "..");
    }
  }
}

}  // namespace
}  // namespace pc::dos
