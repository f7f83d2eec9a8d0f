/*
 * Runs file changes through a file system that keeps them in memory over the real directory, and
 * checks that later calls see them while the disk stays as it was. Tests put host files in place
 * through the temp dir, take a disk() snapshot, change things through fs and compare snapshots at
 * the end. The snapshot must come after the host files are set up and before the first change. The
 * last test puts the text files and the command interpreter on the same shadow, so that each sees
 * the other's work.
 */
#include "platform/shadow_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_command_interpreter.h"
#include "platform/dos_paths.h"
#include "platform/posix_text_files.h"
#include "platform/run_error.h"
#include "support/recording_console.h"
#include "support/temp_dir.h"

namespace kalder {
namespace {

using testing::TempDir;

class ShadowFileSystemTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir.str() + "/" + name; }

  // Writes text to a new descriptor of path opened with flags, and closes it.
  void writeFile(const std::string& path, int flags, const std::string& text) {
    int fd = -1;
    // A failed ASSERT leaves just this helper, not the calling test, which goes on and may report
    // further failures.
    ASSERT_EQ(fs.open(path, flags, 0666, fd), 0);
    ASSERT_EQ(writeAll(fs, fd, text), 0);
    ASSERT_EQ(fs.close(fd), 0);
  }

  // The loop stops at the end of the file and at a read error alike, so a failing read shows up as
  // a text that is too short.
  std::string readFile(const std::string& path) {
    FileDescriptor fd;
    EXPECT_EQ(openFile(fs, path, O_RDONLY, 0, fd), 0);
    std::string text;
    char block[7];  // a small block, so that reads continue where the last one ended
    size_t got = 0;
    while (fs.read(fd.get(), block, sizeof block, got) == 0 && got > 0) text.append(block, got);
    return text;
  }

  std::vector<std::string> namesIn(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(fs.readDirectory(path, names), 0);
    // Directory order is not fixed, so the names are sorted to compare with a written-out list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every file below the directory with its bytes and modification time, to see that none changed.
  std::vector<std::string> disk() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      struct stat info;
      ::lstat(entry.path().c_str(), &info);
      std::string line = entry.path().string();
      line += ' ';
      line += std::to_string(info.st_mtim.tv_sec);
      line += '.';
      // With the nanoseconds, a rewrite that leaves the same bytes within the same second can
      // still be noticed.
      line += std::to_string(info.st_mtim.tv_nsec);
      if (entry.is_regular_file()) {
        line += ' ';
        line += dir.read(entry.path().lexically_relative(dir.path()));
      }
      entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  TempDir dir;
  ShadowFileSystem fs;
};

TEST_F(ShadowFileSystemTest, WrittenFileReadsBackFromMemoryOnly) {
  dir.write("keep.txt", "host");
  const auto before = disk();

  writeFile(at("new.txt"), O_WRONLY | O_CREAT | O_TRUNC, "first line\r\nsecond\r\n");

  EXPECT_EQ(readFile(at("new.txt")), "first line\r\nsecond\r\n");
  EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"keep.txt", "new.txt"}));
  struct stat info;
  ASSERT_EQ(fs.stat(at("new.txt"), info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // 10 characters and CR LF make 12, 6 and CR LF make 8: 20 bytes in all.
  EXPECT_EQ(info.st_size, 20);
  EXPECT_EQ(info.st_dev, ShadowFileSystem::kShadowDevice);
  EXPECT_EQ(fs.contents(at("new.txt")), "first line\r\nsecond\r\n");
  // Creating the file and then filling it counts as one change.
  ASSERT_EQ(fs.changes().size(), 1u);
  EXPECT_EQ(fs.changes()[0].kind, ShadowFileSystem::Change::Kind::Create);
  EXPECT_EQ(disk(), before);
}

TEST_F(ShadowFileSystemTest, DescriptorsAndInodesStayApartFromTheHosts) {
  int first = -1;
  int second = -1;
  ASSERT_EQ(fs.open(at("a"), O_WRONLY | O_CREAT, 0666, first), 0);
  ASSERT_EQ(fs.open(at("b"), O_WRONLY | O_CREAT, 0666, second), 0);
  EXPECT_GE(first, ShadowFileSystem::kFirstDescriptor);
  EXPECT_NE(first, second);
  struct stat a;
  struct stat b;
  struct stat again;
  ASSERT_EQ(fs.fstat(first, a), 0);
  ASSERT_EQ(fs.fstat(second, b), 0);
  ASSERT_EQ(fs.stat(at("a"), again), 0);
  // Identity has to hold across calls: two new files must differ, yet fstat on a descriptor and
  // stat on its path must agree. Detection of a file that is already open relies on such
  // comparisons.
  EXPECT_FALSE(sameFile(a, b));
  EXPECT_TRUE(sameFile(a, again));
  // The host's descriptors are never written through this file system.
  size_t written = 0;
  // Descriptor 1 is open in the host process but was not handed out by fs, so the write is refused
  // with EBADF.
  EXPECT_EQ(fs.write(1, "x", 1, written), EBADF);
  fs.close(first);
  fs.close(second);
}

TEST_F(ShadowFileSystemTest, ExistingFileIsCopiedAndKeepsItsIdentity) {
  dir.write("kalder.log", "old\r\n");
  const auto before = disk();
  struct stat host;
  ASSERT_EQ(::stat(at("kalder.log").c_str(), &host), 0);

  writeFile(at("kalder.log"), O_WRONLY | O_CREAT | O_APPEND, "new\r\n");

  struct stat shadow;
  ASSERT_EQ(fs.stat(at("kalder.log"), shadow), 0);
  // The copy in memory still reports the host file's device and inode, so a comparison made before
  // the first write stays valid after it.
  EXPECT_TRUE(sameFile(host, shadow));
  // Five old bytes and five appended ones; a copy that started empty would give 5.
  EXPECT_EQ(shadow.st_size, 10);
  EXPECT_EQ(readFile(at("kalder.log")), "old\r\nnew\r\n");

  // Opened to be replaced, the same file starts empty.
  int fd = -1;
  // There is no O_TRUNC here, so the ten bytes are still present until truncate() drops them.
  // Without that step "only" would overwrite just the first four and leave the rest behind.
  ASSERT_EQ(fs.open(at("kalder.log"), O_WRONLY | O_CREAT, 0666, fd), 0);
  ASSERT_EQ(fs.truncate(fd), 0);
  ASSERT_EQ(writeAll(fs, fd, "only"), 0);
  fs.close(fd);
  EXPECT_EQ(readFile(at("kalder.log")), "only");
  EXPECT_EQ(disk(), before);
}

TEST_F(ShadowFileSystemTest, RenamesMoveFilesForEveryLaterCall) {
  dir.write("OUT/fms1.app", "newest");
  dir.write("OUT/fms2.app", "older");
  const auto before = disk();
  struct stat first;
  ASSERT_EQ(::stat(at("OUT/fms1.app").c_str(), &first), 0);

  // The older file moves up first. In the other order fms1.app would land on fms2.app and replace
  // it before it was moved.
  ASSERT_EQ(fs.rename(at("OUT/fms2.app"), at("OUT/fms3.app")), 0);
  ASSERT_EQ(fs.rename(at("OUT/fms1.app"), at("OUT/fms2.app")), 0);

  struct stat info;
  EXPECT_EQ(fs.stat(at("OUT/fms1.app"), info), ENOENT);
  EXPECT_EQ(fs.lstat(at("OUT/fms1.app"), info), ENOENT);
  ASSERT_EQ(fs.stat(at("OUT/fms2.app"), info), 0);
  // The identity travels with the file, not with the name: fms2.app now has the inode that
  // fms1.app had on the host.
  EXPECT_TRUE(sameFile(info, first));
  EXPECT_EQ(readFile(at("OUT/fms2.app")), "newest");
  EXPECT_EQ(readFile(at("OUT/fms3.app")), "older");
  EXPECT_EQ(namesIn(at("OUT")), (std::vector<std::string>{"fms2.app", "fms3.app"}));
  int fd = -1;
  EXPECT_EQ(fs.open(at("OUT/fms1.app"), O_RDONLY, 0, fd), ENOENT);
  EXPECT_EQ(fs.rename(at("OUT/fms1.app"), at("OUT/fms9.app")), ENOENT);
  EXPECT_EQ(fs.rename(at("OUT/fms2.app"), at("MISSING/fms2.app")), ENOENT);
  // Only the two renames that succeeded are recorded; the two refused ones leave no change.
  EXPECT_EQ(fs.changes().size(), 2u);
  EXPECT_EQ(disk(), before);
}

TEST_F(ShadowFileSystemTest, UnlinkedFilesLeaveTheListing) {
  dir.write("ticlist.txt", "listing");
  dir.mkdir("IN");
  const auto before = disk();
  writeFile(at("ticpglst.txt"), O_WRONLY | O_CREAT | O_TRUNC, "made here");

  // One name belongs to a host file, which can only be hidden, the other to a file that exists in
  // memory alone. Both must vanish from the listing in the same way.
  ASSERT_EQ(fs.unlink(at("ticlist.txt")), 0);
  ASSERT_EQ(fs.unlink(at("ticpglst.txt")), 0);

  EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"IN"}));
  struct stat info;
  EXPECT_EQ(fs.stat(at("ticlist.txt"), info), ENOENT);
  EXPECT_EQ(fs.unlink(at("ticlist.txt")), ENOENT);
  EXPECT_EQ(fs.unlink(at("IN")), EISDIR);
  // A new file may take the name again.
  writeFile(at("ticlist.txt"), O_WRONLY | O_CREAT | O_TRUNC, "again");
  EXPECT_EQ(readFile(at("ticlist.txt")), "again");
  EXPECT_EQ(disk(), before);
}

// A change the host would refuse is refused here too, with the host's errno.
TEST_F(ShadowFileSystemTest, RefusesWhatTheHostWouldRefuse) {
  dir.write("RO/fms1.app", "kept");
  int fd = -1;
  EXPECT_EQ(fs.open(at("NOWHERE/new"), O_WRONLY | O_CREAT, 0666, fd), ENOENT);
  EXPECT_EQ(fs.open(at("RO/fms1.app/x"), O_WRONLY | O_CREAT, 0666, fd), ENOTDIR);
  EXPECT_EQ(fs.open(at("RO"), O_WRONLY, 0666, fd), EISDIR);
  EXPECT_EQ(fs.open(at("RO/missing"), O_WRONLY, 0666, fd), ENOENT);
  EXPECT_EQ(fs.rename(at("RO"), at("RW")), EPERM);
  // A C string ends at the byte 0, so a host call given this path would act on RO/new. The whole
  // name is refused instead.
  const std::string withZero = at("RO/new") + std::string(1, '\0') + "x";
  EXPECT_EQ(fs.open(withZero, O_WRONLY | O_CREAT, 0666, fd), ENOENT);
  EXPECT_EQ(fs.rename(at("RO/fms1.app"), withZero), ENOENT);
  // Root may change any directory; everyone else is held to its permissions.
  if (::geteuid() != 0) {
    // Read and execute without write: names in RO can still be looked up, but none may be added,
    // renamed or removed.
    std::filesystem::permissions(
        dir.path() / "RO", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(fs.open(at("RO/new"), O_WRONLY | O_CREAT, 0666, fd), EACCES);
    EXPECT_EQ(fs.rename(at("RO/fms1.app"), at("RO/fms2.app")), EACCES);
    EXPECT_EQ(fs.unlink(at("RO/fms1.app")), EACCES);
  }
  EXPECT_TRUE(fs.changes().empty());
}

// The program's own text files and command interpreter work on it unchanged: a listing into a
// work file, a rename, a copy and a deletion, with the disk left as it was.
TEST_F(ShadowFileSystemTest, CarriesTheProgramsCommandsAndTextFiles) {
  dir.write("IN/ARCMAN.ZIP", std::string(912, 'z'));
  dir.write("OUT/fms1.app", "previous\r\n");
  const auto before = disk();
  // fs enters through the paths object, and both the text files and the interpreter are built on
  // that object. This is how they come to share one shadow.
  DosPaths paths(dir.str(), dir.str(), fs);
  PosixTextFiles files(paths);
  testing::RecordingConsole console;
  DosCommandInterpreter commands(paths, console);

  EXPECT_TRUE(commands.run("dir .\\IN\\*.* > ticpglst.txt"));
  EXPECT_TRUE(commands.run("if exist .\\OUT\\fms1.app rename .\\OUT\\fms1.app fms2.app"));
  // This file lies in the current directory, apart from the one in OUT that was just renamed.
  auto entries = files.open(".\\FMS1.APP", OpenMode::Output);
  entries->writeLine("ARCMAN.ZIP        912");
  // The file open for writing is the same file to a second open: error 55.
  try {
    files.open(".\\fms1.app", OpenMode::Input);
    ADD_FAILURE() << "opened twice";
  } catch (const RunError& e) {
    EXPECT_EQ(e.number(), dos_error::kFileAlreadyOpen);
  }
  entries->close();
  EXPECT_TRUE(commands.run("copy .\\FMS1.APP .\\OUT"));
  EXPECT_TRUE(commands.run("del .\\ticpglst.txt"));

  EXPECT_FALSE(files.isRegularFile(".\\ticpglst.txt"));
  EXPECT_FALSE(files.isRegularFile(".\\OUT\\fms1.app.copy"));
  auto delivered = files.open(".\\OUT\\FMS1.APP", OpenMode::Input);
  EXPECT_EQ(delivered->readLine(), "ARCMAN.ZIP        912");
  auto moved = files.open(".\\OUT\\FMS2.APP", OpenMode::Input);
  EXPECT_EQ(moved->readLine(), "previous");
  // The copy takes the upper-case name of its source, as the rename has left no fms1.app in OUT to
  // replace. Sorting by byte puts F before f.
  EXPECT_EQ(namesIn(at("OUT")), (std::vector<std::string>{"FMS1.APP", "fms2.app"}));
  EXPECT_EQ(disk(), before);
}

}  // namespace
}  // namespace kalder
