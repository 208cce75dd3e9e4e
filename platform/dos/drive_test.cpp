// Host access beneath drive C:: a link swapped in between the lookup of a name and its use
// reaches nothing outside the drive, links laid beforehand that lead out fail, and links
// that stay inside keep working.
#include "platform/dos/drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/dos/dos_state.h"
#include "platform/host/testing.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Each test gets its own temporary tree, with the drive in "c" and a sibling "outside", and a
// machine booted on that drive. Both sides hold a FILE.TXT with different bytes, so the contents
// read show which one was reached.
class DriveTest : public ::testing::Test {
 public:  // the cases of a table reach the drive through the fixture
  void SetUp() override { make(); }
  void TearDown() override {
    // The machine goes before the tree it was booted on; the error_code form of remove_all reports
    // a failure there instead of throwing it out of the teardown.
    machine_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A fresh drive C: beside a folder outside it.
  void make() {
    // SetUp has already built a tree, and the table test calls make() again for each case, so the
    // previous machine and tree are dropped first.
    machine_.reset();
    if (!root_.empty()) fs::remove_all(root_);
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/vpc-drive-XXXXXX";
    root_ = mkdtemp(pattern);
    drive_ = root_ + "/c";
    outside_ = root_ + "/outside";
    fs::create_directories(drive_ + "/SUB");
    fs::create_directories(outside_);
    write_file(drive_ + "/FILE.TXT", "inside");
    write_file(drive_ + "/SUB/FILE.TXT", "sub inside");
    write_file(outside_ + "/secret.txt", "secret");
    write_file(outside_ + "/FILE.TXT", "outside");
    Profile p;
    p.window = false;
    std::strncpy(p.drive_c, drive_.c_str(), sizeof p.drive_c - 1);
    machine_ = Machine::boot(p);
  }

  // Every file outside the drive with its bytes.
  std::map<std::string, std::string> outside_files() const {
    // Keyed by full path, so comparing two maps shows a file that was added or removed as well as
    // one whose bytes changed.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(outside_)) files[e.path().string()] = read_file(e.path().string());
    return files;
  }

  uint16_t find(const std::vector<std::string>& parts, bool may_be_new, DriveEntry& entry) {
    return find_entry(*machine_, parts, may_be_new, entry);
  }

  // The text returned for a failed open matches no expected contents, so such a failure shows up
  // as a mismatch. One read of up to 64 bytes is enough for the short files used here.
  std::string read_entry(const DriveEntry& entry) {
    int fd = open_entry(entry, O_RDONLY);
    if (fd < 0) return "(cannot open)";
    std::string bytes(64, 0);
    ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
  }

  std::unique_ptr<Machine> machine_;
  std::string root_, drive_, outside_;
};

// Each case looks its names up, changes the host tree, then uses the entries already found.
// Whether the use succeeds or fails, the outside folder must be the same afterwards.
TEST_F(DriveTest, ALinkSwappedInAfterTheLookupReachesNothingOutside) {
  struct Case {
    const char* what;
    std::vector<std::string> name, new_name;  // looked up first (new_name: for a rename)
    std::function<void(DriveTest&)> swap;     // then the host changes
    std::function<bool(DriveTest&, const DriveEntry&, const DriveEntry&)> use;
    bool succeeds;
    const char* inside_file;  // a file of the drive that the use leaves (or makes) ...
    const char* bytes;        // ... with these bytes
  };
  // fs::remove merely returns false when the name does not exist, so this serves both to replace
  // FILE.TXT and to lay a link on a name that was still free at lookup.
  auto link_file_out = [](const char* name, const char* target) {
    return [=](DriveTest& t) {
      fs::remove(t.drive_ + "/" + name);
      fs::create_symlink(t.outside_ + "/" + target, t.drive_ + "/" + name);
    };
  };
  // The real folder lives on as KEPT. An entry found earlier holds a descriptor of that folder,
  // not its path, so it follows the rename while the name SUB now leads outside.
  auto link_sub_out = [](DriveTest& t) {
    fs::rename(t.drive_ + "/SUB", t.drive_ + "/KEPT");
    fs::create_directory_symlink(t.outside_, t.drive_ + "/SUB");
  };
  // Writes 7 bytes at the start of the file. Without O_TRUNC the rest stays: "sub inside" becomes
  // "written" plus its last three bytes, "writtenide".
  auto opens = [](int flags) {
    return [=](DriveTest&, const DriveEntry& e, const DriveEntry&) {
      int fd = open_entry(e, flags);
      if (fd >= 0) {
        EXPECT_EQ(::write(fd, "written", 7), 7);
        ::close(fd);
      }
      return fd >= 0;
    };
  };
  auto renames = [](DriveTest&, const DriveEntry& from, const DriveEntry& to) { return rename_entry(from, to); };
  // A link laid on the last name makes the use fail, since that name is looked up again without
  // following links. A swapped parent folder does not: the use succeeds in the held directory, so
  // its result is checked under KEPT.
  const Case cases[] = {
      {"open: the file becomes a link out", {"FILE.TXT"}, {}, link_file_out("FILE.TXT", "secret.txt"), opens(O_RDWR),
       false, nullptr, nullptr},
      {"create: a link out is laid on the new name", {"NEW.TXT"}, {}, link_file_out("NEW.TXT", "secret.txt"),
       opens(O_RDWR | O_CREAT | O_TRUNC), false, nullptr, nullptr},
      {"create a new file only: a link to a missing file out", {"NEW.TXT"}, {}, link_file_out("NEW.TXT", "fresh.txt"),
       opens(O_RDWR | O_CREAT | O_EXCL), false, nullptr, nullptr},
      {"open: the folder becomes a link out", {"SUB", "FILE.TXT"}, {}, link_sub_out, opens(O_WRONLY), true,
       "KEPT/FILE.TXT", "writtenide"},
      {"create: the folder becomes a link out", {"SUB", "NEW.TXT"}, {}, link_sub_out,
       opens(O_RDWR | O_CREAT | O_EXCL), true, "KEPT/NEW.TXT", "written"},
      {"rename: the target folder becomes a link out", {"FILE.TXT"}, {"SUB", "MOVED.TXT"}, link_sub_out, renames, true,
       "KEPT/MOVED.TXT", "inside"},
      {"rename: a link out is laid on the new name", {"FILE.TXT"}, {"LAID.TXT"}, link_file_out("LAID.TXT", "secret.txt"),
       renames, false, "FILE.TXT", "inside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make();
    // Taken after make(), because the paths used as keys contain the temporary directory's name,
    // which changes with every case.
    const auto before = outside_files();
    DriveEntry entry, target;
    // With may_be_new set, one call serves the names that exist and those to be created.
    ASSERT_EQ(find(c.name, true, entry), 0);
    if (!c.new_name.empty()) {
      ASSERT_EQ(find(c.new_name, true, target), 0);
    }
    c.swap(*this);
    EXPECT_EQ(c.use(*this, entry, target), c.succeeds);
    EXPECT_EQ(outside_files(), before);
    if (c.inside_file) {
      EXPECT_EQ(read_file(drive_ + "/" + c.inside_file), c.bytes);
    }
  }
}

// Here the links exist before the lookup, so it is find_entry's own walk that must follow or
// refuse them.
TEST_F(DriveTest, LinksLeadOnlyToPlacesInsideTheDrive) {
  fs::create_symlink(outside_ + "/secret.txt", drive_ + "/OUT.TXT");
  // From the root a single ".." already leaves the drive. The link in SUB below needs two: the
  // first climbs to the root, the second is refused.
  fs::create_symlink("../outside/secret.txt", drive_ + "/UP.TXT");
  fs::create_symlink("../../outside/secret.txt", drive_ + "/SUB/UP.TXT");
  fs::create_directory_symlink(outside_, drive_ + "/OUTDIR");
  // Points at itself, so the walk keeps following it until the link limit is passed and reports
  // access denied.
  fs::create_symlink("LOOP.TXT", drive_ + "/LOOP.TXT");
  fs::create_symlink("nothing", drive_ + "/DANGLE.TXT");
  // An absolute target is accepted when it begins with the drive's host path; the walk then
  // restarts at the drive's root with what follows.
  fs::create_symlink(drive_ + "/FILE.TXT", drive_ + "/IN.TXT");
  fs::create_symlink("../FILE.TXT", drive_ + "/SUB/REL.TXT");
  fs::create_directory_symlink("SUB", drive_ + "/LINKDIR");
  // LINKDIR enters SUB, ".." climbs back to the root, and FILE.TXT is then the root's file, hence
  // "inside" rather than "sub inside".
  fs::create_symlink("LINKDIR/../FILE.TXT", drive_ + "/VIA.TXT");
  struct Case {
    std::vector<std::string> name;
    bool may_be_new;
    uint16_t error;
    const char* bytes;  // of the entry found
  };
  // A link leading out gives access denied in any position, even for a new name. A missing folder,
  // or a file used as one, gives path not found; only a missing last name gives file not found.
  const Case cases[] = {
      {{"OUT.TXT"}, false, kErrAccessDenied, nullptr},
      {{"OUT.TXT"}, true, kErrAccessDenied, nullptr},
      {{"UP.TXT"}, false, kErrAccessDenied, nullptr},
      {{"SUB", "UP.TXT"}, false, kErrAccessDenied, nullptr},
      {{"OUTDIR", "FILE.TXT"}, false, kErrAccessDenied, nullptr},
      {{"OUTDIR", "NEW.TXT"}, true, kErrAccessDenied, nullptr},
      {{"LOOP.TXT"}, false, kErrAccessDenied, nullptr},
      {{"DANGLE.TXT"}, true, kErrAccessDenied, nullptr},
      {{"IN.TXT"}, false, 0, "inside"},
      {{"SUB", "REL.TXT"}, false, 0, "inside"},
      {{"LINKDIR", "FILE.TXT"}, false, 0, "sub inside"},
      {{"VIA.TXT"}, false, 0, "inside"},
      {{"SUB", "NONE.TXT"}, false, kErrFileNotFound, nullptr},
      {{"NONE", "FILE.TXT"}, false, kErrPathNotFound, nullptr},
      {{"FILE.TXT", "X.TXT"}, true, kErrPathNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.back());
    DriveEntry entry;
    EXPECT_EQ(find(c.name, c.may_be_new, entry), c.error);
    if (c.bytes) {
      EXPECT_EQ(read_entry(entry), c.bytes);
    }
  }
  EXPECT_EQ(read_file(outside_ + "/secret.txt"), "secret");
}

}  // namespace
}  // namespace pc::dos
