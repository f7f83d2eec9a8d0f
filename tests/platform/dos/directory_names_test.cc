#include "platform/dos/directory_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/counting_file_system.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"

namespace kalder {
namespace {

using testing::CountingFileSystem;
using testing::ScratchDirectory;
using Names = std::vector<std::string>;

class DirectoryNamesTest : public ::testing::Test {
 protected:
  DirectoryNamesTest() : counting(host), names(counting) {
    dir.write("IN/TK000001.TIC", "tic");
    dir.write("IN/prog.zip", "zip");
    in = dir.host("IN");
  }

  Names namesOf(const std::string& path) {
    const Names* held = nullptr;
    EXPECT_FALSE(names.names(path, held));
    if (held == nullptr) return {};
    Names sorted = *held;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

  ScratchDirectory dir;
  HostFileSystem host;
  CountingFileSystem counting;
  DirectoryNames names;
  std::string in;
};

// The run's own creations, renames and removals keep the names true without a second reading,
// so nothing depends on how finely the file system keeps its times.
TEST_F(DirectoryNamesTest, TheRunsOwnChangesAreInTheNamesItReadOnce) {
  dir.write("OUT/fms1.app", "member");
  const std::string out = dir.host("OUT");
  EXPECT_EQ(namesOf(in), (Names{"TK000001.TIC", "prog.zip"}));
  EXPECT_EQ(namesOf(out), Names{"fms1.app"});

  std::unique_ptr<File> made;
  ASSERT_FALSE(names.open(in, "ticlist.txt", FileAccess::CreateNew, made));
  ASSERT_FALSE(made->close());
  ASSERT_FALSE(names.rename(out, "fms1.app", out, "fms2.app", Replace::Never));
  ASSERT_FALSE(names.rename(in, "prog.zip", out, "prog.zip", Replace::Never));
  ASSERT_FALSE(names.unlink(in, "TK000001.TIC"));
  std::unique_ptr<File> appended;
  ASSERT_FALSE(names.open(out, "kalder.log", FileAccess::Append, appended));

  EXPECT_EQ(namesOf(in), Names{"ticlist.txt"});
  EXPECT_EQ(namesOf(out), (Names{"fms2.app", "kalder.log", "prog.zip"}));
  EXPECT_EQ(counting.listsOf(in), 1);
  EXPECT_EQ(counting.listsOf(out), 1);
}

// What another process does after the reading is not in the names: both listings of a run come
// from one reading. A name the names do not hold is not there, without a look at the disk.
TEST_F(DirectoryNamesTest, AReadingStandsForTheRun) {
  EXPECT_EQ(namesOf(in), (Names{"TK000001.TIC", "prog.zip"}));
  dir.write("IN/late.zip", "late");
  EXPECT_EQ(namesOf(in), (Names{"TK000001.TIC", "prog.zip"}));

  FileInfo info;
  EXPECT_EQ(names.stat(in, "late.zip", Follow::Links, info).kind(), ErrorKind::NotFound);
  EXPECT_EQ(counting.statsOf(in + "/late.zip"), 0);
  EXPECT_FALSE(names.stat(in, "prog.zip", Follow::Links, info));
  EXPECT_EQ(info.size, 3u);
  EXPECT_FALSE(names.stat(in, ".", Follow::Links, info));
  EXPECT_TRUE(info.isDirectory());
}

// Before its names are read, a directory is asked name by name.
TEST_F(DirectoryNamesTest, UnreadDirectoriesAreAskedNameByName) {
  dir.write("IN/late.zip", "late");
  FileInfo info;
  EXPECT_FALSE(names.stat(in, "late.zip", Follow::Links, info));
  EXPECT_EQ(names.stat(in, "none.zip", Follow::Links, info).kind(), ErrorKind::NotFound);
  EXPECT_FALSE(names.knowsNames(in));
  EXPECT_EQ(counting.listsOf(in), 0);
}

#ifndef _WIN32  // Windows renames no directory a process holds open (see win32_file_system_test.cc)
// The directory opened first is the one the run works in, whatever stands under its path later.
TEST_F(DirectoryNamesTest, ADirectoryIsOpenedOnceAndNotFollowedWhenReplaced) {
  Directory* first = nullptr;
  ASSERT_FALSE(names.directory(in, first));
  std::filesystem::rename(dir.path() / "IN", dir.path() / "MOVED");
  dir.write("IN/planted.tic", "planted");
  Directory* again = nullptr;
  ASSERT_FALSE(names.directory(in, again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(namesOf(in), (Names{"TK000001.TIC", "prog.zip"}));
  ASSERT_FALSE(names.unlink(in, "prog.zip"));
  EXPECT_FALSE(dir.exists("MOVED/prog.zip"));
  EXPECT_TRUE(dir.exists("IN/planted.tic"));
}
#endif

// A file the last listing examined and found regular opens on the strength of that: what the
// listing found is handed back, and no look at the disk is made for it.
TEST_F(DirectoryNamesTest, AListedRegularFileOpensWithWhatTheListingFound) {
  const Names* held = nullptr;
  ASSERT_FALSE(names.names(in, held));
  const size_t place = std::find(held->begin(), held->end(), "prog.zip") - held->begin();
  FileInfo info;
  ASSERT_FALSE(names.stat(in, "prog.zip", Follow::Links, info));
  (*names.listedStats(in))[place] = {true, "PROG     ZIP", true, info};
  const int statsBefore = counting.statsOf(in + "/prog.zip");

  std::unique_ptr<File> file;
  std::optional<FileInfo> listed;
  ASSERT_FALSE(names.open(in, "prog.zip", FileAccess::Read, file, &listed));
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->sameFileAs(info));
  EXPECT_EQ(counting.statsOf(in + "/prog.zip"), statsBefore);
  // A name the listing did not examine is opened as any other.
  ASSERT_FALSE(names.open(in, "TK000001.TIC", FileAccess::Read, file, &listed));
  EXPECT_FALSE(listed);
}

// The entry stats of a listing stand until the run changes a name in that directory.
TEST_F(DirectoryNamesTest, ListedStatsGoWithAChangeOfName) {
  EXPECT_EQ(namesOf(in).size(), 2u);
  auto examinedOf = [&] {
    int done = 0;
    for (const auto& seen : *names.listedStats(in)) done += seen.done ? 1 : 0;
    return done;
  };
  ASSERT_EQ(names.listedStats(in)->size(), 2u);
  (*names.listedStats(in))[1].done = true;
  EXPECT_EQ(examinedOf(), 1);
  std::unique_ptr<File> made;
  ASSERT_FALSE(names.open(in, "list.txt", FileAccess::CreateNew, made));
  EXPECT_EQ(names.listedStats(in)->size(), 3u);
  EXPECT_EQ(examinedOf(), 0);
  (*names.listedStats(in))[0].done = true;
  names.forgetListedStats();
  EXPECT_EQ(examinedOf(), 0);
}

}  // namespace
}  // namespace kalder
