/*
 * Checks a file system that holds a run's changes in memory, shows them to the run as if made, and
 * leaves the host's disk as it was. A test writes its files straight to a scratch directory, opens
 * directories through the shadow and changes things there, then checks what the shadow reads back,
 * the changes it lists or the disk itself. The usual stack is the real host, a guard over it and
 * the shadow on top, so a change that gets through fails the test. Some tests stack their own
 * layers instead, to count host calls, meet real permissions or fold the case of names.
 */
#include "platform/host/shadow_file_system.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/file_system_contract.h"
#include "platform/host/forwarding_file_system.h"
#include "platform/host/host_clock.h"
#include "support/counting_file_system.h"
#include "support/folding_file_system.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"

namespace kalder::testing {
namespace {

using Lines = std::vector<std::string>;
using Kind = ShadowFileSystem::Change::Kind;

// Runs the shared contract tests over a shadow too: the factory is handed a host file system and
// returns the shadow on top of it, so the same expectations hold whether changes reach a disk or
// stay in memory.
INSTANTIATE_TEST_SUITE_P(Shadow, FileSystemContract,
                         ::testing::Values(FileSystemFactory{
                             "Shadow",
                             [](FileSystem& host) -> std::unique_ptr<FileSystem> {
                               return std::make_unique<ShadowFileSystem>(host);
                             }}),
                         factoryName);

// The host under the shadow. Every call that would change the disk fails the test, and the
// directories named RO refuse every change and write, as a read-only directory refuses a user:
// root passes every permission check, so the real one shows nothing when the tests run as root.
class GuardedFileSystem final : public ForwardingFileSystem {
 public:
  explicit GuardedFileSystem(FileSystem& host) : ForwardingFileSystem(host) {}

  // Wraps each directory the host gives, so that later calls through it meet the guard as well.
  // The result lands in a local first: if the host gives none, the caller's pointer is left as it
  // was and only the error comes back.
  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    std::unique_ptr<Directory> opened;
    FileError error = target().openDirectory(path, opened);
    if (opened) directory = std::make_unique<GuardedDirectory>(std::move(opened), isRo(path));
    return error;
  }

 private:
  // Only the last name of the path counts, in this exact spelling. A directory below RO is judged
  // by its own name, so RO/SUB would not be refused.
  static bool isRo(const std::string& path) { return hostName(path) == "RO"; }
  static FileError refused() { return FileError::of(ErrorKind::AccessDenied); }
  // ADD_FAILURE marks the test failed but lets it run on, so the caller still needs an answer. It
  // gets an error rather than a success, as nothing was done on the host.
  static FileError changed(const char* call, std::string_view name) {
    ADD_FAILURE() << call << " reached the host: " << name;
    return FileError::of(ErrorKind::Unsupported);
  }

  // Owns the host's directory through the base class, and refuses or reports the calls that could
  // change something. Whether it is read-only is settled when it is opened and stays so.
  class GuardedDirectory final : public ForwardingDirectory {
   public:
    GuardedDirectory(std::unique_ptr<Directory> host, bool readOnly)
        : ForwardingDirectory(std::move(host)), readOnly_(readOnly) {}

    // Reading passes even in a read-only directory. Any other access fails the test, because the
    // shadow has to serve writes from memory and never open a host file for them.
    FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
      if (access != FileAccess::Read) return changed("open to write", name);
      return target().open(name, access, file);
    }
    // Guards directories opened by name just as those opened by path, or a change made through a
    // subdirectory would slip past.
    FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
      std::unique_ptr<Directory> opened;
      FileError error = target().openDirectory(name, opened);
      if (opened) directory = std::make_unique<GuardedDirectory>(std::move(opened), name == "RO");
      return error;
    }
    // Fails the test in a read-only directory too: the shadow must learn of a refusal by asking
    // mayChange or mayWrite, not by trying the change.
    FileError rename(std::string_view name, Directory&, std::string_view, Replace) override {
      return changed("rename", name);
    }
    FileError unlink(std::string_view name) override { return changed("unlink", name); }
    FileError sync() override { return changed("sync", "."); }
    // A question rather than a change, so it is allowed through. RO answers no by itself;
    // elsewhere the host's real permissions decide, which lets the shadow refuse with the same
    // error the host would give.
    FileError mayChange() override { return readOnly_ ? refused() : target().mayChange(); }
    FileError mayWrite(std::string_view name) override {
      return readOnly_ ? refused() : target().mayWrite(name);
    }
    // A probe only asks whether the lock is held, so it may reach the host. Wait and NoWait would
    // take the lock there, and fail the test.
    FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override {
      if (mode != LockMode::Probe) return changed("lock", name);
      return target().lock(name, mode, held);
    }
    FileError lockDirectory(DirectoryRole role, LockMode mode,
                            std::unique_ptr<HeldLock>& held) override {
      if (mode != LockMode::Probe) return changed("lock", ".");
      return target().lockDirectory(role, mode, held);
    }

   private:
    bool readOnly_;
  };
};

FileTime timeNow() { return currentTime(); }

// True when a is earlier than b or the same. Seconds decide first: 5 s 900 ns is not after 6 s 100
// ns, though 900 is more than 100. Nanoseconds count only when the seconds are equal.
bool notAfter(const FileTime& a, const FileTime& b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.nanoseconds <= b.nanoseconds);
}

// Gives each test a fresh scratch directory and a guarded shadow over it. Set-up goes through dir_
// and host checks through posix_ or dir_, both below the guard, so neither counts as a change by
// the run.
class ShadowFileSystemTest : public ::testing::Test {
 protected:
  std::string pathOf(const std::string& relative) const { return dir_.host(relative); }

  // With no argument this opens the scratch directory itself. A failure is recorded but does not
  // stop the test, and a null pointer comes back, which is why callers assert on the result before
  // using it.
  std::unique_ptr<Directory> directory(const std::string& relative = "") {
    std::unique_ptr<Directory> opened;
    const std::string path = relative.empty() ? dir_.str() : pathOf(relative);
    // A FileError tests true when it holds a failure, so EXPECT_FALSE around a call means, here
    // and below, that the call succeeded.
    EXPECT_FALSE(shadow_.openDirectory(path, opened)) << relative;
    return opened;
  }

  static FileError put(Directory& directory, std::string_view name, FileAccess access,
                       std::string_view text) {
    return putText(directory, name, access, text);
  }

  // The bytes of name, read in small blocks so that each read goes on where the last one ended.
  static std::string contents(Directory& directory, std::string_view name) {
    std::unique_ptr<File> file;
    // A failed open comes back as the error's text in angle brackets, so a comparison with the
    // expected bytes fails and shows the reason.
    if (FileError error = directory.open(name, FileAccess::Read, file))
      return std::string("<").append(error.text()).append(">");
    std::string text;
    // Seven bytes is less than most of the texts used here: the ten bytes of "old\r\nnew\r\n" come
    // as seven and then three. A reader that lost its position between calls would repeat or drop
    // bytes.
    char block[7];
    size_t got = 0;
    while (!file->read(block, sizeof block, got) && got > 0) text.append(block, got);
    return text;
  }

  static Lines namesIn(Directory& directory) {
    Lines names;
    EXPECT_FALSE(listNames(directory, names));
    // Sorted by character code so that tests need not rely on the listing's order. Capitals come
    // before small letters, so expected lists put OUT before kalder.log.
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the host itself says of relative, looked at without the shadow.
  FileInfo hostInfo(const std::string& relative) {
    const std::string path = pathOf(relative);
    std::unique_ptr<Directory> parent;
    FileInfo info;
    // Asks posix_ directly, so neither guard nor shadow has a say. A symbolic link would be
    // described itself, not its target. If a call fails, the failure is recorded and info keeps
    // its default value.
    EXPECT_FALSE(posix_.openDirectory(hostParent(path), parent)) << relative;
    if (parent) {
      EXPECT_FALSE(parent->stat(hostName(path), Follow::NoLinks, info)) << relative;
    }
    return info;
  }

  // Each change as "Kind path [to]", the paths below the temp dir.
  Lines changes() const {
    // Indexed by the number behind change.kind, so the names must stand in the order of the Kind
    // enumerators. A kind added or moved there needs the same done here.
    static const char* const kKinds[] = {"Create", "Write", "Rename", "Unlink"};
    // The one more is for the separator. With a scratch directory /tmp/x, six characters long, the
    // prefix is 7 and /tmp/x/OUT/a becomes OUT/a. A change to a path outside the scratch directory
    // would not be cut properly.
    const size_t prefix = dir_.str().size() + 1;
    Lines lines;
    for (const ShadowFileSystem::Change& change : shadow_.changes()) {
      std::string line = kKinds[static_cast<int>(change.kind)];
      line.append(" ").append(change.path, prefix);
      if (!change.to.empty()) line.append(" ").append(change.to, prefix);
      lines.push_back(line);
    }
    return lines;
  }

  // lines with each '/' as the host's separator, as the changes quote host paths.
  static Lines onHost(Lines lines) {
    // Joining two one-letter names puts the host's separator at index 1, so the test needs no
    // platform switch of its own.
    const char separator = hostChild("a", "b")[1];
    for (std::string& line : lines) std::replace(line.begin(), line.end(), '/', separator);
    return lines;
  }

  // Every entry below the temp dir with its time and a file's bytes, to see that none changed.
  Lines disk() const {
    Lines entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      // Takes the type and permissions of a link itself, while the time and the bytes below are
      // read through the link from its target. A link replaced by a copy of its target would
      // therefore still show as a changed type.
      const auto status = std::filesystem::symlink_status(entry.path());
      std::string line = entry.path().string() + ' ' +
                         std::to_string(entry.last_write_time().time_since_epoch().count()) + ' ' +
                         std::to_string(static_cast<int>(status.type())) + ' ' +
                         std::to_string(static_cast<unsigned>(status.permissions()));
      // The scratch directory's read takes a path relative to its root, so the root is taken off
      // the entry's path first.
      if (entry.is_regular_file())
        line += ' ' + dir_.read(entry.path().lexically_relative(dir_.path()).string());
      entries.push_back(line);
    }
    // The iterator gives entries in no fixed order, so two snapshots could differ without a change
    // on disk.
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  // The order of these members matters: each layer is built on the one before it, and they are
  // destroyed in reverse, so the shadow goes before its host and the scratch directory goes last.
  ScratchDirectory dir_;
  HostFileSystem posix_;
  GuardedFileSystem host_{posix_};
  ShadowFileSystem shadow_{host_};
};

TEST_F(ShadowFileSystemTest, ASeriesOfChangesLeavesTheDiskAsItWas) {
  dir_.write("kalder.log", "old\r\n");
  dir_.write("ticlist.txt", "listing");
  dir_.write("OUT/fms1.app", "newest");
  dir_.write("OUT/fms2.app", "older");
  // Taken after the set-up and before the first change through the shadow, so a difference at the
  // end can only come from the run.
  const Lines before = disk();
  auto root = directory();
  auto out = directory("OUT");
  ASSERT_TRUE(root && out);

  EXPECT_FALSE(put(*root, "kalder.log", FileAccess::Append, "new\r\n"));
  EXPECT_FALSE(put(*root, "kalder.log", FileAccess::Append, "more\r\n"));
  EXPECT_FALSE(put(*root, "entries.app", FileAccess::CreateNew, "ARCMAN.ZIP"));
  // An append to a name that does not exist creates the file, and is listed as Create rather than
  // Write.
  EXPECT_FALSE(put(*out, "report.txt", FileAccess::Append, "made"));
  // The series moves up from its oldest end. With Replace::Never each target must be free: fms2
  // moves to fms3, which frees fms2 for fms1, which frees fms1 for the new file. In another order
  // a rename would meet an existing name.
  EXPECT_FALSE(out->rename("fms2.app", *out, "fms3.app", Replace::Never));
  EXPECT_FALSE(out->rename("fms1.app", *out, "fms2.app", Replace::Never));
  EXPECT_FALSE(root->rename("entries.app", *out, "fms1.app", Replace::Never));
  EXPECT_FALSE(root->unlink("ticlist.txt"));
  EXPECT_FALSE(out->unlink("report.txt"));

  // Changes stand in the order they were made. The two appends to kalder.log give a single Write,
  // and report.txt keeps both its Create and its Unlink although nothing of it is left.
  EXPECT_EQ(
      changes(),
      onHost({"Write kalder.log", "Create entries.app", "Create OUT/report.txt",
              "Rename OUT/fms2.app OUT/fms3.app", "Rename OUT/fms1.app OUT/fms2.app",
              "Rename entries.app OUT/fms1.app", "Unlink ticlist.txt", "Unlink OUT/report.txt"}));
  EXPECT_EQ(namesIn(*root), (Lines{"OUT", "kalder.log"}));
  EXPECT_EQ(namesIn(*out), (Lines{"fms1.app", "fms2.app", "fms3.app"}));
  EXPECT_EQ(contents(*root, "kalder.log"), "old\r\nnew\r\nmore\r\n");
  EXPECT_EQ(contents(*out, "fms1.app"), "ARCMAN.ZIP");
  EXPECT_EQ(contents(*out, "fms2.app"), "newest");
  EXPECT_EQ(contents(*out, "fms3.app"), "older");
  // The shadow's own contents call answers for files whose bytes the run made or added to, under
  // their present names. For kalder.log that includes the bytes that came from the host.
  EXPECT_EQ(shadow_.contents(pathOf("OUT/fms1.app")), "ARCMAN.ZIP");
  EXPECT_EQ(shadow_.contents(pathOf("kalder.log")), "old\r\nnew\r\nmore\r\n");
  EXPECT_EQ(shadow_.contents(pathOf("OUT/fms2.app")), std::nullopt);  // the host's, moved
  EXPECT_EQ(shadow_.contents(pathOf("entries.app")), std::nullopt);   // moved away
  EXPECT_EQ(disk(), before);
}

TEST_F(ShadowFileSystemTest, CreatedFilesAreMemoryFilesOfTheirOwn) {
  auto root = directory();
  ASSERT_TRUE(root);
  // Taken before the files are created; together with the time taken after the write it brackets
  // the modification time, without the test having to know the exact moment.
  const FileTime start = timeNow();
  std::unique_ptr<File> a;
  std::unique_ptr<File> b;
  ASSERT_FALSE(root->open("a", FileAccess::CreateNew, a));
  ASSERT_FALSE(root->open("b", FileAccess::Append, b));
  ASSERT_FALSE(writeAll(*a, "first line\r\n"));
  const FileTime written = timeNow();

  FileInfo infoA;
  FileInfo infoB;
  FileInfo again;
  ASSERT_FALSE(a->info(infoA));
  ASSERT_FALSE(b->info(infoB));
  ASSERT_FALSE(root->stat("a", Follow::NoLinks, again));
  EXPECT_TRUE(infoA.isRegular());
  // Ten characters of text and the two of the line ending.
  EXPECT_EQ(infoA.size, 12u);
  // Created files have a volume number of the shadow's own, which tells them from files of the
  // host. Within it a and b must differ, while a handle and a later stat of the same name must
  // agree.
  EXPECT_EQ(infoA.id.volume, ShadowFileSystem::kShadowDevice);
  EXPECT_FALSE(infoA.sameFileAs(infoB));
  EXPECT_TRUE(infoA.sameFileAs(again));
  EXPECT_TRUE(notAfter(start, infoA.modified) && notAfter(infoA.modified, written));
  EXPECT_FALSE(a->sync());
  // Set through the open handle and seen by a stat of the name, so both look at one file in memory
  // and not at copies.
  EXPECT_FALSE(a->setModified({1000, 5}));
  ASSERT_FALSE(root->stat("a", Follow::NoLinks, again));
  EXPECT_EQ(again.modified, (FileTime{1000, 5}));

  // A file open to write is not open to read, and the reverse.
  char buffer[4];
  size_t count = 0;
  EXPECT_EQ(a->read(buffer, sizeof buffer, count).kind(), ErrorKind::BadHandle);
  std::unique_ptr<File> reader;
  ASSERT_FALSE(root->open("a", FileAccess::Read, reader));
  EXPECT_EQ(reader->write("x", 1, count).kind(), ErrorKind::BadHandle);
  // The host has no file called a, so the shadow must answer for the files it made instead of
  // passing the question down.
  EXPECT_FALSE(root->mayWrite("a"));
  EXPECT_EQ(shadow_.contents(pathOf("a")), "first line\r\n");
  // b was created but never written to: it has contents, of no length, where a name that was never
  // made has none at all.
  EXPECT_EQ(shadow_.contents(pathOf("b")), "");
  EXPECT_EQ(shadow_.contents(pathOf("missing")), std::nullopt);
  EXPECT_FALSE(dir_.exists("a") || dir_.exists("b"));
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// An append to an existing file works on a copy that stays the same file to the run, under each
// of its names, and reads the host's bytes only when it must.
TEST_F(ShadowFileSystemTest, AppendCopiesTheHostFileOnlyWhenRead) {
  dir_.write("kalder.log", "old\r\n");
  std::filesystem::create_symlink("kalder.log", dir_.path() / "log.lnk");
  // Taken from the host before the append, to check that the shadow's copy still goes by the same
  // identity.
  const FileInfo host = hostInfo("kalder.log");
  const Lines before = disk();
  // Counts the host opens the shadow causes. There is no guard in this stack, so the disk snapshot
  // at the end is what shows that nothing was written.
  CountingFileSystem counting(posix_);
  ShadowFileSystem shadow(counting);
  std::unique_ptr<Directory> root;
  ASSERT_FALSE(shadow.openDirectory(dir_.str(), root));

  EXPECT_FALSE(put(*root, "log.lnk", FileAccess::Append, "new\r\n"));
  FileInfo info;
  ASSERT_FALSE(root->stat("kalder.log", Follow::NoLinks, info));
  EXPECT_TRUE(info.sameFileAs(host));
  // Five bytes on the host and five appended. The size is right although the host's file has not
  // been opened yet, as the next check shows.
  EXPECT_EQ(info.size, 10u);
  // The open might go through either name, so both counts are added up.
  EXPECT_EQ(counting.opensOf(pathOf("kalder.log")) + counting.opensOf(pathOf("log.lnk")), 0);

  EXPECT_EQ(contents(*root, "kalder.log"), "old\r\nnew\r\n");
  EXPECT_EQ(contents(*root, "log.lnk"), "old\r\nnew\r\n");
  EXPECT_FALSE(put(*root, "kalder.log", FileAccess::Append, "more"));
  EXPECT_EQ(contents(*root, "log.lnk"), "old\r\nnew\r\nmore");
  // The first read after the append fetched the host's bytes. The later reads and the second
  // append used the copy, so the count stays at one.
  EXPECT_EQ(counting.opensOf(pathOf("kalder.log")) + counting.opensOf(pathOf("log.lnk")), 1);
  // Two appends under two names are one change to one file, listed under the name the run used
  // first.
  ASSERT_EQ(shadow.changes().size(), 1u);
  EXPECT_EQ(shadow.changes()[0].kind, Kind::Write);
  EXPECT_EQ(shadow.changes()[0].path, pathOf("log.lnk"));
  EXPECT_EQ(disk(), before);
}
#endif

TEST_F(ShadowFileSystemTest, RenamesAndUnlinksShowInEveryLaterCall) {
  dir_.write("OUT/fms1.app", "newest");
  dir_.write("ticlist.txt", "listing");
  dir_.mkdir("IN");
  const FileInfo first = hostInfo("OUT/fms1.app");
  auto root = directory();
  auto out = directory("OUT");
  ASSERT_TRUE(root && out);

  ASSERT_FALSE(out->rename("fms1.app", *out, "fms2.app", Replace::Allowed));
  ASSERT_FALSE(root->unlink("ticlist.txt"));
  FileInfo info;
  std::unique_ptr<File> file;
  struct Case {
    const char* what;
    std::function<FileError()> call;
    ErrorKind kind;
  };
  // The cases run in turn on the same shadow, which works because each is refused and so leaves
  // the state to the next one unchanged. A name that is gone gives NotFound whatever is asked of
  // it, even when it is opened as a directory. Renaming a directory is refused even where the
  // target is free.
  const Case cases[] = {
      {"stat", [&] { return out->stat("fms1.app", Follow::Links, info); }, ErrorKind::NotFound},
      {"open", [&] { return out->open("fms1.app", FileAccess::Read, file); }, ErrorKind::NotFound},
      {"rename", [&] { return out->rename("fms1.app", *out, "x", Replace::Allowed); },
       ErrorKind::NotFound},
      {"unlink", [&] { return root->unlink("ticlist.txt"); }, ErrorKind::NotFound},
      {"mayWrite", [&] { return root->mayWrite("ticlist.txt"); }, ErrorKind::NotFound},
      {"open directory",
       [&] {
         std::unique_ptr<Directory> opened;
         return root->openDirectory("ticlist.txt", opened);
       },
       ErrorKind::NotFound},
      {"unlink a directory", [&] { return root->unlink("IN"); }, ErrorKind::IsDirectory},
      {"rename a directory", [&] { return root->rename("IN", *out, "IN", Replace::Allowed); },
       ErrorKind::AccessDenied},
      {"rename onto a directory",
       [&] { return out->rename("fms2.app", *root, "IN", Replace::Allowed); },
       ErrorKind::IsDirectory},
      {"create over a moved file",
       [&] { return out->open("fms2.app", FileAccess::CreateNew, file); }, ErrorKind::Exists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call().kind(), c.kind);
  }
  EXPECT_EQ(root->rename("IN", *out, "IN", Replace::Allowed).kind(), ErrorKind::AccessDenied);

  // The moved host file is still the host's, read under its old name, and copied on an append.
  ASSERT_FALSE(out->stat("fms2.app", Follow::NoLinks, info));
  EXPECT_TRUE(info.sameFileAs(first));
  EXPECT_FALSE(put(*out, "fms2.app", FileAccess::Append, "+"));
  EXPECT_EQ(contents(*out, "fms2.app"), "newest+");
  // A new file may take a name that is gone.
  EXPECT_FALSE(put(*root, "ticlist.txt", FileAccess::CreateNew, "again"));
  EXPECT_EQ(contents(*root, "ticlist.txt"), "again");
  // None of the refused calls above left an entry. The append is listed under the file's new name,
  // and the unlinked name appears again as a Create.
  EXPECT_EQ(changes(), onHost({"Rename OUT/fms1.app OUT/fms2.app", "Unlink ticlist.txt",
                               "Write OUT/fms2.app", "Create ticlist.txt"}));
  // On the disk the file still has its old name and its old bytes.
  EXPECT_EQ(dir_.read("OUT/fms1.app"), "newest");
}

TEST_F(ShadowFileSystemTest, EveryOpeningOfADirectorySeesItsChanges) {
  dir_.mkdir("OUT/SUB");
  auto first = directory("OUT");
  ASSERT_TRUE(first);
  // Made through the first handle, before the others are opened.
  ASSERT_FALSE(put(*first, "made", FileAccess::CreateNew, "m"));

  std::unique_ptr<Directory> byPath;
  std::unique_ptr<Directory> byName;
  std::unique_ptr<Directory> sub;
  std::unique_ptr<Directory> byParent;
  // Four ways to the same directory: a path with a separator at its end, a name in the parent, and
  // ".." from a child, beside the handle already open. The changes must belong to the directory
  // and not to a handle or a spelling of its path.
  ASSERT_FALSE(shadow_.openDirectory(pathOf("OUT/"), byPath));
  ASSERT_FALSE(directory()->openDirectory("OUT", byName));
  ASSERT_FALSE(first->openDirectory("SUB", sub));
  ASSERT_FALSE(sub->openDirectory("..", byParent));
  for (Directory* opened : {byPath.get(), byName.get(), byParent.get()}) {
    EXPECT_EQ(namesIn(*opened), (Lines{"SUB", "made"}));
    EXPECT_EQ(contents(*opened, "made"), "m");
  }
  ASSERT_FALSE(byParent->rename("made", *sub, "moved", Replace::Never));
  // The rename went through another handle, and the first one sees it without being opened again.
  EXPECT_EQ(namesIn(*first), Lines{"SUB"});
  EXPECT_EQ(changes(), onHost({"Create OUT/made", "Rename OUT/made OUT/SUB/moved"}));
}

// A change the host's permissions refuse is refused here too, with the host's failure.
TEST_F(ShadowFileSystemTest, RefusesWhatTheHostRefuses) {
  // The name RO makes the guard refuse; RW is an ordinary directory to move files to and from.
  dir_.write("RO/kalder.log", "kept");
  dir_.write("RW/file", "free");
  auto ro = directory("RO");
  auto rw = directory("RW");
  ASSERT_TRUE(ro && rw);
  std::unique_ptr<File> file;
  std::unique_ptr<HeldLock> held;
  // A rename changes both directories, so it is refused whether RO is the source, the target or
  // both. The lock is refused because its file does not exist and would have to be created in RO.
  const std::function<FileError()> calls[] = {
      [&] { return ro->open("new", FileAccess::CreateNew, file); },
      [&] { return ro->open("new", FileAccess::Append, file); },
      [&] { return ro->open("kalder.log", FileAccess::Append, file); },
      [&] { return ro->rename("kalder.log", *rw, "moved", Replace::Allowed); },
      [&] { return ro->rename("kalder.log", *ro, "moved", Replace::Allowed); },
      [&] { return rw->rename("file", *ro, "moved", Replace::Allowed); },
      [&] { return ro->unlink("kalder.log"); },
      [&] { return ro->lock("kalder.lck", LockMode::NoWait, held); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i]().kind(), ErrorKind::AccessDenied);
  }
  EXPECT_FALSE(held);
  // A refused call must leave nothing behind, neither a listed change nor a name that shows or
  // goes missing in the listing.
  EXPECT_TRUE(shadow_.changes().empty());
  EXPECT_EQ(namesIn(*ro), Lines{"kalder.log"});
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(ShadowFileSystemTest, RefusesWhatAReadOnlyDirectoryRefuses) {
  if (::geteuid() == 0) GTEST_SKIP() << "root passes every permission check";
  dir_.write("DIR/kalder.log", "kept");
  dir_.write("locked.log", "kept");
  namespace fs = std::filesystem;
  // Without write permission on the directory its names can be listed and looked up, but none can
  // be added, moved or removed.
  fs::permissions(dir_.path() / "DIR", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(dir_.path() / "locked.log", fs::perms::owner_read);
  // Stands directly on the real host, as the answers wanted here are those of its own permission
  // checks.
  ShadowFileSystem shadow(posix_);
  std::unique_ptr<Directory> root;
  std::unique_ptr<Directory> locked;
  ASSERT_FALSE(shadow.openDirectory(dir_.str(), root));
  ASSERT_FALSE(shadow.openDirectory(pathOf("DIR"), locked));
  std::unique_ptr<File> file;
  const std::function<FileError()> calls[] = {
      [&] { return locked->open("new", FileAccess::CreateNew, file); },
      [&] { return locked->rename("kalder.log", *locked, "moved", Replace::Allowed); },
      [&] { return locked->rename("kalder.log", *root, "moved", Replace::Allowed); },
      [&] { return locked->unlink("kalder.log"); },
      [&] { return root->open("locked.log", FileAccess::Append, file); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_EQ(calls[i]().kind(), ErrorKind::AccessDenied);
  }
  EXPECT_TRUE(shadow.changes().empty());
}
#endif

TEST_F(ShadowFileSystemTest, LocksNeverTouchTheDisk) {
  dir_.write("busy.lck", "");
  auto root = directory();
  ASSERT_TRUE(root);
  std::unique_ptr<HeldLock> held;
  // A probe must not create the lock file, so a missing one is simply not found.
  EXPECT_EQ(root->lock("kalder.lck", LockMode::Probe, held).kind(), ErrorKind::NotFound);
  // Taking the lock creates the file, but only in memory: the run lists it, and the disk does not
  // have it.
  ASSERT_FALSE(root->lock("kalder.lck", LockMode::NoWait, held));
  EXPECT_TRUE(held);
  EXPECT_FALSE(dir_.exists("kalder.lck"));
  EXPECT_EQ(namesIn(*root), (Lines{"busy.lck", "kalder.lck"}));
  EXPECT_EQ(changes(), Lines{"Create kalder.lck"});

  // Another holder of the host's lock file blocks the run, which learns of it without waiting.
  std::unique_ptr<Directory> hostRoot;
  std::unique_ptr<HeldLock> other;
  // Goes around the guard, which would fail the test for a real lock, to play another process that
  // holds the file.
  ASSERT_FALSE(posix_.openDirectory(dir_.str(), hostRoot));
  ASSERT_FALSE(hostRoot->lock("busy.lck", LockMode::NoWait, other));
  for (LockMode mode : {LockMode::Wait, LockMode::NoWait, LockMode::Probe}) {
    std::unique_ptr<HeldLock> blocked;
    // Wait gives WouldBlock as well, so a run over the shadow never hangs on a lock held
    // elsewhere.
    EXPECT_EQ(root->lock("busy.lck", mode, blocked).kind(), ErrorKind::WouldBlock);
    EXPECT_FALSE(blocked);
  }
  other.reset();
  ASSERT_FALSE(root->lock("busy.lck", LockMode::Wait, held));
  // The run now holds busy.lck, yet the host can still lock it: the shadow's lock is known only to
  // the shadow and does not keep others out.
  EXPECT_FALSE(hostRoot->lock("busy.lck", LockMode::NoWait, other));
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// Two names of one file that the host lists both are two entries: a change of one leaves the
// other.
TEST_F(ShadowFileSystemTest, AHardLinkIsANameOfItsOwn) {
  dir_.write("OUT/a.txt", "a");
  ASSERT_EQ(::link(pathOf("OUT/a.txt").c_str(), pathOf("OUT/b.txt").c_str()), 0);
  auto out = directory("OUT");
  ASSERT_TRUE(out);
  // Both names lead to one file with one identity, so a shadow that noted the removal by identity
  // would lose a.txt too.
  ASSERT_FALSE(out->unlink("b.txt"));
  EXPECT_EQ(namesIn(*out), Lines{"a.txt"});
  EXPECT_EQ(contents(*out, "a.txt"), "a");
  ASSERT_FALSE(out->rename("a.txt", *out, "c.txt", Replace::Never));
  EXPECT_EQ(namesIn(*out), Lines{"c.txt"});
  EXPECT_EQ(changes(), onHost({"Unlink OUT/b.txt", "Rename OUT/a.txt OUT/c.txt"}));
}
#endif

// The shadow over a host that finds names in any case, as vfat or a Samba share does.
class ShadowOnFoldingHostTest : public ShadowFileSystemTest {
 protected:
  std::unique_ptr<Directory> foldedDirectory(const std::string& relative) {
    std::unique_ptr<Directory> opened;
    EXPECT_FALSE(folded_.openDirectory(pathOf(relative), opened)) << relative;
    return opened;
  }

  // The folding layer sits below the guard, so the shadow sees a host that finds fms1.app when the
  // disk has FMS1.APP. Each layer refers to the one declared before it, so their order must stay.
  FoldingFileSystem folding_{posix_};
  GuardedFileSystem foldingHost_{folding_};
  ShadowFileSystem folded_{foldingHost_};
};

// The series moves up over members an earlier version left in capitals, each rename naming its
// target as written: the host finds fms2.app as FMS2.APP, which the run has renamed away.
TEST_F(ShadowOnFoldingHostTest, TheSeriesMovesUpOverNamesInCapitals) {
  dir_.write("OUT/FMS1.APP", "one");
  dir_.write("OUT/FMS2.APP", "two");
  dir_.write("OUT/fms3.app", "three");
  const Lines before = disk();
  auto out = foldedDirectory("OUT");
  ASSERT_TRUE(out);
  // Oldest first again, so that each target is free when its turn comes, even though the host
  // would still find a file under that name.
  const std::pair<const char*, const char*> renames[] = {
      {"fms3.app", "fms4.app"}, {"FMS2.APP", "fms3.app"}, {"FMS1.APP", "fms2.app"}};
  for (const auto& [from, to] : renames) {
    SCOPED_TRACE(from);
    EXPECT_FALSE(out->rename(from, *out, to, Replace::Never));
  }
  EXPECT_FALSE(put(*out, "fms1.app", FileAccess::CreateNew, "new"));
  EXPECT_EQ(namesIn(*out), (Lines{"fms1.app", "fms2.app", "fms3.app", "fms4.app"}));
  // Each file's bytes tell where it came from: three went to fms4, two to fms3 and one to fms2,
  // and the new file took fms1.
  const std::pair<const char*, const char*> members[] = {
      {"fms1.app", "new"}, {"fms2.app", "one"}, {"fms3.app", "two"}, {"fms4.app", "three"}};
  for (const auto& [name, bytes] : members) EXPECT_EQ(contents(*out, name), bytes) << name;
  EXPECT_EQ(disk(), before);
}

// Each call names an entry of the host in another case than the host lists it under.
TEST_F(ShadowOnFoldingHostTest, ANameInAnotherCaseIsTheEntryTheHostFinds) {
  struct Case {
    const char* what;
    Lines host;  // the files in the directory, each holding its name in lower case
    std::function<FileError(Directory&)> call;
    ErrorKind result;
    Lines names;     // the listing afterwards
    Lines contents;  // "name=bytes" afterwards
  };
  // What reading a name that is not there gives.
  const std::string missing = "<" + FileError::of(ErrorKind::NotFound).text() + ">";
  // Since each file holds its own name in lower case, the bytes tell which file a name now leads
  // to: "B.TXT=a.txt" says that the file listed as A.TXT is now B.TXT. The names and host lists
  // must be written in sorted order, capitals first, as they are compared with sorted listings.
  const Case cases[] = {
      {"unlink",
       {"A.TXT"},
       [](Directory& d) { return d.unlink("a.txt"); },
       ErrorKind::None,
       {},
       {"A.TXT=" + missing, "a.txt=" + missing}},
      {"rename away",
       {"A.TXT"},
       [](Directory& d) { return d.rename("a.txt", d, "B.TXT", Replace::Never); },
       ErrorKind::None,
       {"B.TXT"},
       {"B.TXT=a.txt", "a.txt=" + missing}},
      {"rename onto it replaces it, which keeps its spelling",
       {"A.TXT", "b.txt"},
       [](Directory& d) { return d.rename("b.txt", d, "a.txt", Replace::Allowed); },
       ErrorKind::None,
       {"A.TXT"},
       {"A.TXT=b.txt", "b.txt=" + missing}},
      {"rename onto it, never replacing",
       {"A.TXT", "b.txt"},
       [](Directory& d) { return d.rename("b.txt", d, "a.txt", Replace::Never); },
       ErrorKind::Exists,
       {"A.TXT", "b.txt"},
       {"a.txt=a.txt", "b.txt=b.txt"}},
      {"create over it",
       {"A.TXT"},
       [](Directory& d) { return put(d, "a.txt", FileAccess::CreateNew, "new"); },
       ErrorKind::Exists,
       {"A.TXT"},
       {"a.txt=a.txt"}},
      {"create after it went, in the new spelling",
       {"A.TXT"},
       [](Directory& d) {
         // The first step's own failure is returned, so it shows as a wrong result and is not
         // hidden by the second step.
         if (FileError error = d.unlink("A.TXT")) return error;
         return put(d, "a.txt", FileAccess::CreateNew, "new");
       },
       ErrorKind::None,
       {"a.txt"},
       {"a.txt=new"}},
      {"rename onto it after it went",
       {"A.TXT", "b.txt"},
       [](Directory& d) {
         if (FileError error = d.rename("A.TXT", d, "C.TXT", Replace::Never)) return error;
         return d.rename("b.txt", d, "a.txt", Replace::Never);
       },
       ErrorKind::None,
       {"C.TXT", "a.txt"},
       {"a.txt=b.txt", "C.TXT=a.txt"}},
      {"append",
       {"A.TXT"},
       [](Directory& d) { return put(d, "a.txt", FileAccess::Append, "+"); },
       ErrorKind::None,
       {"A.TXT"},
       {"A.TXT=a.txt+", "a.txt=a.txt+"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one shadow, so each gets a directory of its own, case1, case2 and so on, to
    // keep its changes away from the others.
    const std::string relative = "case" + std::to_string(++number);
    dir_.mkdir(relative);
    for (const std::string& name : c.host) {
      std::string lower = name;
      // The character goes through unsigned char because tolower is undefined for negative values.
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      dir_.write(relative + "/" + name, lower);
    }
    auto directory = foldedDirectory(relative);
    ASSERT_TRUE(directory);
    EXPECT_EQ(c.call(*directory).kind(), c.result);
    EXPECT_EQ(namesIn(*directory), c.names);
    for (const std::string& expected : c.contents) {
      // Cuts at the first '=', so "A.TXT=a.txt+" asks for the name A.TXT. The whole string is then
      // compared, so a failure shows the name as well.
      const std::string name = expected.substr(0, expected.find('='));
      EXPECT_EQ(name + "=" + contents(*directory, name), expected);
    }
    // Read from the real directory, past folding and shadow, to see that the names and their
    // spelling are still those the case began with.
    Lines onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf(relative)))
      onDisk.push_back(entry.path().filename().string());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, c.host) << "the disk changed";
  }
}

// A look at a directory the run has changed nothing in asks the host nothing more than the name.
TEST_F(ShadowOnFoldingHostTest, ALookAtAnUnchangedDirectoryListsNothing) {
  dir_.write("OUT/FMS1.APP", "one");
  // Counts below the shadow and above the folding, so it sees exactly what the shadow asks of its
  // host.
  CountingFileSystem counting(folding_);
  ShadowFileSystem shadow(counting);
  std::unique_ptr<Directory> out;
  ASSERT_FALSE(shadow.openDirectory(pathOf("OUT"), out));
  FileInfo info;
  std::unique_ptr<File> file;
  EXPECT_FALSE(out->stat("fms1.app", Follow::NoLinks, info));
  EXPECT_FALSE(out->open("fms1.app", FileAccess::Read, file));
  EXPECT_FALSE(out->mayWrite("fms1.app"));
  EXPECT_EQ(counting.listsOf(pathOf("OUT")), 0);
}

}  // namespace
}  // namespace kalder::testing
