// A run whose tree is swapped for another under its path while it works: the directory it
// opened first is the one it works in to the end, and the other tree is never touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/dos/dos_text.h"
#include "run/host_run.h"
#include "support/faulty_file_system.h"
#include "support/fixed_clock.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"

namespace kalder {
namespace {

namespace fs = std::filesystem;
using testing::dosText;

// Windows renames no directory a process holds open, so no tree can be swapped under a run there.
#ifndef _WIN32
void writeTree(const fs::path& root, const std::string& mark) {
  using testing::ScratchDirectory;
  ScratchDirectory::writeAt(root / "kalder.cfg",
                            dosText({"Swap BBS", ".\\IN\\", ".\\AREA.CFG", ".\\OUT", "DL40"}));
  ScratchDirectory::writeAt(
      root / "AREA.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"}));
  ScratchDirectory::writeAt(root / "IN/ARCMAN.ZIP", mark + " file");
  ScratchDirectory::writeAt(root / "IN/TK000001.TIC",
                            dosText({"Area UTILS", "File ARCMAN.ZIP", "Desc " + mark}));
  ScratchDirectory::writeAt(root / "OUT/fms1.app", mark + " member\r\n");
  fs::create_directories(root / "HAND");
}

// Every entry under root with its bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    tree[fs::relative(entry.path(), root).string()] =
        entry.is_regular_file() ? testing::ScratchDirectory::readAt(entry.path()) : "<dir>";
  return tree;
}

TEST(SwappedTree, EachDirectoryIsTheOneTheRunOpened) {
  testing::ScratchDirectory scratch;
  const fs::path run = scratch.path() / "bbs";
  const fs::path other = scratch.path() / "other";
  const fs::path moved = scratch.path() / "bbs.moved";
  HostFileSystem posix;
  testing::FaultyFileSystem watched{posix};
  testing::FixedClock clock;
  HostRunOptions options;
  options.exitStatus = true;
  options.skipEmpty = true;
  options.ticNames = TicNames::AnyTic;
  options.handOff = {"HAND", (run / "HAND").string()};

  auto runOnce = [&](int swapAt, int& calls) {
    fs::remove_all(run);
    fs::remove_all(other);
    fs::remove_all(moved);
    writeTree(run, "the run's own");
    writeTree(other, "another tree's");
    const auto otherBefore = treeOf(other);
    calls = 0;
    watched.beforeCall = [&] {
      if (++calls != swapAt) return;
      fs::rename(run, moved);
      fs::create_directory_symlink(other, run);
    };
    std::unique_ptr<File> screen;
    std::unique_ptr<Directory> outputs;
    EXPECT_FALSE(posix.openDirectory(scratch.str(), outputs));
    fs::remove(scratch.path() / "screen");
    EXPECT_FALSE(outputs->open("screen", FileAccess::CreateNew, screen));
    std::ostringstream errors;
    const int status = runOnHost(watched, run.string(), clock, options, *screen, errors);
    watched.beforeCall = nullptr;
    EXPECT_EQ(treeOf(other), otherBefore)
        << "the other tree was changed; swapped at call " << swapAt << "\n"
        << errors.str();
    return status;
  };

  int total = 0;
  ASSERT_EQ(runOnce(0, total), 0);
  ASSERT_GT(total, 10);
  for (int at = 2; at <= total; ++at) {
    SCOPED_TRACE("swapped at call " + std::to_string(at));
    int calls = 0;
    runOnce(at, calls);
    if (!fs::exists(moved)) continue;  // the run had opened nothing of it by then
    // The run's own tree has its work whole: both members, its pair in one place.
    const fs::path tree = moved;
    const bool handedOn = fs::exists(tree / "HAND/TK000001.TIC");
    EXPECT_EQ(handedOn, fs::exists(tree / "HAND/ARCMAN.ZIP"));
    EXPECT_EQ(!handedOn, fs::exists(tree / "IN/TK000001.TIC"));
    if (fs::exists(tree / "OUT/fms2.app")) {
      EXPECT_EQ(testing::ScratchDirectory::readAt(tree / "OUT/fms2.app"),
                "the run's own member\r\n");
    }
  }
}
#endif

}  // namespace
}  // namespace kalder
