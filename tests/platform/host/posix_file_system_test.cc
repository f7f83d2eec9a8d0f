/*
 * Checks what is particular to the POSIX file system: how errno values become error kinds, what
 * its calls leave on the disk, and how it treats locks, FIFOs, standard streams, users and the
 * current directory. Tests act through Directory objects opened from files_ and often look at the
 * result through dir_, which goes to the disk by another way. The last two wrap files_ in the
 * fault-making and counting file systems and check those wrappers on real files.
 */
#include "platform/host/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/file_system_contract.h"
#include "platform/host/posix_start_up.h"
#include "platform/host/shadow_file_system.h"
#include "support/counting_file_system.h"
#include "support/faulty_file_system.h"
#include "support/scratch_directory.h"

namespace kalder::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives a test its own PosixFileSystem and scratch directory. The file system to open from is a
// parameter of directory(), so a test can put a wrapper or a second instance over the same disk.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  // A failed open is recorded but doesn't end the test, so callers assert the pointer before they
  // use it.
  std::unique_ptr<Directory> directory(FileSystem& files, const std::string& relative = "") {
    std::unique_ptr<Directory> opened;
    EXPECT_TRUE(succeeded(files.openDirectory(hostPath(relative), opened))) << relative;
    return opened;
  }
  // An empty name stands for the scratch directory itself and adds no slash; "B" gives the scratch
  // path followed by "/B".
  std::string hostPath(const std::string& relative) const {
    return relative.empty() ? dir_.str() : dir_.str() + "/" + relative;
  }
  // Returns the first error met. CreateNew makes it refuse a name that is taken, and a failed
  // write leaves the file on the disk with whatever was written before.
  static FileError put(Directory& directory, std::string_view name, std::string_view text) {
    std::unique_ptr<File> file;
    if (FileError error = directory.open(name, FileAccess::CreateNew, file)) return error;
    if (FileError error = writeAll(*file, text)) return error;
    return file->close();
  }

  PosixFileSystem files_;
  ScratchDirectory dir_;
};

// The kind is what callers branch on, while the original code is kept beside it for reporting.
// Several codes share a kind: ENOTEMPTY counts as Exists, and ERANGE and ECONNRESET, which have no
// kind of their own, come out as DeviceError.
TEST(ErrorFromErrno, GivesEachErrnoItsKind) {
  struct Case {
    int code;
    ErrorKind kind;
  };
  // On Linux EAGAIN equals EWOULDBLOCK and ENOTSUP equals EOPNOTSUPP. A table can hold both rows,
  // where a switch with both as cases would not compile.
  const Case cases[] = {
      {0, ErrorKind::None},
      {ENOENT, ErrorKind::NotFound},
      {ENOTDIR, ErrorKind::NotDirectory},
      {EISDIR, ErrorKind::IsDirectory},
      {EEXIST, ErrorKind::Exists},
      {ENOTEMPTY, ErrorKind::Exists},
      {EACCES, ErrorKind::AccessDenied},
      {EPERM, ErrorKind::AccessDenied},
      {EROFS, ErrorKind::AccessDenied},
      {EBUSY, ErrorKind::Busy},
      {ETXTBSY, ErrorKind::Busy},
      {ENOSPC, ErrorKind::NoRoom},
      {EDQUOT, ErrorKind::NoRoom},
      {EFBIG, ErrorKind::TooLarge},
      {EMFILE, ErrorKind::TooManyFiles},
      {ENFILE, ErrorKind::TooManyFiles},
      {ENAMETOOLONG, ErrorKind::NameTooLong},
      {ELOOP, ErrorKind::Loop},
      {ENXIO, ErrorKind::NoDevice},
      {ENODEV, ErrorKind::NoDevice},
      {ENOMEM, ErrorKind::OutOfMemory},
      {EXDEV, ErrorKind::CrossDevice},
      {EAGAIN, ErrorKind::WouldBlock},
      {EWOULDBLOCK, ErrorKind::WouldBlock},
      {EINVAL, ErrorKind::Unsupported},
      {ENOTSUP, ErrorKind::Unsupported},
      {EOPNOTSUPP, ErrorKind::Unsupported},
      {ENOSYS, ErrorKind::Unsupported},
      {ENOLCK, ErrorKind::Unsupported},
      {EBADF, ErrorKind::BadHandle},
      {EIO, ErrorKind::DeviceError},
      {ERANGE, ErrorKind::DeviceError},
      {ECONNRESET, ErrorKind::DeviceError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FileError error = errorFromErrno(c.code);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.code(), c.code);
  }
}

// The results are read through dir_ and not through the Directory that made them, so a change that
// was merely remembered would not pass.
TEST_F(PosixFileSystemTest, EveryChangeReachesTheDisk) {
  dir_.mkdir("B");
  auto root = directory(files_);
  auto b = directory(files_, "B");
  ASSERT_TRUE(root && b);
  ASSERT_TRUE(succeeded(put(*root, "a", "one")));
  EXPECT_EQ(dir_.read("a"), "one");
  ASSERT_TRUE(succeeded(root->rename("a", *b, "moved", Replace::Never)));
  EXPECT_FALSE(dir_.exists("a"));
  EXPECT_EQ(dir_.read("B/moved"), "one");
  ASSERT_TRUE(succeeded(put(*root, "a", "two")));
  // "moved" is taken since the first rename, so this one has to replace it: the text goes from
  // "one" to "two".
  ASSERT_TRUE(succeeded(root->rename("a", *b, "moved", Replace::Allowed)));
  EXPECT_EQ(dir_.read("B/moved"), "two");
  ASSERT_TRUE(succeeded(b->unlink("moved")));
  EXPECT_FALSE(dir_.exists("B/moved"));
  EXPECT_TRUE(succeeded(b->sync()));
}

// The reading of a directory tells each entry's type as the file system gives it, a link as a
// link whatever it leads to; a file system that gives no type leaves it open, never a wrong one.
TEST_F(PosixFileSystemTest, TheListingTellsTheTypesItKnows) {
  dir_.write("file", "x");
  dir_.mkdir("sub");
  fs::create_symlink("file", dir_.path() / "to-file");
  fs::create_symlink("sub", dir_.path() / "to-sub");
  fs::create_symlink("gone", dir_.path() / "dangling");
  // A FIFO is neither a regular file, a directory nor a link, so it stands for what is listed as
  // Other.
  ASSERT_EQ(mkfifo((dir_.path() / "pipe").c_str(), 0600), 0);
  const std::map<std::string, FileType> expected = {
      {"file", FileType::Regular}, {"sub", FileType::Directory}, {"to-file", FileType::Link},
      {"to-sub", FileType::Link},  {"dangling", FileType::Link}, {"pipe", FileType::Other},
  };
  auto root = directory(files_);
  ASSERT_TRUE(root);
  std::vector<std::string> names;
  std::vector<std::optional<FileType>> types;
  ASSERT_TRUE(succeeded(root->list(names, types)));
  ASSERT_EQ(names.size(), expected.size());
  // types[i] belongs to names[i], so the two lists must be equally long before the loop may index
  // both.
  ASSERT_EQ(types.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Asserted before at(), which throws for a name that is not in the map.
    ASSERT_EQ(expected.count(names[i]), 1u);
    // An empty type means that the file system gave none, which is allowed; a type that is given
    // has to be right.
    if (types[i]) {
      EXPECT_EQ(*types[i], expected.at(names[i]));
    }
  }
  // The plain listing holds the same names.
  std::vector<std::string> plain;
  ASSERT_TRUE(succeeded(listNames(*root, plain)));
  // Vectors are compared in order, so both ways of listing must also agree on the order of the
  // names.
  EXPECT_EQ(plain, names);
}

TEST_F(PosixFileSystemTest, ReplaceNeverLeavesBothFilesOnTheDisk) {
  dir_.write("from", "new");
  dir_.write("to", "old");
  auto root = directory(files_);
  ASSERT_TRUE(root);
  FileError error = root->rename("from", *root, "to", Replace::Never);
  EXPECT_EQ(error.kind(), ErrorKind::Exists);
  // The code matters as well as the kind: the refusal carries EEXIST, just as if a system call had
  // reported it.
  EXPECT_EQ(error.code(), EEXIST);
  EXPECT_EQ(dir_.read("from"), "new");
  EXPECT_EQ(dir_.read("to"), "old");
}

// A Directory of another file system is no target the system can rename into.
TEST_F(PosixFileSystemTest, RenamesOnlyIntoItsOwnDirectories) {
  dir_.write("from", "x");
  ShadowFileSystem other(files_);
  auto root = directory(files_);
  // This Directory stands for the very same place on the disk, so the refusal rests on the kind of
  // object and not on where it leads.
  auto foreign = directory(other);
  ASSERT_TRUE(root && foreign);
  FileError error = root->rename("from", *foreign, "to", Replace::Allowed);
  EXPECT_EQ(error.kind(), ErrorKind::Unsupported);
  // EINVAL is the code that errorFromErrno turns into Unsupported, so code and kind agree here
  // too.
  EXPECT_EQ(error.code(), EINVAL);
  EXPECT_TRUE(dir_.exists("from"));
  EXPECT_FALSE(dir_.exists("to"));
}

// A name with a slash is refused even where the system could follow it: "sub/file" exists, and
// opening it by that path would work. Call 5 renames from "moved", which doesn't exist, and still
// gets Unsupported, so the names are judged before the source is looked for.
TEST_F(PosixFileSystemTest, NamesAreSingleComponents) {
  dir_.write("sub/file", "x");
  auto root = directory(files_);
  ASSERT_TRUE(root);
  std::unique_ptr<File> file;
  std::unique_ptr<Directory> opened;
  std::unique_ptr<HeldLock> held;
  FileInfo info;
  const std::function<FileError()> calls[] = {
      [&] { return root->stat("sub/file", Follow::Links, info); },
      [&] { return root->open("sub/file", FileAccess::Read, file); },
      [&] { return root->open("sub/new", FileAccess::CreateNew, file); },
      [&] { return root->openDirectory("sub/.", opened); },
      [&] { return root->rename("sub/file", *root, "moved", Replace::Allowed); },
      [&] { return root->rename("moved", *root, "sub/file", Replace::Never); },
      [&] { return root->unlink("sub/file"); },
      [&] { return root->mayWrite("sub/file"); },
      [&] { return root->lock("sub/run.lock", LockMode::Wait, held); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i]().kind(), ErrorKind::Unsupported);
  }
  EXPECT_EQ(dir_.read("sub/file"), "x");
  EXPECT_FALSE(dir_.exists("sub/new"));
  EXPECT_FALSE(dir_.exists("sub/run.lock"));
}

TEST_F(PosixFileSystemTest, ReadOnlyNamesMayNotChange) {
  // Permission bits don't hold root back, so the expected refusals would not come.
  if (geteuid() == 0) GTEST_SKIP() << "root may change everything";
  dir_.write("ro/file", "x");
  fs::permissions(dir_.path() / "ro" / "file", fs::perms::owner_read);
  // Read and search rights stay, so the directory can still be opened and "file" reached in it;
  // taking away the write right is what makes mayChange() fail.
  fs::permissions(dir_.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  auto ro = directory(files_, "ro");
  ASSERT_TRUE(ro);
  EXPECT_EQ(ro->mayChange().kind(), ErrorKind::AccessDenied);
  EXPECT_EQ(ro->mayWrite("file").kind(), ErrorKind::AccessDenied);
  // The entries of a directory can't be removed without the write right, so it is given back for
  // the clean-up.
  fs::permissions(dir_.path() / "ro", fs::perms::owner_all);
}

// flock() belongs to the open file, so two file systems of one process exclude each other as two
// processes do.
TEST_F(PosixFileSystemTest, ALockExcludesAnotherFileSystem) {
  PosixFileSystem other;
  auto mine = directory(files_);
  auto theirs = directory(other);
  ASSERT_TRUE(mine && theirs);
  std::unique_ptr<HeldLock> held;
  std::unique_ptr<HeldLock> refused;
  ASSERT_TRUE(succeeded(mine->lock("run.lock", LockMode::NoWait, held)));
  EXPECT_EQ(theirs->lock("run.lock", LockMode::NoWait, refused).kind(), ErrorKind::WouldBlock);
  mine.reset();  // the lock outlives its directory
  EXPECT_EQ(theirs->lock("run.lock", LockMode::Probe, refused).kind(), ErrorKind::WouldBlock);
  held.reset();
  // With the first lock released, the second file system gets it. The lock file stays on the disk
  // throughout, as the last check shows.
  EXPECT_TRUE(succeeded(theirs->lock("run.lock", LockMode::NoWait, refused)));
  EXPECT_TRUE(fs::is_regular_file(dir_.path() / "run.lock"));
}

// A FIFO opened in the usual way blocks until the other end is opened, which would hang this
// single thread. Here a writer without a reader fails with NoDevice and a reader opens at once, so
// the reader has to come first.
TEST_F(PosixFileSystemTest, AFifoOpensWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_.str() + "/fifo").c_str(), 0600), 0);
  auto root = directory(files_);
  ASSERT_TRUE(root);
  std::unique_ptr<File> writer;
  EXPECT_EQ(root->open("fifo", FileAccess::Append, writer).kind(), ErrorKind::NoDevice);
  std::unique_ptr<File> reader;
  ASSERT_TRUE(succeeded(root->open("fifo", FileAccess::Read, reader)));
  ASSERT_TRUE(succeeded(root->open("fifo", FileAccess::Append, writer)));
  EXPECT_TRUE(succeeded(writeAll(*writer, "through")));
  EXPECT_TRUE(succeeded(writer->close()));
  char buffer[16];
  size_t got = 0;
  ASSERT_TRUE(succeeded(reader->read(buffer, sizeof buffer, got)));
  EXPECT_EQ(std::string(buffer, got), "through");
  // With the last writer closed and the 7 bytes read, the next read succeeds with a count of 0,
  // which is the end of the data.
  EXPECT_TRUE(succeeded(reader->read(buffer, sizeof buffer, got)));
  EXPECT_EQ(got, 0u);
}

// Closing the stream ends this File object, which then refuses writes, but leaves the process's
// descriptor alone.
TEST_F(PosixFileSystemTest, AStandardStreamStaysOpen) {
  auto stream = files_.standardStream(StandardStream::Error);
  EXPECT_TRUE(succeeded(stream->close()));
  size_t written = 0;
  EXPECT_EQ(stream->write("x", 1, written).kind(), ErrorKind::BadHandle);
  stream.reset();
  // Checked after the reset so that the destructor is covered too. fcntl gives -1 for a descriptor
  // that is closed.
  EXPECT_NE(fcntl(2, F_GETFD), -1);
}

// User 0 is root everywhere; a directory of the process's own user is no other's.
TEST_F(PosixFileSystemTest, NamesTheUserAndTheUsersLogin) {
  struct Case {
    uint32_t user;
    std::string name;
  };
  // A user number without an account gives an empty name and no error.
  const Case cases[] = {{0, "root"}, {4000000000u, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(userName(c.user), c.name);
  }
  EXPECT_EQ(otherOwnerAs(static_cast<uint32_t>(geteuid()), dir_.str()), "");
  // For root the directory would be user 0's own, and the answer would be empty. For others the
  // call asks as user 0 and gets the name of the real owner.
  if (geteuid() != 0) {
    EXPECT_EQ(otherOwnerAs(0, dir_.str()), userName(geteuid()));
  }
}

// The path is longer than the first buffer the current directory is read into.
TEST_F(PosixFileSystemTest, TheCurrentDirectoryIsTheOneChangedTo) {
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end, before the scratch directory goes away and leaves later tests in a removed place.
  std::string saved;
  ASSERT_TRUE(succeeded(files_.currentDirectory(saved)));
  std::string deep = dir_.str();
  // Four components of 100 letters with their slashes add 404 bytes to the scratch path.
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);

  EXPECT_TRUE(succeeded(files_.changeDirectory(deep)));
  std::string now;
  EXPECT_TRUE(succeeded(files_.currentDirectory(now)));
  // The system reports the path with links resolved, so the expected path is resolved as well, in
  // case the scratch directory itself lies behind a link.
  EXPECT_EQ(now, fs::canonical(deep).string());
  EXPECT_EQ(files_.changeDirectory(dir_.str() + "/missing").kind(), ErrorKind::NotFound);
  ASSERT_TRUE(succeeded(files_.changeDirectory(saved)));
}

TEST_F(PosixFileSystemTest, FaultyFileSystemFailsTheChosenCall) {
  FaultyFileSystem faults(files_);
  auto root = directory(faults);
  ASSERT_TRUE(root);
  faults.fail(FaultyFileSystem::Call::Write, ErrorKind::NoRoom, "out.txt", 1);
  // With at most 2 bytes a write, "abcdef" needs several calls. The first puts "ab" on the disk
  // and the next one fails with NoRoom, which leaves a partly written file.
  faults.writeLimit = 2;
  FileError error = put(*root, "out.txt", "abcdef");
  EXPECT_EQ(error.kind(), ErrorKind::NoRoom);
  EXPECT_EQ(error.code(), ENOSPC);
  EXPECT_EQ(faults.failures, 1);
  EXPECT_EQ(dir_.read("out.txt"), "ab");

  // Clears the fault so that the calls below go through.
  faults.fail(FaultyFileSystem::Call::None, ErrorKind::None, "");
  std::unique_ptr<File> file;
  ASSERT_TRUE(succeeded(root->open("out.txt", FileAccess::Append, file)));
  EXPECT_TRUE(succeeded(file->sync()));
  EXPECT_TRUE(succeeded(root->rename("out.txt", *root, "done.txt", Replace::Never)));
  EXPECT_TRUE(succeeded(root->sync()));
  const std::string out = dir_.str();
  // The trace keeps syncs and renames in the order they were made, with full host paths. Creating,
  // opening and writing the file left no lines in it, so a test can compare the order of the steps
  // that make a file durable.
  EXPECT_EQ(faults.trace,
            (Lines{"sync " + out + "/out.txt", "rename " + out + "/out.txt " + out + "/done.txt",
                   "sync " + out}));
  EXPECT_EQ(dir_.read("done.txt"), "ab");
}

// The calls use short names in a nested Directory, yet the counts are asked for by full path. For
// this the wrapper has to pass its counting on to directories opened through it.
TEST_F(PosixFileSystemTest, CountingFileSystemCountsByHostPath) {
  dir_.write("IN/a", "x");
  CountingFileSystem counting(files_);
  auto root = directory(counting);
  ASSERT_TRUE(root);
  std::unique_ptr<Directory> in;
  ASSERT_TRUE(succeeded(root->openDirectory("IN", in)));
  std::vector<std::string> names;
  FileInfo info;
  std::unique_ptr<File> file;
  EXPECT_TRUE(succeeded(listNames(*in, names)));
  EXPECT_TRUE(succeeded(listNames(*in, names)));
  EXPECT_TRUE(succeeded(in->stat("a", Follow::Links, info)));
  EXPECT_TRUE(succeeded(in->open("a", FileAccess::Read, file)));
  const std::string inPath = dir_.str() + "/IN";
  EXPECT_EQ(counting.listsOf(inPath), 2);
  EXPECT_EQ(counting.statsOf(inPath + "/a"), 1);
  EXPECT_EQ(counting.opensOf(inPath + "/a"), 1);
  // Opening "IN" through the root is not a listing of the root, so its count stays at 0.
  EXPECT_EQ(counting.listsOf(dir_.str()), 0);
}

}  // namespace
}  // namespace kalder::testing
