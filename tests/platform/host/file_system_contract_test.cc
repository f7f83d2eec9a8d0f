/*
 * Checks how a file system behaves through its FileSystem, Directory, File and HeldLock objects,
 * run here on the host's own. A test lays out its files on the disk through dir_, opens the
 * scratch directory with directory(), and then acts and looks through the Directory it got.
 * Failures are compared by ErrorKind rather than by system code, so one expectation serves on
 * different platforms. Cases that need symbolic links run only where kPlantsLinks holds, and the
 * expected listings are widened to match.
 */
#include "platform/host/file_system_contract.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/host_file_system.h"

namespace kalder::testing {
namespace {

using Lines = std::vector<std::string>;

// Append makes a missing file, as b.txt shows, and otherwise writes after what is there. The size
// of 6 is the three bytes of "one" plus the three of "two".
TEST_P(FileSystemContract, CreatesReadsBackAndAppends) {
  auto root = directory();
  ASSERT_TRUE(root);
  EXPECT_TRUE(succeeded(put(*root, "a.txt", FileAccess::CreateNew, "one")));
  EXPECT_EQ(contents(*root, "a.txt"), "one");
  EXPECT_TRUE(succeeded(put(*root, "a.txt", FileAccess::Append, "two")));
  EXPECT_TRUE(succeeded(put(*root, "b.txt", FileAccess::Append, "new")));
  EXPECT_EQ(contents(*root, "a.txt"), "onetwo");
  EXPECT_EQ(contents(*root, "b.txt"), "new");

  FileInfo info;
  ASSERT_TRUE(succeeded(root->stat("a.txt", Follow::NoLinks, info)));
  EXPECT_TRUE(info.isRegular());
  EXPECT_EQ(info.size, 6u);
}

// CreateNew asks whether the name itself is taken, not what it leads to. A directory therefore
// gives Exists and not IsDirectory, and a dangling link counts as taken although nothing is behind
// it.
TEST_P(FileSystemContract, CreateNewRefusesAnythingUnderTheName) {
  dir_.write("file", "old");
  dir_.write("target", "kept");
  dir_.mkdir("dir");
  Lines taken = {"file", "dir"};
  // Vectors compare position by position, so the expected names stand in sorted order here and in
  // the other listings.
  Lines listed = {"dir", "file", "target"};
  if (kPlantsLinks) {
    plantLink("target", "link");
    plantLink("nowhere", "dangling");
    taken = {"file", "dir", "link", "dangling"};
    listed = {"dangling", "dir", "file", "link", "target"};
  }
  auto root = directory();
  ASSERT_TRUE(root);
  for (const std::string& name : taken) {
    SCOPED_TRACE(name);
    std::unique_ptr<File> file;
    EXPECT_EQ(root->open(name, FileAccess::CreateNew, file).kind(), ErrorKind::Exists);
    // A refused open hands out no File, so a caller can't go on with a handle after an error.
    EXPECT_FALSE(file);
  }
  EXPECT_EQ(contents(*root, "file"), "old");
  EXPECT_EQ(contents(*root, "target"), "kept");
  // Had the open followed the dangling link, it would have created "nowhere" and reported success.
  EXPECT_EQ(statKind(*root, "nowhere", Follow::NoLinks), ErrorKind::NotFound);
  EXPECT_EQ(namesIn(*root), listed);
}

// Plain opens do follow links, unlike CreateNew. A dangling link then gives the same NotFound as a
// name that is missing altogether.
TEST_P(FileSystemContract, OpensFilesAndFollowsLinksToThem) {
  dir_.write("target", "kept");
  dir_.mkdir("dir");
  if (kPlantsLinks) {
    plantLink("target", "link");
    plantLink("nowhere", "dangling");
  }
  auto root = directory();
  ASSERT_TRUE(root);
  struct Case {
    const char* name;
    ErrorKind kind;
    bool link;  // a case of a link
  };
  const Case cases[] = {
      {"missing", ErrorKind::NotFound, false},
      {"dangling", ErrorKind::NotFound, true},
      {"dir", ErrorKind::IsDirectory, false},
      {"link", ErrorKind::None, true},
  };
  for (const Case& c : cases) {
    // Without planted links the name would be missing, and the row's expected kind would be wrong.
    if (c.link && !kPlantsLinks) continue;
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file;
    EXPECT_EQ(root->open(c.name, FileAccess::Read, file).kind(), c.kind);
    EXPECT_EQ(file != nullptr, c.kind == ErrorKind::None);
  }
  if (kPlantsLinks) {
    EXPECT_EQ(contents(*root, "link"), "kept");
    // The append has to land in the file behind the link: "kept" becomes "kept+". Had the link
    // been replaced by a new file, "target" would still read "kept".
    EXPECT_TRUE(succeeded(put(*root, "link", FileAccess::Append, "+")));
    EXPECT_EQ(contents(*root, "target"), "kept+");
  }
  std::unique_ptr<File> file;
  // A directory is refused for writing with the same kind as for reading, not with AccessDenied.
  EXPECT_EQ(root->open("dir", FileAccess::Append, file).kind(), ErrorKind::IsDirectory);
}

// A file opened as one the caller found regular reads as any other; a directory put under the
// name is refused at the open or at the first read, and a missing name is not found.
TEST_P(FileSystemContract, OpensAFileTheCallerFoundRegular) {
  dir_.write("file", "listed bytes");
  dir_.mkdir("dir");
  auto root = directory();
  ASSERT_TRUE(root);
  std::unique_ptr<File> file;
  ASSERT_TRUE(succeeded(root->open("file", FileAccess::ReadRegular, file)));
  char buffer[64];
  size_t got = 0;
  ASSERT_TRUE(succeeded(file->read(buffer, sizeof buffer, got)));
  // The string is built from got because read() fills the buffer with bytes and no terminator is
  // promised.
  EXPECT_EQ(std::string(buffer, got), "listed bytes");
  FileInfo identity;
  FileInfo looked;
  // The identity comes from the open file and the other record from the name, so their match shows
  // that both lead to one file.
  ASSERT_TRUE(succeeded(file->identity(identity)));
  ASSERT_TRUE(succeeded(root->stat("file", Follow::Links, looked)));
  EXPECT_TRUE(identity.sameFileAs(looked));

  FileError error = root->open("dir", FileAccess::ReadRegular, file);
  // A FileError is true when it holds a failure, so the read runs only after an open that
  // succeeded. This lets a system report the directory at either point, and keeps file from being
  // used after a refused open.
  if (!error) error = file->read(buffer, sizeof buffer, got);
  EXPECT_EQ(error.kind(), ErrorKind::IsDirectory);
  EXPECT_EQ(root->open("missing", FileAccess::ReadRegular, file).kind(), ErrorKind::NotFound);
}

TEST_P(FileSystemContract, StatSeesThroughLinksOnlyWhenFollowing) {
  dir_.write("file", "abc");
  dir_.mkdir("dir");
  if (kPlantsLinks) {
    plantLink("file", "link");
    plantLink("dir", "dirlink");
    plantLink("nowhere", "dangling");
  }
  auto root = directory();
  ASSERT_TRUE(root);
  FileInfo file;
  // Kept for the end of the test, where the record reached through the link is compared with it.
  ASSERT_TRUE(succeeded(root->stat("file", Follow::NoLinks, file)));
  struct Case {
    const char* name;
    Follow follow;
    ErrorKind kind;
    FileType type;
    bool link;  // a case of a link
  };
  // The type in a NotFound row is a filler that is not compared. "dangling" stands here twice with
  // different results: following it finds nothing, while not following finds the link itself.
  const Case cases[] = {
      {"file", Follow::Links, ErrorKind::None, FileType::Regular, false},
      {"link", Follow::Links, ErrorKind::None, FileType::Regular, true},
      {"link", Follow::NoLinks, ErrorKind::None, FileType::Link, true},
      {"dirlink", Follow::Links, ErrorKind::None, FileType::Directory, true},
      {"dirlink", Follow::NoLinks, ErrorKind::None, FileType::Link, true},
      {"dangling", Follow::Links, ErrorKind::NotFound, FileType::Other, true},
      {"dangling", Follow::NoLinks, ErrorKind::None, FileType::Link, true},
      {"missing", Follow::NoLinks, ErrorKind::NotFound, FileType::Other, false},
      {".", Follow::NoLinks, ErrorKind::None, FileType::Directory, false},
  };
  for (const Case& c : cases) {
    if (c.link && !kPlantsLinks) continue;
    SCOPED_TRACE(std::string(c.name) + (c.follow == Follow::Links ? ", links" : ", no links"));
    FileInfo info;
    EXPECT_EQ(root->stat(c.name, c.follow, info).kind(), c.kind);
    // After a failed stat the record carries no answer, so its type is checked on success alone.
    if (c.kind == ErrorKind::None) {
      EXPECT_EQ(info.type, c.type);
    }
  }
  if (!kPlantsLinks) return;
  FileInfo followed;
  ASSERT_TRUE(succeeded(root->stat("link", Follow::Links, followed)));
  // Following the link must give the target's own identity and its size, the 3 bytes of "abc", and
  // not those of the link.
  EXPECT_TRUE(followed.sameFileAs(file));
  EXPECT_EQ(followed.size, 3u);
}

// One Directory stays open through all the steps, so a listing remembered from the opening would
// fail at the second step.
TEST_P(FileSystemContract, ListsTheDirectoryAsItIsNow) {
  dir_.write("old.txt", "x");
  dir_.mkdir("sub");
  auto root = directory();
  ASSERT_TRUE(root);
  // The steps build on one another: change acts on what the step before left, and names is the
  // whole listing afterwards. Reordering them breaks the expectations.
  struct Step {
    const char* what;
    std::function<FileError(Directory&)> change;
    Lines names;
  };
  const Step steps[] = {
      {"as found", [](Directory&) { return FileError(); }, {"old.txt", "sub"}},
      {"create",
       [](Directory& d) { return put(d, "new.txt", FileAccess::CreateNew, "n"); },
       {"new.txt", "old.txt", "sub"}},
      {"rename",
       [](Directory& d) { return d.rename("old.txt", d, "renamed.txt", Replace::Allowed); },
       {"new.txt", "renamed.txt", "sub"}},
      {"unlink", [](Directory& d) { return d.unlink("new.txt"); }, {"renamed.txt", "sub"}},
  };
  // The first step changes nothing and returns an empty FileError, which counts as success, so the
  // starting state goes through the same checks.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(succeeded(step.change(*root)));
    EXPECT_EQ(namesIn(*root), step.names);
  }
}

// A rename takes the source Directory as its object and the target Directory as an argument, so
// both listings have to be checked: the name must leave one and appear in the other.
TEST_P(FileSystemContract, RenamesBetweenDirectories) {
  dir_.write("A/f", "x");
  dir_.write("A/g", "y");
  dir_.write("B/old", "old");
  auto a = directory("A");
  auto b = directory("B");
  ASSERT_TRUE(a && b);

  EXPECT_TRUE(succeeded(a->rename("f", *b, "f2", Replace::Allowed)));
  EXPECT_EQ(namesIn(*a), Lines{"g"});
  // The extra parentheses are needed because the preprocessor splits macro arguments at a comma
  // inside braces. A list of one name does without them.
  EXPECT_EQ(namesIn(*b), (Lines{"f2", "old"}));
  EXPECT_EQ(contents(*b, "f2"), "x");

  // The target name is taken here, and Replace::Allowed puts the source in its place: "old" in B
  // now reads "y".
  EXPECT_TRUE(succeeded(a->rename("g", *b, "old", Replace::Allowed)));
  EXPECT_EQ(namesIn(*a), Lines{});
  EXPECT_EQ(contents(*b, "old"), "y");

  // A missing source is NotFound even though the target directory and name would do.
  EXPECT_EQ(a->rename("gone", *b, "new", Replace::Allowed).kind(), ErrorKind::NotFound);
}

// With Replace::Never a taken target name stops the rename and leaves both sides as they were. A
// dangling link counts as taken; a check that followed it would find the name free and overwrite
// the link.
TEST_P(FileSystemContract, RenameNeverLeavesWhatIsThere) {
  dir_.write("A/f", "new");
  dir_.write("B/g", "old");
  Lines taken = {"g"};
  if (kPlantsLinks) {
    plantLink("nowhere", "B/dangling");
    taken = {"g", "dangling"};
  }
  auto a = directory("A");
  auto b = directory("B");
  ASSERT_TRUE(a && b);
  for (const std::string& target : taken) {
    SCOPED_TRACE(target);
    // The same source serves for each target, so a refusal that moved or removed "f" would show in
    // the next round or in the contents below.
    EXPECT_EQ(a->rename("f", *b, target, Replace::Never).kind(), ErrorKind::Exists);
  }
  EXPECT_EQ(contents(*a, "f"), "new");
  EXPECT_EQ(contents(*b, "g"), "old");
  if (kPlantsLinks) {
    // The link is looked at without following it, since following would give NotFound even if it
    // were still there.
    EXPECT_EQ(statKind(*b, "dangling", Follow::NoLinks), ErrorKind::None);
  }

  // Replace::Never refuses taken names alone; to a free name it moves the file as usual.
  EXPECT_TRUE(succeeded(a->rename("f", *b, "free", Replace::Never)));
  EXPECT_EQ(namesIn(*a), Lines{});
  EXPECT_EQ(contents(*b, "free"), "new");
}

// Unlink acts on the name. A link to a directory can be removed like a link to a file, while a
// real directory is refused and keeps its contents.
TEST_P(FileSystemContract, UnlinkRemovesNamesNotWhatTheyLeadTo) {
  dir_.write("target", "kept");
  dir_.write("dir/inner", "in");
  if (kPlantsLinks) {
    plantLink("target", "link");
    plantLink("dir", "dirlink");
  }
  auto root = directory();
  ASSERT_TRUE(root);
  struct Case {
    const char* name;
    ErrorKind kind;
    bool link;  // a case of a link
  };
  const Case cases[] = {
      {"dir", ErrorKind::IsDirectory, false},
      {"missing", ErrorKind::NotFound, false},
      {"link", ErrorKind::None, true},
      {"dirlink", ErrorKind::None, true},
  };
  for (const Case& c : cases) {
    if (c.link && !kPlantsLinks) continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(root->unlink(c.name).kind(), c.kind);
  }
  // Both links are gone by now if they were planted, so one expected listing fits with or without
  // them.
  EXPECT_EQ(namesIn(*root), (Lines{"dir", "target"}));
  EXPECT_EQ(contents(*root, "target"), "kept");
  auto dir = directory("dir");
  ASSERT_TRUE(dir);
  EXPECT_EQ(namesIn(*dir), Lines{"inner"});
}

// Directories are opened through links, and "." and ".." are accepted as names. An entry that
// exists but is no directory gives NotDirectory, which callers can tell from NotFound.
TEST_P(FileSystemContract, OpensDirectoriesByName) {
  dir_.write("sub/inner", "x");
  dir_.write("file", "x");
  Lines listed = {"file", "sub"};
  if (kPlantsLinks) {
    plantLink("sub", "sublink");
    plantLink("nowhere", "dangling");
    listed = {"dangling", "file", "sub", "sublink"};
  }
  auto root = directory();
  ASSERT_TRUE(root);
  struct Case {
    const char* name;
    ErrorKind kind;
    Lines names;
    bool link;  // a case of a link
  };
  const Case cases[] = {
      {"sub", ErrorKind::None, {"inner"}, false},  {"sublink", ErrorKind::None, {"inner"}, true},
      {".", ErrorKind::None, listed, false},       {"file", ErrorKind::NotDirectory, {}, false},
      {"missing", ErrorKind::NotFound, {}, false}, {"dangling", ErrorKind::NotFound, {}, true},
  };
  for (const Case& c : cases) {
    if (c.link && !kPlantsLinks) continue;
    SCOPED_TRACE(c.name);
    std::unique_ptr<Directory> opened;
    EXPECT_EQ(root->openDirectory(c.name, opened).kind(), c.kind);
    // Success and a filled pointer have to go together, so a caller may test either one.
    ASSERT_EQ(opened != nullptr, c.kind == ErrorKind::None);
    if (opened) {
      EXPECT_EQ(namesIn(*opened), c.names);
    }
  }
  auto sub = directory("sub");
  std::unique_ptr<Directory> parent;
  // Going up from "sub" leads back to the scratch directory, so the parent must list the same
  // names as "." did above.
  ASSERT_TRUE(sub && succeeded(sub->openDirectory("..", parent)));
  EXPECT_EQ(namesIn(*parent), listed);

  std::unique_ptr<Directory> opened;
  // Opening by full path on the file system reports the same kinds as opening by name in a
  // Directory.
  EXPECT_EQ(fs_->openDirectory(pathOf("file"), opened).kind(), ErrorKind::NotDirectory);
  EXPECT_EQ(fs_->openDirectory(pathOf("missing"), opened).kind(), ErrorKind::NotFound);
}

#ifndef _WIN32  // Windows renames no directory a process holds open (see win32_file_system_test.cc)
// The open directory is the one it was, not whatever its path names after another process
// renamed it away and put another directory in its place.
TEST_P(FileSystemContract, AnOpenDirectoryStaysTheOneOpened) {
  dir_.write("A/a", "first");
  dir_.write("B/b", "second");
  auto a = directory("A");
  ASSERT_TRUE(a);
  // These renames go past the Directory, straight to the disk, so the open object gets no word of
  // them.
  std::filesystem::rename(dir_.path() / "A", dir_.path() / "A.old");
  std::filesystem::rename(dir_.path() / "B", dir_.path() / "A");

  EXPECT_EQ(namesIn(*a), Lines{"a"});
  EXPECT_EQ(contents(*a, "a"), "first");
  // The new file has to follow the open directory to its new path: "made" turns up in A.old, while
  // A, which was B, still holds just "b".
  EXPECT_TRUE(succeeded(put(*a, "made", FileAccess::CreateNew, "m")));
  auto old = directory("A.old");
  auto now = directory("A");
  ASSERT_TRUE(old && now);
  EXPECT_EQ(namesIn(*old), (Lines{"a", "made"}));
  EXPECT_EQ(namesIn(*now), Lines{"b"});
}
#endif

// The system would read such a name only up to the byte 0, which names "file".
TEST_P(FileSystemContract, NamesHoldingAByteZeroNameNothing) {
  dir_.write("file", "x");
  dir_.mkdir("sub");
  auto root = directory();
  auto sub = directory("sub");
  ASSERT_TRUE(root && sub);
  // The length 9 counts the 4 bytes of "file", the zero and the 4 of "tail". Without it the
  // constructor would stop at the zero and the test would use the plain name "file".
  const std::string name("file\0tail", 9);
  std::unique_ptr<File> file;
  std::unique_ptr<Directory> opened;
  std::unique_ptr<HeldLock> held;
  FileInfo info;
  // The calls run one after another on the same disk. Cut at the zero, several of them would
  // succeed: the unlink, for instance, would remove "file". CreateNew would report Exists instead
  // of NotFound.
  const std::function<FileError()> calls[] = {
      [&] { return root->stat(name, Follow::Links, info); },
      [&] { return root->open(name, FileAccess::Read, file); },
      [&] { return root->open(name, FileAccess::Append, file); },
      [&] { return root->open(name, FileAccess::CreateNew, file); },
      [&] { return root->openDirectory(name, opened); },
      [&] { return root->rename(name, *sub, "moved", Replace::Allowed); },
      [&] { return root->rename("file", *sub, name, Replace::Allowed); },
      [&] { return root->unlink(name); },
      [&] { return root->mayWrite(name); },
      [&] { return root->lock(name, LockMode::Wait, held); },
      [&] { return fs_->openDirectory(pathOf(std::string("sub\0x", 5)), opened); },
      [&] { return fs_->changeDirectory(pathOf(std::string("sub\0x", 5))); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    // The index counts from zero, so "call 6" is the rename whose target name holds the zero byte.
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i]().kind(), ErrorKind::NotFound);
  }
  // Refusing is not enough: nothing may have been created, moved or removed on the way, in either
  // directory.
  EXPECT_EQ(namesIn(*root), (Lines{"file", "sub"}));
  EXPECT_EQ(namesIn(*sub), Lines{});
  EXPECT_EQ(contents(*root, "file"), "x");
}

TEST_P(FileSystemContract, WritesAndCopiesEverything) {
  std::string text;
  // Counting numbers make the stretches of text differ, so a block lost, repeated or misplaced
  // shows in the comparison. The numbers 0 to 9999 with their spaces give 48890 bytes; 10000 to
  // 35184 add 151110 at 6 bytes apiece, which ends the loop at exactly 200000.
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ' ';
  auto root = directory();
  ASSERT_TRUE(root);
  ASSERT_TRUE(succeeded(put(*root, "in", FileAccess::CreateNew, text)));
  std::unique_ptr<File> in;
  std::unique_ptr<File> out;
  ASSERT_TRUE(succeeded(root->open("in", FileAccess::Read, in)));
  ASSERT_TRUE(succeeded(root->open("out", FileAccess::CreateNew, out)));
  EXPECT_TRUE(succeeded(copyAll(*in, *out)));
  // The output is closed and its result checked before reading back, since a close can still
  // report a failed write.
  EXPECT_TRUE(succeeded(out->close()));
  EXPECT_EQ(contents(*root, "out"), text);
}

// Once closed, a file answers BadHandle to reads, writes, syncs and calls for or on its record.
// Closing it again is harmless and succeeds, and isTerminal() simply says no.
TEST_P(FileSystemContract, AClosedFileRefusesEveryCall) {
  auto root = directory();
  ASSERT_TRUE(root);
  std::unique_ptr<File> file;
  ASSERT_TRUE(succeeded(root->open("f", FileAccess::CreateNew, file)));
  EXPECT_TRUE(succeeded(file->close()));
  char buffer[4];
  size_t count = 0;
  FileInfo info;
  const std::function<FileError()> calls[] = {
      [&] { return file->read(buffer, sizeof buffer, count); },
      [&] { return file->write("x", 1, count); },
      [&] { return file->sync(); },
      [&] { return file->info(info); },
      [&] {
        return file->setModified({1, 0});
      },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i]().kind(), ErrorKind::BadHandle);
  }
  EXPECT_TRUE(succeeded(file->close()));
  EXPECT_FALSE(file->isTerminal());
}

// The time is read back twice, through the open file and by name after the close, because closing
// must not put a newer time on the file.
TEST_P(FileSystemContract, SetsTheModifiedTime) {
  auto root = directory();
  ASSERT_TRUE(root);
  std::unique_ptr<File> file;
  ASSERT_TRUE(succeeded(root->open("f", FileAccess::Append, file)));
  const FileTime time{1000000000, 500000000};
  EXPECT_TRUE(succeeded(file->setModified(time)));
  FileInfo info;
  EXPECT_TRUE(succeeded(file->info(info)));
  EXPECT_EQ(info.modified, time);
  EXPECT_TRUE(succeeded(file->close()));
  EXPECT_TRUE(succeeded(root->stat("f", Follow::NoLinks, info)));
  EXPECT_EQ(info.modified, time);
}

TEST_P(FileSystemContract, TellsWhatTheUserMayChange) {
  dir_.write("file", "x");
  auto root = directory();
  ASSERT_TRUE(root);
  EXPECT_TRUE(succeeded(root->mayChange()));
  EXPECT_TRUE(succeeded(root->mayWrite("file")));
  // The directory may be changed, so a file could be made under this name; mayWrite still reports
  // that none is there.
  EXPECT_EQ(root->mayWrite("missing").kind(), ErrorKind::NotFound);
  // Starting at 0 makes a call that reports success without filling in the number fail the check
  // below.
  uint64_t bytes = 0;
  EXPECT_TRUE(succeeded(root->freeSpace(bytes)));
  EXPECT_GT(bytes, 0u);
}

TEST_P(FileSystemContract, ALockExcludesEveryOtherHolder) {
  dir_.write("busy.lock", "1234");
  auto root = directory();
  ASSERT_TRUE(root);
  // A lock file by its name, or the directory itself in one of its roles.
  for (const char* name : {"run.lock", "busy.lock", "output", "hand-off"}) {
    SCOPED_TRACE(name);
    // Comparing two const char* would compare addresses; a string_view compares the characters.
    const std::string_view which = name;
    auto lock = [&](LockMode mode, std::unique_ptr<HeldLock>& held) {
      if (which == "output") return root->lockDirectory(DirectoryRole::Output, mode, held);
      if (which == "hand-off") return root->lockDirectory(DirectoryRole::HandOff, mode, held);
      return root->lock(name, mode, held);
    };
    std::unique_ptr<HeldLock> first;
    std::unique_ptr<HeldLock> second;
    // Nobody holds the lock yet, so Wait returns at once. Further tries must not use Wait while
    // first is held, as this thread would then wait for itself.
    ASSERT_TRUE(succeeded(lock(LockMode::Wait, first)));
    EXPECT_TRUE(first);
    EXPECT_EQ(lock(LockMode::NoWait, second).kind(), ErrorKind::WouldBlock);
    EXPECT_FALSE(second);
    EXPECT_EQ(lock(LockMode::Probe, second).kind(), ErrorKind::WouldBlock);
    first.reset();
    // A probe tells whether the lock is free but hands out none. The NoWait after it succeeds,
    // which shows that the probe left nothing locked behind.
    EXPECT_TRUE(succeeded(lock(LockMode::Probe, second)));
    EXPECT_FALSE(second);
    EXPECT_TRUE(succeeded(lock(LockMode::NoWait, second)));
    EXPECT_TRUE(second);
  }
  // "run.lock" did not exist before, so locking created it as a regular file, and it stays after
  // the release. "busy.lock" keeps its text, so taking a lock must not truncate the file.
  FileInfo info;
  ASSERT_TRUE(succeeded(root->stat("run.lock", Follow::NoLinks, info)));
  EXPECT_TRUE(info.isRegular());
  EXPECT_EQ(contents(*root, "busy.lock"), "1234");
}

// Wait and NoWait may make the lock file, but a probe of a missing one reports NotFound and leaves
// the directory empty.
TEST_P(FileSystemContract, AProbeCreatesNothing) {
  auto root = directory();
  ASSERT_TRUE(root);
  std::unique_ptr<HeldLock> held;
  EXPECT_EQ(root->lock("run.lock", LockMode::Probe, held).kind(), ErrorKind::NotFound);
  EXPECT_FALSE(held);
  EXPECT_EQ(namesIn(*root), Lines{});
}

// Locking refuses a link with Loop in place of following it, whether the link dangles or leads to
// a real file. A directory under the name is refused as well, even by a probe.
TEST_P(FileSystemContract, ALockNeverGoesThroughALink) {
  dir_.write("real.lock", "x");
  dir_.mkdir("dir.lock");
  if (kPlantsLinks) {
    plantLink("target.lock", "link.lock");
    plantLink("real.lock", "filelink.lock");
  }
  auto root = directory();
  ASSERT_TRUE(root);
  struct Case {
    const char* name;
    LockMode mode;
    ErrorKind kind;
    bool link;  // a case of a link
  };
  const Case cases[] = {
      {"link.lock", LockMode::Wait, ErrorKind::Loop, true},
      {"link.lock", LockMode::NoWait, ErrorKind::Loop, true},
      {"link.lock", LockMode::Probe, ErrorKind::Loop, true},
      {"filelink.lock", LockMode::NoWait, ErrorKind::Loop, true},
      {"dir.lock", LockMode::NoWait, ErrorKind::IsDirectory, false},
      {"dir.lock", LockMode::Probe, ErrorKind::IsDirectory, false},
  };
  for (const Case& c : cases) {
    if (c.link && !kPlantsLinks) continue;
    // The mode is part of the trace because one name occurs in several rows.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.mode)));
    std::unique_ptr<HeldLock> held;
    EXPECT_EQ(root->lock(c.name, c.mode, held).kind(), c.kind);
    EXPECT_FALSE(held);
  }
  // A lock that followed "link.lock" would have created this file.
  EXPECT_EQ(statKind(*root, "target.lock", Follow::NoLinks), ErrorKind::NotFound);
  EXPECT_EQ(contents(*root, "real.lock"), "x");
}

// Runs the whole suite once, on a HostFileSystem. The factory is handed a FileSystem, which it
// leaves unused because the host's needs no other beneath it.
INSTANTIATE_TEST_SUITE_P(Host, FileSystemContract,
                         ::testing::Values(FileSystemFactory{
                             kHostFileSystemName,
                             [](FileSystem&) { return std::make_unique<HostFileSystem>(); }}),
                         factoryName);

}  // namespace
}  // namespace kalder::testing
