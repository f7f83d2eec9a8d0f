#include "platform/dos/dos_paths.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>

#include "platform/dos/dos_text.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"

namespace kalder {
namespace {

using testing::ScratchDirectory;
using testing::TestDosPaths;

// A host tree with names in mixed case; "C:\" is the temp dir, the current directory is WORK.
class DosPathsTest : public ::testing::Test {
 protected:
  DosPathsTest() : paths(dir.str(), dir.host("WORK")) {
    dir.write("Bbs/Out/fms1.app", "");
    dir.write("bBS/other.txt", "");
    dir.write("WORK/kalder.cfg", "");
    dir.write("WORK/In/tkab.tic", "");
    dir.write("WORK/In/TKAB.tic", "");
    dir.write("WORK/In/tkcd.TIC", "");
  }

  std::string host(const std::string& relative) const {
    return relative.empty() ? dir.str() : dir.host(relative);
  }

  // That toHost() maps dos to the host path of relative. A host that folds case (Windows) finds
  // a name in any spelling and keeps the one written, where a case-sensitive host takes the
  // disk's: there the paths are held alike without regard to case.
  void expectHostPath(const std::string& dos, const std::string& relative) {
    SCOPED_TRACE(dos);
#ifdef _WIN32
    EXPECT_TRUE(equalIgnoringCase(paths.toHost(dos), host(relative)))
        << paths.toHost(dos) << " is not " << host(relative);
#else
    EXPECT_EQ(paths.toHost(dos), host(relative));
#endif
  }

  ScratchDirectory dir;
  TestDosPaths paths;
};

TEST_F(DosPathsTest, MapsDrivesSeparatorsAndDots) {
  struct Case {
    const char* dos;
    const char* host;  // relative to the temp dir
  } cases[] = {
      {"C:\\BBS\\OUT\\FMS1.APP", "Bbs/Out/fms1.app"},
      {"\\bbs\\out", "Bbs/Out"},
      {"/BBS/OUT/", "Bbs/Out"},
      {"D:\\\\BBS//OUT\\\\fms1.APP", "Bbs/Out/fms1.app"},
      {"C:", "WORK"},
      {"C:KALDER.CFG", "WORK/kalder.cfg"},
      {".\\KALDER.CFG", "WORK/kalder.cfg"},
      {"kalder.cfg", "WORK/kalder.cfg"},
      {"IN\\.\\TKCD.TIC", "WORK/In/tkcd.TIC"},
      {"..\\BBS\\OUT", "Bbs/Out"},
      {"..\\..\\..\\BBS", "Bbs"},
      {"C:\\..\\..\\BBS\\OUT", "Bbs/Out"},
      {"\\", ""},
      {"c:\\", ""},
      // Only a letter makes a drive: "1:X" is a name in the current directory.
      {"1:X", "WORK/1:X"},
      {"1:\\X", "WORK/1:/X"},
      {"::X", "WORK/::X"},
  };
  for (const auto& c : cases) expectHostPath(c.dos, c.host);
}

#ifndef _WIN32  // a case-sensitive host's spellings
TEST_F(DosPathsTest, FindsExistingNamesInAnyCaseAndKeepsNewOnesAsWritten) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      // Exact spelling first, else the first match in byte order ("Bbs" before "bBS").
      {"\\bBS\\OTHER.TXT", "bBS/other.txt"},
      {"\\bbs\\fms1.app", "Bbs/fms1.app"},
      {"IN\\TKAB.tic", "WORK/In/TKAB.tic"},
      {"IN\\tkab.tic", "WORK/In/tkab.tic"},
      {"IN\\TKAB.TIC", "WORK/In/TKAB.tic"},
      {"in\\Tkab.Tic", "WORK/In/TKAB.tic"},
      // Names that exist nowhere keep their spelling, and so does everything below them.
      {"IN\\FMS2.app", "WORK/In/FMS2.app"},
      {"NewDir\\In\\x.TXT", "WORK/NewDir/In/x.TXT"},
      {"NewDir\\..\\IN", "WORK/In"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(paths.toHost(c.dos), host(c.host));
  }
}
#endif

TEST_F(DosPathsTest, DropsThePaddingOfNameAndExtension) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"IN\\TKAB    .TIC", "WORK/In/TKAB.tic"},    {"IN\\TKCD    .TIC   ", "WORK/In/tkcd.TIC"},
      {"IN   \\TKCD.TIC", "WORK/In/tkcd.TIC"},     {"KALDER  ", "WORK/KALDER"},
      {"IN\\  TKCD.TIC", "WORK/In/  TKCD.TIC"},  // leading blanks are part of the name
      {"IN\\..  \\KALDER.CFG", "WORK/kalder.cfg"},
  };
  for (const auto& c : cases) expectHostPath(c.dos, c.host);
}

TEST_F(DosPathsTest, AComponentEndingInADotLosesThatDot) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {"IN.\\TKCD.TIC", "WORK/In/tkcd.TIC"},
      {"KALDER.CFG.", "WORK/kalder.cfg"},
      {"C:\\BBS.\\OUT.\\FMS1.APP.", "Bbs/Out/fms1.app"},
      {"IN .\\TKCD.TIC", "WORK/In/tkcd.TIC"},
      {"KALDER.CFG..", "WORK/KALDER.CFG."},  // one dot only
      {"NEW.", "WORK/NEW"},
      {".\\KALDER.CFG", "WORK/kalder.cfg"},
      {"IN\\..\\KALDER.CFG", "WORK/kalder.cfg"},
      {"...\\BBS", "Bbs"},  // "..." loses a dot and is ".."
  };
  for (const auto& c : cases) expectHostPath(c.dos, c.host);
}

TEST_F(DosPathsTest, ThePaddingEndsAtTheFirstDot) {
  dir.write("WORK/A.B.CFG", "");
  EXPECT_TRUE(paths.resolve("A .B.CFG").found);
  DosPaths::Resolved padded = paths.resolve("A.B .CFG");
  EXPECT_EQ(padded.hostPath, host("WORK/A.B .CFG"));
  EXPECT_FALSE(padded.found);
}

TEST_F(DosPathsTest, APathHoldingByteZeroNamesNothing) {
  const std::string cases[] = {
      std::string("KALDER.CFG\0", 11),   std::string("KALDER.CFG\0X", 12),
      std::string("IN\0\\TKAB.TIC", 12), std::string("\0", 1),
      std::string("C:\\\0\\BBS", 7),
  };
  for (const auto& dos : cases) {
    SCOPED_TRACE(dos);
    EXPECT_FALSE(paths.resolve(dos).found);
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosPathsTest, ResolveReportsWhatTheLookupFound) {
  std::filesystem::create_symlink("kalder.cfg", host("WORK/link.cfg"));
  struct Case {
    const char* dos;
    const char* host;
    bool found;
  } cases[] = {
      {"KALDER.CFG", "WORK/kalder.cfg", true},      // found in another case
      {"kalder.cfg", "WORK/kalder.cfg", true},      // found as written
      {"in\\tkcd.tic", "WORK/In/tkcd.TIC", true},   // every component in another case
      {"IN\\tkab.tic", "WORK/In/tkab.tic", true},   // the directory in another case only
      {"IN\\TKXX.TIC", "WORK/In/TKXX.TIC", false},  // missing in an existing directory
      {"NONE\\TKAB.TIC", "WORK/NONE/TKAB.TIC", false}, {".", "WORK", true}, {"\\", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    DosPaths::Resolved resolved = paths.resolve(c.dos);
    EXPECT_EQ(resolved.hostPath, host(c.host));
    ASSERT_EQ(resolved.found.has_value(), c.found);
    if (c.found) {
      struct stat info;
      ASSERT_EQ(lstat(resolved.hostPath.c_str(), &info), 0);
      EXPECT_EQ(resolved.found->id.file, static_cast<uint64_t>(info.st_ino));
    }
  }
  // A link is reported as the link, not as what it points to.
  DosPaths::Resolved link = paths.resolve("LINK.CFG");
  ASSERT_TRUE(link.found);
  EXPECT_TRUE(link.found->isLink());
}
#endif

TEST_F(DosPathsTest, EmptyPathGivesEmptyResult) { EXPECT_EQ(paths.toHost(""), ""); }

TEST(DosPaths, RootedAtHostRootWorksFromSlash) {
#ifdef _WIN32
  // A Windows host's root is a drive's, and its names keep the spelling written.
  const std::string root = splitHostPath(std::filesystem::temp_directory_path().string()).root;
  const std::string current = hostChild(root, "tmp");
  const std::string full = hostChild(hostChild(root, "DEV"), "FULL");
  const std::string null = hostChild(hostChild(root, "DEV"), "NULL");
#else
  const std::string root = "/";
  const std::string current = "/tmp";
  const std::string full = "/dev/full";
  const std::string null = "/dev/null";
#endif
  TestDosPaths paths(root, current);
  EXPECT_EQ(paths.toHost("C:\\"), root);
  EXPECT_EQ(paths.toHost("\\DEV\\FULL"), full);
  EXPECT_EQ(paths.toHost("..\\..\\DEV\\NULL"), null);
}

}  // namespace
}  // namespace kalder
