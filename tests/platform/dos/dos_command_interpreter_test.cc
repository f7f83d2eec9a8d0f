#include "platform/dos/dos_command_interpreter.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/counting_file_system.h"
#include "support/expect_run_error.h"
#include "support/faulty_file_system.h"
#include "support/host_file_system.h"
#include "support/local_time.h"
#include "support/recording_console.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"

namespace kalder {
namespace {

namespace fs = std::filesystem;
using testing::CountingFileSystem;
using testing::expectRunError;
using testing::FaultyFileSystem;
using testing::RecordingConsole;
using testing::ScratchDirectory;
using testing::TestDosPaths;
using Lines = std::vector<std::string>;

constexpr size_t kHeaderLines = 5;

// A temp directory that is both C:\ and the current directory, with the interpreter on it.
class DosCommandInterpreterTest : public ::testing::Test {
 protected:
  // Each command is a run of its own, so that what a test changes on the disk between two
  // commands is there for the next one.
  bool run(const std::string& line) {
    console.events.clear();
    TestDosPaths paths(dir.str(), dir.str());
    DosCommandInterpreter commands(paths, console);
    return static_cast<bool>(commands.run(line));
  }

  // With utimensat, not std::filesystem: libstdc++ on armhf and i386 is built with a 32-bit
  // time_t, and its file times end in 2038. On Windows with SetFileTime on a handle opened with
  // FILE_FLAG_BACKUP_SEMANTICS, which a directory needs: std::filesystem sets no directory's
  // time there. Windows's file times have 64 bits.
  void setTime(const std::string& relative, int year, int month, int day, int hour, int minute) {
    const std::time_t seconds = testing::localTime(year, month, day, hour, minute);
#ifdef _WIN32
    const HANDLE handle = CreateFileW((dir.path() / relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << relative;
    // In 100-nanosecond steps since 1601-01-01, 11644473600 seconds before 1970-01-01.
    const uint64_t ticks = (static_cast<uint64_t>(seconds) + 11644473600u) * 10000000u;
    const FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const BOOL set = SetFileTime(handle, nullptr, nullptr, &time);
    CloseHandle(handle);
    ASSERT_TRUE(set) << relative;
#else
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() / relative).c_str(), times, 0), 0) << relative;
#endif
  }

  // The lines of a file written with CR LF line ends; a stray ending fails the test.
  Lines fileLines(const std::string& relative) const {
    std::string text = dir.read(relative);
    Lines lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "text after the last CR LF";
    return lines;
  }

  // The entry lines of a listing: the lines between the header and the two summary lines.
  Lines entryLines(const std::string& relative) const {
    Lines lines = fileLines(relative);
    if (lines.size() < kHeaderLines + 2) return {};
    return Lines(lines.begin() + kHeaderLines, lines.end() - 2);
  }

  // The entries of a directory, names sorted: "name=content" for a file, "name/" for a
  // directory; hidden names included, so a copy's leftover shows.
  Lines contents(const std::string& relative) const {
    Lines out;
    for (const auto& entry : fs::directory_iterator(dir.path() / relative)) {
      std::string name = entry.path().filename().string();
      out.push_back(entry.is_directory() ? name + "/"
                                         : name + "=" + dir.read(relative + "/" + name));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  ScratchDirectory dir;
  RecordingConsole console;
};

void expectHeaderOnly(const Lines& lines) {
  ASSERT_EQ(lines.size(), kHeaderLines);
  EXPECT_EQ(lines[0], "");
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(lines[i].substr(0, 1), " ") << lines[i];
  EXPECT_EQ(lines[4], "");
}

TEST_F(DosCommandInterpreterTest, ListsInDos5Columns) {
  dir.write("BBS/IN/files.zip", std::string(12345, 'z'));
  dir.write("BBS/IN/README", std::string(1200, 'r'));
  dir.write("BBS/IN/a.b", "1234567");
  dir.mkdir("BBS/IN/UTIL");
  setTime("BBS/IN/files.zip", 1993, 5, 1, 10, 0);
  setTime("BBS/IN/README", 1994, 12, 31, 0, 5);
  setTime("BBS/IN/a.b", 2001, 1, 9, 12, 30);
  setTime("BBS/IN/UTIL", 1993, 5, 1, 23, 59);
  setTime("BBS/IN", 1995, 7, 4, 9, 5);
  setTime("BBS", 2000, 2, 29, 13, 0);

  EXPECT_TRUE(run("DIR C:\\BBS\\IN\\*.* > C:\\list.txt"));

  EXPECT_EQ(console.lines(), Lines{});
  Lines lines = fileLines("list.txt");
  ASSERT_EQ(lines.size(), kHeaderLines + 6 + 2);
  expectHeaderOnly(Lines(lines.begin(), lines.begin() + kHeaderLines));
  EXPECT_EQ(lines[3], " Directory of C:\\BBS\\IN");
  //         1         2         3
  // 23456789012345678901234567890123456789
  const Lines entries = {
      ".            <DIR>     07-04-95   9:05a", "..           <DIR>     02-29-00   1:00p",
      "A        B           7 01-09-01  12:30p", "FILES    ZIP     12345 05-01-93  10:00a",
      "README            1200 12-31-94  12:05a", "UTIL         <DIR>     05-01-93  11:59p",
  };
  EXPECT_EQ(entryLines("list.txt"), entries);
  EXPECT_EQ(lines[11], "        6 file(s)       13552 bytes");
  EXPECT_EQ(lines[12].substr(0, 1), " ");
  EXPECT_EQ(lines[12].substr(lines[12].size() - 11), " bytes free");
}

// Times past 19 January 2038, 03:14:07 UTC, where a 32-bit time_t ends, as on every other date.
TEST_F(DosCommandInterpreterTest, ListsTimesAfter2038) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute;
    const char* entry;
  } cases[] = {
      {"later1.zip", 2038, 1, 20, 3, 15, "LATER1   ZIP         1 01-20-38   3:15a"},
      {"later2.zip", 2040, 2, 29, 18, 40, "LATER2   ZIP         1 02-29-40   6:40p"},
      {"later3.zip", 2099, 12, 31, 23, 59, "LATER3   ZIP         1 12-31-99  11:59p"},
      {"later4.zip", 2106, 2, 8, 12, 0, "LATER4   ZIP         1 02-08-06  12:00p"},
  };
  Lines entries;
  for (const Case& c : cases) {
    dir.write(std::string("IN/") + c.name, "z");
    setTime(std::string("IN/") + c.name, c.year, c.month, c.day, c.hour, c.minute);
    entries.push_back(c.entry);
  }
  ASSERT_TRUE(run("DIR C:\\IN\\LATER*.ZIP > C:\\list.txt"));
  EXPECT_EQ(entryLines("list.txt"), entries);
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosCommandInterpreterTest, ListsOnlyWhatDosCouldHold) {
  enum Kind { File, Directory, Link, DanglingLink, Fifo };
  struct Case {
    const char* hostName;
    Kind kind;
    uintmax_t size;
    const char* listedAs;  // the first 22 columns, or nullptr when not listed
  };
  const Case cases[] = {
      {"GOOD.TXT", File, 3, "GOOD     TXT         3"},
      {"lower.c", File, 0, "LOWER    C           0"},
      {"EIGHTCHR.EXT", File, 0, "EIGHTCHR EXT         0"},
      {"NOEXT.", File, 0, "NOEXT                0"},
      {"\x82t\xe9.txt", File, 0, "\x82T\xe9      TXT         0"},
      {"ALMOST.BIN", File, 999999999, "ALMOST   BIN 999999999"},
      {"SUBDIR", Directory, 0, "SUBDIR       <DIR>    "},
      {"LINK.TXT", Link, 0, "LINK     TXT         3"},
      {"LINKDIR", Link, 0, "LINKDIR      <DIR>    "},
      {"BIG.BIN", File, 1000000000, nullptr},
      {"NINECHARS.TXT", File, 0, nullptr},
      {"NAME.LONG", File, 0, nullptr},
      {"A.B.C", File, 0, nullptr},
      {".HIDDEN", File, 0, nullptr},
      {"SP ACE.TXT", File, 0, nullptr},
      {"PLUS+.TXT", File, 0, nullptr},
      {"SEMI;.TXT", File, 0, nullptr},
      {"BRACK[.TXT", File, 0, nullptr},
      {"QUOTE\".TXT", File, 0, nullptr},
      {"BACK\\.TXT", File, 0, nullptr},
      {"STAR*.TXT", File, 0, nullptr},
      {"ASK?.TXT", File, 0, nullptr},
      {"CTRL\x01.TXT", File, 0, nullptr},
      {"DEL\x7f.TXT", File, 0, nullptr},
      {"TAB\t.TXT", File, 0, nullptr},
      {"DANGLING.TXT", DanglingLink, 0, nullptr},
      {"FIFO.TXT", Fifo, 0, nullptr},
  };
  dir.mkdir("IN");
  Lines expected = {".            <DIR>    ", "..           <DIR>    "};
  for (const auto& c : cases) {
    fs::path path = dir.path() / "IN" / c.hostName;
    std::string name = c.hostName;
    if (c.kind == File) {
      dir.write("IN/" + name, std::string(c.size < 10 ? c.size : 0, 'x'));
      if (c.size >= 10) fs::resize_file(path, c.size);
    } else if (c.kind == Directory) {
      fs::create_directory(path);
    } else if (c.kind == Link) {
      fs::create_symlink(name == "LINKDIR" ? "SUBDIR" : "GOOD.TXT", path);
    } else if (c.kind == DanglingLink) {
      fs::create_symlink("MISSING.TXT", path);
    } else {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.listedAs != nullptr) expected.push_back(c.listedAs);
  }

  EXPECT_TRUE(run("dir C:\\IN\\*.* > C:\\list.txt"));

  Lines listed;
  for (const auto& line : entryLines("list.txt")) listed.push_back(line.substr(0, 22));
  EXPECT_TRUE(std::is_sorted(listed.begin() + 2, listed.end()));
  std::sort(listed.begin() + 2, listed.end());
  std::sort(expected.begin() + 2, expected.end());
  EXPECT_EQ(listed, expected);
}
#endif

TEST_F(DosCommandInterpreterTest, MatchesDosWildcards) {
  struct Case {
    const char* pattern;
    Lines names;  // the first 12 columns of the entry lines, in order
  };
  const Case cases[] = {
      {"*.tic", {"TK000001 TIC", "TK123456 TIC"}},
      {"*.TIC", {"TK000001 TIC", "TK123456 TIC"}},
      {"TK??????.TIC", {"TK000001 TIC", "TK123456 TIC"}},
      {"*.?I?", {"TK000001 TIC", "TK123456 TIC"}},
      {"tk*.*", {"TK000001 TIC", "TK123456 TIC", "TKAB     TXT"}},
      {"TK????.*", {"TKAB     TXT"}},
      {"*", {"README      "}},
      {"*.", {"README      "}},
      {"readme", {"README      "}},
      {"read*.*", {"READ     ME ", "README      "}},
      {"??.?", {"A        B  ", "AB       C  "}},
      {"a.b", {"A        B  "}},
  };
  for (const char* name :
       {"TK123456.TIC", "tk000001.tic", "TKAB.TXT", "README", "READ.ME", "A.B", "AB.C"})
    dir.write(std::string("IN/") + name, "x");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_TRUE(run(std::string("dir C:\\IN\\") + c.pattern + " > list.txt"));
    EXPECT_EQ(console.lines(), Lines{});
    Lines names;
    for (const auto& line : entryLines("list.txt")) names.push_back(line.substr(0, 12));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(fileLines("list.txt").size(), kHeaderLines + c.names.size() + 2);
  }
}

TEST_F(DosCommandInterpreterTest, ListsDotEntriesOnlyForStarDotStarBelowTheRoot) {
  struct Case {
    const char* path;
    bool dots;
  };
  const Case cases[] = {
      {"C:\\*.*", false},
      {"\\", false},
      {".\\*.*", false},
      {"C:\\IN\\*.*", true},
      {"c:\\in", true},
      {"C:\\IN\\", true},
      {"IN\\EMPTY\\*.*", true},
      {"C:\\IN\\*.tic", false},
      {"C:\\IN\\????????.???", false},
  };
  dir.write("IN/TK000001.TIC", "x");
  dir.mkdir("IN/EMPTY");
  dir.mkdir("OUT");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(run(std::string("dir ") + c.path + " > C:\\OUT\\list.txt"));
    EXPECT_EQ(console.lines(), Lines{});
    Lines entries = entryLines("OUT/list.txt");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].substr(0, 2) == ". ", c.dots);
    EXPECT_EQ(entries.size() > 1 && entries[1].substr(0, 3) == ".. ", c.dots);
  }
}

TEST_F(DosCommandInterpreterTest, WritesHeaderOnlyAndFileNotFoundWhenNothingMatches) {
  const char* cases[] = {
      "dir C:\\IN\\*.xyz > list.txt",       "dir C:\\IN\\README.TXT > list.txt",
      "dir C:\\NOPE\\*.* > list.txt",       "dir C:\\NOPE > list.txt",
      "dir C:\\IN\\README\\*.* > list.txt",
  };
  dir.write("IN/README", "x");

  for (const char* line : cases) {
    SCOPED_TRACE(line);
    dir.write("list.txt", "stale listing\r\n");
    EXPECT_FALSE(run(line));
    EXPECT_EQ(console.lines(), Lines{"File not found"});
    expectHeaderOnly(fileLines("list.txt"));
  }
}

TEST_F(DosCommandInterpreterTest, CreatesTheListingFileBeforeListing) {
  dir.write("TICLIST.TXT", "stale listing\r\n");

  EXPECT_TRUE(run("dir *.txt > ticlist.txt"));

#ifdef _WIN32  // a host that folds case keeps the spelling written, a case-sensitive one the disk's
  EXPECT_EQ(contents("."), Lines{"ticlist.txt=" + dir.read("TICLIST.TXT")});
#else
  EXPECT_EQ(contents("."), Lines{"TICLIST.TXT=" + dir.read("TICLIST.TXT")});
#endif
  Lines entries = entryLines("TICLIST.TXT");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].substr(0, 22), "TICLIST  TXT         0");
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// The listing file is made new: a file linked under its name is never written through, and what
// cannot be removed from its place (a directory) ends the run.
TEST_F(DosCommandInterpreterTest, TheListingFileIsMadeNew) {
  dir.write("IN/TK000001.TIC", "tic");
  dir.write("OUT/fms2.app", "member\r\n");
  fs::create_hard_link(dir.path() / "OUT/fms2.app", dir.path() / "ticlist.txt");
  fs::create_symlink("OUT/fms2.app", dir.path() / "ticpglst.txt");
  EXPECT_TRUE(run("dir IN\\*.TIC > .\\TICLIST.TXT"));
  EXPECT_TRUE(run("dir IN\\*.* > .\\ticpglst.txt"));
  EXPECT_EQ(dir.read("OUT/fms2.app"), "member\r\n");
  EXPECT_EQ(entryLines("ticlist.txt").size(), 1u);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "ticpglst.txt"));
  EXPECT_EQ(entryLines("ticpglst.txt").size(), 3u);

  dir.mkdir("LIST.TXT");
  expectRunError(75, [&] { run("dir IN\\*.* > list.txt"); });
  expectRunError(75, [&] { run("foo > list.txt"); });
  EXPECT_TRUE(fs::is_directory(dir.path() / "LIST.TXT"));
}
#endif

TEST_F(DosCommandInterpreterTest, LineOfNoKnownShapeOnlyCreatesItsRedirection) {
  struct Case {
    const char* line;
    bool emptiesOut;  // out.txt is created empty
    Lines screen;
  };
  const Lines bad = {"Bad command or file name"};
  const Lines creation = {"File creation error"};
  const Case cases[] = {
      {"dir > out.txt", true, bad},
      {"dir C:\\IN\\*.* /w > out.txt", true, bad},
      {"type C:\\IN\\README > out.txt", true, bad},
      {"copy C:\\IN\\README C:\\OUT > out.txt", true, bad},
      {"dir C:\\IN\\*.* >out.txt", false, bad},
      {"dir C:\\IN\\*.* >> out.txt", false, bad},
      {"foo > C:\\NOPE\\out.txt", false, creation},
      {"dir C:\\IN\\*.* > C:\\NOPE\\out.txt", false, creation},
      {"", false, bad},
      {"ren C:\\IN\\README X", false, bad},
      {"rename C:\\IN\\README X", false, bad},
      {"if exist C:\\IN\\README rename C:\\IN\\readme X", false, bad},
      {"if exist C:\\IN\\README rename C:\\IN\\README C:\\OUT\\X", false, bad},
      {"if exist C:\\IN\\README", false, bad},
      {"copy", false, bad},
      {"copy C:\\IN\\README C:\\OUT X", false, bad},
      {"xcopy C:\\IN\\README C:\\OUT", false, bad},
      {"del", false, bad},
      {"del /q C:\\IN\\README", false, bad},
      {"erase C:\\IN\\README", false, bad},
  };
  dir.write("IN/README", "readme");
  dir.mkdir("OUT");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("out.txt", "stale\r\n");
    EXPECT_FALSE(run(c.line));
    EXPECT_EQ(console.lines(), c.screen);
    EXPECT_EQ(dir.read("out.txt"), c.emptiesOut ? "" : "stale\r\n");
    EXPECT_EQ(contents("IN"), Lines{"README=readme"});
    EXPECT_EQ(contents("OUT"), Lines{});
    EXPECT_FALSE(dir.exists("NOPE"));
  }
}

struct FileCase {
  const char* name;
  Lines before;  // entries of OUT: "name=content" makes a file, "name/" a directory
  const char* line;
  bool result;
  Lines screen;
  Lines after;  // entries of OUT afterwards
};

class DosCommandInterpreterFileTest : public DosCommandInterpreterTest {
 protected:
  void check(const FileCase& c) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "OUT");
    dir.mkdir("OUT");
    for (const auto& entry : c.before) {
      size_t eq = entry.find('=');
      if (eq == std::string::npos)
        dir.mkdir("OUT/" + entry);
      else
        dir.write("OUT/" + entry.substr(0, eq), entry.substr(eq + 1));
    }
    EXPECT_EQ(run(c.line), c.result);
    EXPECT_EQ(console.lines(), c.screen);
    EXPECT_EQ(contents("OUT"), c.after);
  }
};

TEST_F(DosCommandInterpreterFileTest, RenamesOnlyAnExistingFileToAFreeName) {
  const Lines duplicate = {"Duplicate file name or file not found"};
  const FileCase cases[] = {
      {"free, other case",
       {"FMS1.APP=one"},
       "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
       true,
       {},
       {"fms2.app=one"}},
      {"free, relative",
       {"fms1.app=one", "fms3.app=three"},
       "  IF   EXIST OUT\\fms1.app  Rename OUT\\fms1.app   fms2.app ",
       true,
       {},
       {"fms2.app=one", "fms3.app=three"}},
      {"name taken in other case",
       {"fms1.app=one", "FMS2.APP=two"},
       "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
       false,
       duplicate,
       {"FMS2.APP=two", "fms1.app=one"}},
      {"name taken by a directory",
       {"fms1.app=one", "fms2.app/"},
       "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
       false,
       duplicate,
       {"fms1.app=one", "fms2.app/"}},
      {"missing",
       {"fms2.app=two"},
       "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
       false,
       {},
       {"fms2.app=two"}},
      {"a directory is no file",
       {"fms1.app/"},
       "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
       false,
       {},
       {"fms1.app/"}},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(DosCommandInterpreterFileTest, CopiesIntoADirectoryReplacingInAnyCase) {
  const Lines copied = {"        1 file(s) copied"};
  auto failed = [](const std::string& message) {
    return Lines{message, "        0 file(s) copied"};
  };
  const FileCase cases[] = {
      {"replaces other case",
       {"fms1.app=old"},
       "copy .\\FMS1.APP C:\\OUT",
       true,
       copied,
       {"fms1.app=new"}},
      {"new file",
       {"FMS2.APP=two"},
       "COPY .\\FMS1.APP C:\\OUT\\",
       true,
       copied,
       {"FMS1.APP=new", "FMS2.APP=two"}},
      {"name as written", {}, "copy fms1.app out", true, copied, {"fms1.app=new"}},
      {"missing source",
       {},
       "copy .\\NOPE.APP C:\\OUT",
       false,
       failed("File not found - .\\NOPE.APP"),
       {}},
      {"no target",
       {},
       "copy .\\FMS1.APP ",
       false,
       failed("File cannot be copied onto itself"),
       {}},
      {"own directory",
       {},
       "copy .\\FMS1.APP C:\\",
       false,
       failed("File cannot be copied onto itself"),
       {}},
      // Without the separator, C:\\NOPE would be the name NOPE in C:\\.
      {"missing directory",
       {},
       "copy .\\FMS1.APP C:\\NOPE\\",
       false,
       failed("Invalid directory"),
       {}},
      {"a file's path names its directory and its name",
       {"fms1.app=old"},
       "copy .\\FMS1.APP C:\\OUT\\fms1.app",
       true,
       copied,
       {"fms1.app=new"}},
      {"directory in the way",
       {"FMS1.APP/"},
       "copy .\\FMS1.APP C:\\OUT",
       false,
       failed("Access denied"),
       {"FMS1.APP/"}},
  };
  dir.write("FMS1.APP", "new");
  for (const auto& c : cases) {
    check(c);
    EXPECT_EQ(dir.read("FMS1.APP"), "new");
    EXPECT_FALSE(dir.exists("NOPE"));
  }
}

// copy A D\NAME: into the existing directory D under NAME, as a copy into D goes.
TEST_F(DosCommandInterpreterFileTest, CopiesUnderANameIntoAnExistingDirectory) {
  const Lines copied = {"        1 file(s) copied"};
  auto failed = [](const std::string& message) {
    return Lines{message, "        0 file(s) copied"};
  };
  const FileCase cases[] = {
      {"new name, spelled as written",
       {"fms2.app=two"},
       "copy .\\FMS1.APP C:\\OUT\\fms1.app",
       true,
       copied,
       {"fms1.app=new", "fms2.app=two"}},
      {"another name than the source's",
       {},
       "copy FMS1.APP OUT\\other.app",
       true,
       copied,
       {"other.app=new"}},
      {"replaces a file of the name in another case",
       {"FMS1.APP=old"},
       "copy .\\FMS1.APP C:\\out\\fms1.app",
       true,
       copied,
       {"FMS1.APP=new"}},
      {"a doubled separator",
       {},
       "copy .\\FMS1.APP C:\\OUT\\\\fms1.app",
       true,
       copied,
       {"fms1.app=new"}},
      {"missing directory",
       {},
       "copy .\\FMS1.APP C:\\NOPE\\fms1.app",
       false,
       failed("Invalid directory"),
       {}},
      {"a file as the directory",
       {"fms1.app=old"},
       "copy .\\FMS1.APP C:\\OUT\\fms1.app\\x.app",
       false,
       failed("Invalid directory"),
       {"fms1.app=old"}},
      {"no directory part",
       {},
       "copy .\\FMS1.APP other.app",
       false,
       failed("Invalid directory"),
       {}},
      {"onto the source itself",
       {},
       "copy .\\FMS1.APP C:\\fms1.app",
       false,
       failed("File cannot be copied onto itself"),
       {}},
      // Last, so that what it copied into the directory can be read below.
      {"the name is a directory: into it",
       {"fms1.app/"},
       "copy .\\FMS1.APP C:\\OUT\\fms1.app",
       true,
       copied,
       {"fms1.app/"}},
  };
  dir.write("FMS1.APP", "new");
  for (const auto& c : cases) {
    check(c);
    EXPECT_EQ(dir.read("FMS1.APP"), "new");
    EXPECT_FALSE(dir.exists("other.app"));
  }
  EXPECT_EQ(dir.read("OUT/fms1.app/FMS1.APP"), "new");
}

TEST_F(DosCommandInterpreterFileTest, DeletesOnlyAnExistingFile) {
  const Lines notFound = {"File not found"};
  const FileCase cases[] = {
      {"other case",
       {"ticlist.txt=x", "keep.txt=y"},
       "del C:\\OUT\\TICLIST.TXT",
       true,
       {},
       {"keep.txt=y"}},
      {"missing", {"keep.txt=y"}, "Del OUT\\ticpglst.txt", false, notFound, {"keep.txt=y"}},
      {"a directory", {"SUB/"}, "del C:\\OUT\\SUB", false, notFound, {"SUB/"}},
  };
  for (const auto& c : cases) check(c);
}

// A path holding a byte 0 names nothing: the part before the byte is not what it names.
TEST_F(DosCommandInterpreterTest, APathHoldingByteZeroNamesNothing) {
  auto nul = [](const char* before, const char* after) {
    return std::string(before) + std::string(1, '\0') + after;
  };
  struct Case {
    std::string line;
    bool result;
    Lines screen;
  };
  const Case cases[] = {
      {"dir " + nul("C:\\IN", "\\*.*") + " > list.txt", false, {"File not found"}},
      {"dir " + nul("C:\\IN\\*.TIC", "X") + " > list.txt", false, {"File not found"}},
      {"dir " + nul("C:\\IN", "") + " > list.txt", false, {"File not found"}},
      {"if exist " + nul("IN\\A.TIC", "") + " rename " + nul("IN\\A.TIC", "") + " B.TIC",
       false,
       {}},
      {"copy " + nul("IN\\A.TIC", "X") + " OUT",
       false,
       {"File not found - " + nul("IN\\A.TIC", "X"), "        0 file(s) copied"}},
      {"copy IN\\A.TIC " + nul("OUT", ""),
       false,
       {"Invalid directory", "        0 file(s) copied"}},
      {"del " + nul("IN\\A.TIC", ""), false, {"File not found"}},
  };
  dir.write("IN/A.TIC", "a");
  dir.mkdir("OUT");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    dir.write("list.txt", "stale\r\n");
    EXPECT_EQ(run(c.line), c.result);
    EXPECT_EQ(console.lines(), c.screen);
    EXPECT_EQ(contents("IN"), Lines{"A.TIC=a"});
    EXPECT_EQ(contents("OUT"), Lines{});
    if (c.line.substr(0, 4) == "dir ") expectHeaderOnly(fileLines("list.txt"));
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosCommandInterpreterTest, LinkToADirectoryIsNoFileToRenameOrDelete) {
  dir.mkdir("OUT/TARGET");
  dir.write("OUT/TARGET/keep.txt", "kept");
  fs::create_directory_symlink("TARGET", dir.path() / "OUT" / "fms1.app");

  EXPECT_FALSE(run("if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app"));
  EXPECT_EQ(console.lines(), Lines{});
  EXPECT_FALSE(run("del C:\\OUT\\FMS1.APP"));
  EXPECT_EQ(console.lines(), Lines{"File not found"});
  EXPECT_TRUE(fs::is_symlink(dir.path() / "OUT" / "fms1.app"));

  // The copy replaces the link itself, not what it points to.
  dir.write("FMS1.APP", "new");
  EXPECT_TRUE(run("copy .\\FMS1.APP C:\\OUT"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "OUT" / "fms1.app"));
  EXPECT_EQ(dir.read("OUT/fms1.app"), "new");
  EXPECT_EQ(contents("OUT/TARGET"), Lines{"keep.txt=kept"});
}
#endif

#ifndef _WIN32  // a case-sensitive host's spellings
TEST_F(DosCommandInterpreterTest, TheExactNameWinsOverAnotherSpelling) {
  struct Case {
    const char* line;
    Lines in;   // entries of IN afterwards
    Lines out;  // entries of OUT afterwards
  };
  const Case cases[] = {
      {"del C:\\IN\\readme", {"README=upper"}, {}},
      {"del C:\\IN\\README", {"readme=lower"}, {}},
      {"if exist C:\\IN\\readme rename C:\\IN\\readme old", {"README=upper", "old=lower"}, {}},
      {"if exist IN\\README rename IN\\README old", {"old=upper", "readme=lower"}, {}},
      {"copy C:\\IN\\readme C:\\OUT", {"README=upper", "readme=lower"}, {"readme=lower"}},
      {"copy IN\\README OUT", {"README=upper", "readme=lower"}, {"README=upper"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove_all(dir.path() / "IN");
    fs::remove_all(dir.path() / "OUT");
    dir.write("IN/readme", "lower");
    dir.write("IN/README", "upper");
    dir.mkdir("OUT");
    EXPECT_TRUE(run(c.line));
    EXPECT_EQ(contents("IN"), c.in);
    EXPECT_EQ(contents("OUT"), c.out);
  }
}
#endif

#ifndef _WIN32  // the free space of statvfs
TEST_F(DosCommandInterpreterTest, TheBytesFreeFigureIsTheFreeSpace) {
  dir.write("IN/A.TXT", "x");
  EXPECT_TRUE(run("dir C:\\IN\\*.* > list.txt"));
  Lines lines = fileLines("list.txt");
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  ASSERT_EQ(last.substr(last.size() - 11), " bytes free");
  const uintmax_t listed = std::stoull(last.substr(0, last.size() - 11));

  struct statvfs volume;
  ASSERT_EQ(statvfs(dir.str().c_str(), &volume), 0);
  const uintmax_t free = static_cast<uintmax_t>(volume.f_bavail) * volume.f_frsize;
  // Other programs write on the same disk meanwhile.
  const uintmax_t slack = std::max<uintmax_t>(free / 100, 64u << 20);
  EXPECT_LE(listed, free + slack);
  EXPECT_GE(listed + slack, free);
}
#endif

// "C:" alone is the current directory of drive C, not its root.
class DosCommandInterpreterBareDriveTest : public DosCommandInterpreterTest {
 protected:
  DosCommandInterpreterBareDriveTest() : work(dir.str(), dir.host("WORK")), inWork(work, console) {
    dir.write("WORK/TK000001.TIC", "tic");
    dir.write("WORK/SUB/B.TXT", "b");
    dir.write("ROOT.TIC", "not listed");
  }
  TestDosPaths work;
  DosCommandInterpreter inWork;
};

TEST_F(DosCommandInterpreterBareDriveTest, ListsAndCopiesIntoTheCurrentDirectory) {
  EXPECT_TRUE(inWork.run("dir C:*.TIC > LIST.TXT"));
  EXPECT_EQ(console.lines(), Lines{});
  Lines entries = entryLines("WORK/LIST.TXT");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].substr(0, 12), "TK000001 TIC");
  EXPECT_EQ(fileLines("WORK/LIST.TXT")[3], " Directory of C:");

  EXPECT_TRUE(inWork.run("copy SUB\\B.TXT C:"));
  EXPECT_EQ(console.lines(), Lines{"        1 file(s) copied"});
  EXPECT_EQ(dir.read("WORK/B.TXT"), "b");
  EXPECT_FALSE(dir.exists("B.TXT"));
}

#ifndef _WIN32  // the files of /proc: a POSIX system's
// A file the system refuses to change, whoever runs the tests: the files of /proc cannot be
// removed or renamed, not even by root.
TEST(DosCommandInterpreterRefusals, DeleteAndRenameRefusedBySystemAreAccessDenied) {
  struct stat info;
  if (stat("/proc/version", &info) != 0 || !S_ISREG(info.st_mode))
    GTEST_SKIP() << "no /proc/version to try";
  ScratchDirectory dir;
  TestDosPaths hostRoot("/", dir.str());
  RecordingConsole console;
  DosCommandInterpreter commands(hostRoot, console);

  EXPECT_FALSE(commands.run("del C:\\proc\\version"));
  EXPECT_FALSE(commands.run("if exist C:\\proc\\version rename C:\\proc\\version VERSION.OLD"));
  EXPECT_EQ(console.lines(), (Lines{"Access denied", "Access denied"}));
  EXPECT_EQ(stat("/proc/version", &info), 0);
}
#endif

// OUT holds fms1.app; FMS1.APP in the current directory is copied over it.
class DosCommandInterpreterCopyFaultTest : public ::testing::Test {
 protected:
  DosCommandInterpreterCopyFaultTest()
      : faults(host), paths(dir.str(), dir.str(), &faults), commands(paths, console) {
    dir.write("FMS1.APP", std::string(100000, 'n'));
    dir.write("OUT/fms1.app", "old");
  }

  // The entries of OUT, hidden ones included: "name=content".
  Lines out() const {
    Lines entries;
    for (const auto& entry : fs::directory_iterator(dir.path() / "OUT")) {
      std::string name = entry.path().filename().string();
      entries.push_back(name + "=" + dir.read("OUT/" + name));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }

  // The name "copy FMS1.APP OUT" copies to: fms1.app as the disk spells it on a case-sensitive
  // host; FMS1.APP as written on a host that folds case (Windows), which finds fms1.app under
  // it. The copy is written under "." + that name + ".copy" first.
#ifdef _WIN32
  static constexpr const char* kTarget = "FMS1.APP";
  static constexpr const char* kTemporary = ".FMS1.APP.copy";
#else
  static constexpr const char* kTarget = "fms1.app";
  static constexpr const char* kTemporary = ".fms1.app.copy";
#endif

  ScratchDirectory dir;
  HostFileSystem host;
  FaultyFileSystem faults;
  TestDosPaths paths;
  RecordingConsole console;
  DosCommandInterpreter commands;
};

TEST_F(DosCommandInterpreterCopyFaultTest, AFailureAfterTheTemporaryFileLeavesTheTargetAsItWas) {
  using Call = FaultyFileSystem::Call;
  struct Case {
    const char* name;
    Call call;
    ErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {"write", Call::Write, ErrorKind::DeviceError, "Access denied"},
      {"write, disk full", Call::Write, ErrorKind::NoRoom, "Insufficient disk space"},
      {"write, too large", Call::Write, ErrorKind::TooLarge, "Insufficient disk space"},
      {"fsync", Call::Sync, ErrorKind::DeviceError, "Access denied"},
      {"fsync, disk full", Call::Sync, ErrorKind::NoRoom, "Insufficient disk space"},
      {"close", Call::Close, ErrorKind::DeviceError, "Access denied"},
      {"rename", Call::Rename, ErrorKind::DeviceError, "Access denied"},
      {"creation", Call::Open, ErrorKind::AccessDenied, "Access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console.events.clear();
    faults.failures = 0;
    faults.fail(c.call, c.kind, kTemporary);
    EXPECT_FALSE(commands.run("copy FMS1.APP OUT"));
    EXPECT_EQ(faults.failures, 1);
    EXPECT_EQ(console.lines(), (Lines{c.message, "        0 file(s) copied"}));
    EXPECT_EQ(out(), Lines{"fms1.app=old"});
  }
  // Short writes are written on until the whole copy is there.
  faults.fail(Call::None, ErrorKind::None, "");
  faults.writeLimit = 777;
  EXPECT_TRUE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(out(), Lines{"fms1.app=" + std::string(100000, 'n')});
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// A file-size limit in the test process stands for a disk without room: the copy's write
// fails with EFBIG (SIGXFSZ ignored) once the limit is reached.
TEST_F(DosCommandInterpreterCopyFaultTest, ACopyWithoutRoomIsInsufficientDiskSpace) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool copied = static_cast<bool>(commands.run("copy FMS1.APP OUT"));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);

  EXPECT_FALSE(copied);
  EXPECT_EQ(console.lines(), (Lines{"Insufficient disk space", "        0 file(s) copied"}));
  EXPECT_EQ(out(), Lines{"fms1.app=old"});
}
#endif

// A listing the system fails is no shorter listing: reading the directory or an entry, or writing
// or closing the listing, ends the run with the failure's number. Only what is missing is
// "File not found" or left out.
TEST(DosCommandInterpreterListingFaults, AFailureOfTheSystemIsARunError) {
  using Call = FaultyFileSystem::Call;
  using Kind = ErrorKind;
  struct Case {
    const char* name;
    Call call;
    Kind kind;
    const char* pathPart;
    int passes;
    int number;  // 0: no run-time error
    Lines screen;
    size_t entries;  // entry lines listed when there is no run-time error
  };
  const Case cases[] = {
      {"directory unreadable", Call::List, Kind::AccessDenied, "/IN", 0, 75, {}, 0},
      {"directory device error", Call::List, Kind::DeviceError, "/IN", 0, 57, {}, 0},
      {"directory out of memory", Call::List, Kind::OutOfMemory, "/IN", 0, 7, {}, 0},
      {"entry cannot be examined", Call::Stat, Kind::DeviceError, "/IN/TK000002.TIC", 0, 57, {}, 0},
      {"entry refused", Call::Stat, Kind::AccessDenied, "/IN/TK000001.TIC", 0, 75, {}, 0},
      {"dot entry cannot be examined", Call::Stat, Kind::DeviceError, "/IN/..", 0, 57, {}, 0},
      {"listing full", Call::Write, Kind::NoRoom, "list.txt", 0, 61, {}, 0},
      {"listing short, then fails", Call::Write, Kind::DeviceError, "list.txt", 2, 57, {}, 0},
      {"listing refused", Call::Write, Kind::AccessDenied, "list.txt", 0, 75, {}, 0},
      {"listing close", Call::Close, Kind::NoRoom, "list.txt", 0, 61, {}, 0},
      {"directory gone", Call::List, Kind::NotFound, "/IN", 0, 0, {"File not found"}, 0},
      {"entry gone", Call::Stat, Kind::NotFound, "/IN/TK000001.TIC", 0, 0, {}, 3},
      {"entry a loop", Call::Stat, Kind::Loop, "/IN/TK000001.TIC", 0, 0, {}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.write("IN/TK000001.TIC", "one");
    dir.write("IN/TK000002.TIC", "two");
    HostFileSystem host;
    FaultyFileSystem faults(host);
    faults.writeLimit = 30;
    TestDosPaths paths(dir.str(), dir.str(), &faults);
    RecordingConsole console;
    DosCommandInterpreter commands(paths, console);
    faults.fail(c.call, c.kind, c.pathPart, c.passes);
    if (c.number != 0) {
      expectRunError(c.number, [&] { commands.run("dir C:\\IN\\*.* > list.txt"); });
    } else {
      EXPECT_EQ(static_cast<bool>(commands.run("dir C:\\IN\\*.* > list.txt")), c.entries > 0);
      std::string text = dir.read("list.txt");
      EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')),
                kHeaderLines + (c.entries > 0 ? c.entries + 2 : 0));
    }
    EXPECT_GE(faults.failures, 1);
    EXPECT_EQ(console.lines(), c.screen);
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosCommandInterpreterCopyFaultTest, WhateverStandsUnderTheTemporaryNameGoesFirst) {
  dir.write("victim.txt", "victim");
  fs::create_symlink("../victim.txt", dir.path() / "OUT" / ".fms1.app.copy");
  EXPECT_TRUE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(dir.read("victim.txt"), "victim");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "OUT" / "fms1.app")));
  EXPECT_EQ(out(), Lines{"fms1.app=" + std::string(100000, 'n')});

  // A leftover copy of a killed run.
  dir.write("OUT/.fms1.app.copy", "partial");
  EXPECT_TRUE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(out(), Lines{"fms1.app=" + std::string(100000, 'n')});
}
#endif

TEST_F(DosCommandInterpreterCopyFaultTest, ATemporaryFileThatCannotBeMadeIsAccessDenied) {
  const Lines denied = {"Access denied", "        0 file(s) copied"};
  dir.mkdir("OUT/.fms1.app.copy/inside");
  EXPECT_FALSE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(console.lines(), denied);
  EXPECT_EQ(dir.read("OUT/fms1.app"), "old");
  EXPECT_TRUE(fs::is_directory(dir.path() / "OUT" / ".fms1.app.copy" / "inside"));
  fs::remove_all(dir.path() / "OUT" / ".fms1.app.copy");

  // Whatever the system says of the creation, even that the disk is full.
  console.events.clear();
  faults.fail(FaultyFileSystem::Call::Open, ErrorKind::NoRoom, kTemporary);
  EXPECT_FALSE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(console.lines(), denied);
  EXPECT_EQ(out(), Lines{"fms1.app=old"});
}

// The copy is written under "." + NAME + ".copy" next to its target NAME, then renamed to NAME.
TEST_F(DosCommandInterpreterCopyFaultTest, TheRenameIsMadeDurable) {
  struct Case {
    const char* line;
    const char* target;
  };
  const Case cases[] = {
      {"copy FMS1.APP OUT", kTarget},
      {"copy FMS1.APP OUT\\fms7.app", "fms7.app"},
  };
  const std::string outDir = dir.host("OUT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    faults.trace.clear();
    EXPECT_TRUE(commands.run(c.line));
    const std::string temporary = hostChild(outDir, "." + std::string(c.target) + ".copy");
    EXPECT_EQ(faults.trace,
              (Lines{"sync " + temporary, "rename " + temporary + " " + hostChild(outDir, c.target),
                     "sync " + outDir}));
  }
  EXPECT_EQ(out(), (Lines{"fms1.app=" + std::string(100000, 'n'),
                          "fms7.app=" + std::string(100000, 'n')}));
}

// A name that another process makes after the command looked for it is never replaced: the
// rename fails as if the name had been there, and the run's names of the directory now hold it.
TEST_F(DosCommandInterpreterCopyFaultTest, ANamePlantedAfterTheLookIsNeverReplaced) {
  struct Case {
    const char* line;
    const char* planted;  // made in OUT when the rename to it is called
    Lines screen;
  };
  const Lines notCopied = {"Access denied", "        0 file(s) copied"};
  const Case cases[] = {
      {"if exist OUT\\fms1.app rename OUT\\fms1.app fms2.app",
       "fms2.app",
       {"Duplicate file name or file not found"}},
      {"copy FMS1.APP OUT\\fms7.app", "fms7.app", notCopied},
      {"copy FMS1.APP OUT\\", "FMS1.APP", notCopied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string planted = c.planted;
    fs::remove_all(dir.path() / "OUT");
    dir.write("OUT/spare.app", "spare");
    // The copy into OUT finds no file of its name there in any case.
    if (planted != "FMS1.APP") dir.write("OUT/fms1.app", "old");
    TestDosPaths run(dir.str(), dir.str(), &faults);
    DosCommandInterpreter interpreter(run, console);
    console.events.clear();
    faults.beforeRename = [&](const std::string& into) {
      if (into == dir.host("OUT/") + planted) dir.write("OUT/" + planted, "planted");
    };

    EXPECT_FALSE(interpreter.run(c.line));
    EXPECT_EQ(console.lines(), c.screen);
    EXPECT_EQ(dir.read("OUT/" + planted), "planted");
    if (planted != "FMS1.APP") {
      EXPECT_EQ(dir.read("OUT/fms1.app"), "old");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "OUT" / ("." + planted + ".copy")));

    // The run's names of OUT hold the planted name now: a rename onto it is refused without a
    // try.
    faults.beforeRename = nullptr;
    faults.trace.clear();
    console.events.clear();
    EXPECT_FALSE(interpreter.run("if exist OUT\\spare.app rename OUT\\spare.app " + planted));
    EXPECT_EQ(console.lines(), Lines{"Duplicate file name or file not found"});
    EXPECT_EQ(faults.trace, Lines{});
  }
}

// The same tree as DosCommandInterpreterTest, counting the directory reads.
class DosCommandInterpreterReadsTest : public ::testing::Test {
 protected:
  DosCommandInterpreterReadsTest()
      : counting(host), paths(dir.str(), dir.str(), &counting), commands(paths, console) {}

  int readsOf(const std::string& relative) const { return counting.listsOf(dir.host(relative)); }

  ScratchDirectory dir;
  HostFileSystem host;
  CountingFileSystem counting;
  TestDosPaths paths;
  RecordingConsole console;
  DosCommandInterpreter commands;
};

// A run reads a directory once: what another process changes there afterwards is not in its
// names, whatever the directory's times say.
TEST_F(DosCommandInterpreterReadsTest, ListingsReadTheirDirectoryOnceForTheRun) {
  dir.write("IN/TK000001.TIC", "x");
  dir.write("IN/prog.zip", "x");

  // A pattern is not looked up as a name, and the second listing takes the names of the first.
  EXPECT_TRUE(commands.run("dir IN\\*.tic > list.txt"));
  EXPECT_EQ(readsOf("IN"), 1);
  EXPECT_TRUE(commands.run("dir in\\TK??????.TIC > list.txt"));
  EXPECT_TRUE(commands.run("dir IN\\*.* > list.txt"));
  EXPECT_EQ(readsOf("IN"), 1);

  dir.write("IN/new.zip", "x");
  EXPECT_TRUE(commands.run("dir IN\\*.* > list.txt"));
  EXPECT_EQ(readsOf("IN"), 1);
  EXPECT_EQ(dir.read("list.txt").find("NEW      ZIP"), std::string::npos);
}

// Two listings of one directory in a row stat each entry once, while nothing else came between
// them and the run changed no name there.
TEST_F(DosCommandInterpreterReadsTest, TwoListingsInARowStatEachEntryOnce) {
  dir.write("IN/TK000001.TIC", "x");
  dir.write("IN/prog.zip", "x");
  auto statsOf = [&](const std::string& name) { return counting.statsOf(dir.host("IN/") + name); };
  struct Step {
    const char* line;
    int ticStats;  // stats of IN/TK000001.TIC so far
    int zipStats;
  };
  const Step steps[] = {
      {"dir IN\\*.tic > list.txt", 1, 0},
      {"dir IN\\*.* > list2.txt", 1, 1},
      {"dir IN\\*.* > list.txt", 1, 1},
      {"del list2.txt", 1, 1},  // another command: the next listing looks again
      {"dir IN\\*.* > list.txt", 2, 2},
      {"dir IN\\*.* > IN\\list.txt", 3, 3},  // the listing itself changes the directory
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    commands.run(step.line);
    EXPECT_EQ(statsOf("TK000001.TIC"), step.ticStats);
    EXPECT_EQ(statsOf("prog.zip"), step.zipStats);
  }
  EXPECT_NE(dir.read("IN/list.txt").find("LIST     TXT"), std::string::npos);
}

// The series moves up with one read of its directory; the program's own renames, deletions and
// creations are in the names kept, and a name that is not there costs no look at the disk.
TEST_F(DosCommandInterpreterReadsTest, TheSeriesMovesUpWithOneReadOfItsDirectory) {
  using Is = CommandResult::Is;
  for (int n = 1; n <= 5; ++n) dir.write("OUT/fms" + std::to_string(n) + ".app", std::to_string(n));
  for (int n = 50; n >= 1; --n) {
    const std::string name = "OUT\\fms" + std::to_string(n) + ".app";
    EXPECT_EQ(
        commands
            .run("if exist " + name + " rename " + name + " fms" + std::to_string(n + 1) + ".app")
            .is,
        n <= 5 ? Is::Done : Is::NotRun);
  }
  EXPECT_EQ(readsOf("OUT"), 1);
  EXPECT_EQ(counting.statsOf(dir.host("OUT/fms30.app")), 0);
  EXPECT_EQ(dir.read("OUT/fms6.app"), "5");
  EXPECT_FALSE(dir.exists("OUT/fms1.app"));

  // Names looked up in another case, so that the kept names are searched.
  struct Step {
    const char* line;
    Is is;
  };
  const Step steps[] = {
      {"if exist OUT\\FMS1.APP rename OUT\\FMS1.APP fms9.app", Is::NotRun},  // renamed away
      {"if exist OUT\\FMS6.APP rename OUT\\FMS6.APP FMS5.APP", Is::NameTaken},
      {"if exist OUT\\FMS6.APP rename OUT\\FMS6.APP FMS8.APP", Is::Done},
      {"del OUT\\FMS8.APP", Is::Done},
      {"del OUT\\FMS8.APP", Is::Failed},
      {"dir OUT\\*.* > OUT\\LIST.TXT", Is::Done},  // made here, then looked up below
      {"del OUT\\list.txt", Is::Done},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    EXPECT_EQ(commands.run(step.line).is, step.is);
  }
  EXPECT_EQ(readsOf("OUT"), 1);
  EXPECT_FALSE(dir.exists("OUT/FMS8.APP"));
  EXPECT_FALSE(dir.exists("OUT/LIST.TXT"));
}

// The lock on a directory itself, named as the directory part of a path.
TEST_F(DosCommandInterpreterReadsTest, LocksADirectoryItself) {
  dir.write("OUT/fms1.app", "member");
  dir.write("file.txt", "a file");
  auto lockedElsewhere = [&](const std::string& relative) {
    std::unique_ptr<Directory> open;
    std::unique_ptr<HeldLock> held;
    EXPECT_FALSE(host.openDirectory(dir.str() + relative, open));
    return open && open->lockDirectory(DirectoryRole::Output, LockMode::NoWait, held).kind() ==
                       ErrorKind::WouldBlock;
  };
  struct Case {
    const char* directory;
    DirectoryLock answer;
    const char* locked;  // the directory then locked, below the scratch directory
  };
  const Case cases[] = {
      {"C:\\OUT\\", DirectoryLock::Held, "/OUT"},
      {"out\\", DirectoryLock::Held, "/OUT"},
      {"C:\\OUT\\\\", DirectoryLock::Held, "/OUT"},
      {"\\", DirectoryLock::Held, ""},
      {"C:\\", DirectoryLock::Held, ""},
      {"C:\\NOPE\\", DirectoryLock::None, nullptr},
      {"C:\\file.txt\\", DirectoryLock::None, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    std::unique_ptr<HeldLock> held;
    EXPECT_EQ(commands.lockDirectory(c.directory, LockMode::NoWait, held), c.answer);
    EXPECT_EQ(held != nullptr, c.locked != nullptr);
    if (c.locked != nullptr) {
      EXPECT_TRUE(lockedElsewhere(c.locked));
    }
    held.reset();
    EXPECT_FALSE(lockedElsewhere("/OUT"));
    EXPECT_FALSE(lockedElsewhere(""));
  }

  // Held by another: busy without waiting.
  std::unique_ptr<Directory> out;
  std::unique_ptr<HeldLock> other;
  ASSERT_FALSE(host.openDirectory(dir.host("OUT"), out));
  ASSERT_FALSE(out->lockDirectory(DirectoryRole::Output, LockMode::NoWait, other));
  std::unique_ptr<HeldLock> held;
  EXPECT_EQ(commands.lockDirectory("OUT\\", LockMode::NoWait, held), DirectoryLock::Busy);
  EXPECT_EQ(held, nullptr);
  other.reset();
  EXPECT_EQ(commands.lockDirectory("OUT\\", LockMode::Wait, held), DirectoryLock::Held);
}

// Once the lock is held, the directory's names are read again: what another run did there
// before is seen.
TEST_F(DosCommandInterpreterReadsTest, ALockedDirectoryIsReadAfresh) {
  dir.write("OUT/fms1.app", "member");
  EXPECT_FALSE(commands.run("if exist OUT\\fms2.app rename OUT\\fms2.app fms3.app"));
  EXPECT_EQ(readsOf("OUT"), 1);
  dir.write("OUT/fms2.app", "another run's");

  std::unique_ptr<HeldLock> held;
  ASSERT_EQ(commands.lockDirectory("OUT\\", LockMode::NoWait, held), DirectoryLock::Held);
  EXPECT_TRUE(commands.run("if exist OUT\\fms2.app rename OUT\\fms2.app fms3.app"));
  EXPECT_EQ(readsOf("OUT"), 2);
  EXPECT_EQ(dir.read("OUT/fms3.app"), "another run's");
}

#ifndef _WIN32  // Windows renames no directory a process holds open (see win32_file_system_test.cc)
// A directory renamed away and replaced while the run goes on is not followed: the run goes on
// in the directory it opened.
TEST_F(DosCommandInterpreterReadsTest, ADirectoryReplacedUnderTheRunIsNotFollowed) {
  dir.write("OUT/fms1.app", "member");
  dir.write("FMS1.APP", "entries");
  EXPECT_TRUE(commands.run("if exist OUT\\fms1.app rename OUT\\fms1.app fms2.app"));
  fs::rename(dir.path() / "OUT", dir.path() / "MOVED");
  dir.write("OUT/planted.txt", "planted");
  EXPECT_TRUE(commands.run("copy FMS1.APP OUT"));
  EXPECT_EQ(dir.read("MOVED/FMS1.APP"), "entries");
  EXPECT_EQ(dir.read("MOVED/fms2.app"), "member");
  EXPECT_EQ(dir.read("OUT/planted.txt"), "planted");
  EXPECT_FALSE(dir.exists("OUT/fms1.app"));
}
#endif

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// "if exist" and "del" take an entry's type from the directory's reading where it tells one:
// the same answers as a look at each entry gives, with no look but at a link (what it leads to
// decides) or an entry whose type the reading left open. The run's own changes keep the types.
TEST(DosCommandInterpreterEntryTypes, IfExistAndDelTakeTheTypeTheReadingTells) {
  struct Case {
    const char* name;  // in OUT
    bool regular;      // what "if exist" finds: the rename is made
    int stats;         // looks at the entry when the reading tells types
  };
  const Case cases[] = {
      {"file.app", true, 0},  {"untyped.app", true, 1},     {"tofile.app", true, 2},
      {"sub.app", false, 0},  {"tosub.app", false, 2},      {"dangling.app", false, 2},
      {"pipe.app", false, 0}, {"untypedsub.app", false, 1},
  };
  for (bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "types told" : "no types told");
    ScratchDirectory dir;
    dir.write("OUT/file.app", "file");
    dir.write("OUT/untyped.app", "untyped");
    dir.write("target.txt", "target");
    fs::create_symlink("../target.txt", dir.path() / "OUT" / "tofile.app");
    dir.mkdir("OUT/sub.app");
    dir.mkdir("OUT/untypedsub.app");
    fs::create_directory_symlink("sub.app", dir.path() / "OUT" / "tosub.app");
    fs::create_symlink("gone.txt", dir.path() / "OUT" / "dangling.app");
    ASSERT_EQ(mkfifo((dir.path() / "OUT" / "pipe.app").c_str(), 0600), 0);
    HostFileSystem host;
    CountingFileSystem types(host);
    if (typed) {
      types.untyped = {"untyped.app", "untypedsub.app"};
    } else {
      for (const Case& c : cases) types.untyped.insert(c.name);
    }
    TestDosPaths paths(dir.str(), dir.str(), &types);
    RecordingConsole console;
    DosCommandInterpreter commands(paths, console);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string name = std::string("OUT\\") + c.name;
      EXPECT_EQ(commands.run("if exist " + name + " rename " + name + " moved.app").is,
                c.regular ? CommandResult::Is::Done : CommandResult::Is::NotRun);
      if (c.regular) {
        EXPECT_TRUE(commands.run("del OUT\\moved.app"));
      }
      const int looks = types.statsOf(dir.host("OUT/") + c.name);
      EXPECT_EQ(typed ? looks : std::min(looks, 1), typed ? c.stats : 1);
    }
    EXPECT_FALSE(dir.exists("OUT/moved.app"));
    EXPECT_TRUE(dir.exists("OUT/sub.app"));
    EXPECT_EQ(dir.read("target.txt"), "target");

    // A file the run made, and one it renamed, are regular files without a look.
    dir.write("FMS1.APP", "entries");
    EXPECT_TRUE(commands.run("copy FMS1.APP OUT"));
    EXPECT_TRUE(commands.run("if exist OUT\\fms1.app rename OUT\\fms1.app fms2.app"));
    EXPECT_TRUE(commands.run("if exist OUT\\FMS2.APP rename OUT\\FMS2.APP fms3.app"));
    EXPECT_TRUE(commands.run("del OUT\\fms3.app"));
    if (typed) {
      EXPECT_EQ(types.statsOf(dir.host("OUT/fms1.app")), 0);
      EXPECT_EQ(types.statsOf(dir.host("OUT/fms2.app")), 0);
      EXPECT_EQ(types.statsOf(dir.host("OUT/fms3.app")), 0);
    }
    EXPECT_FALSE(dir.exists("OUT/fms3.app"));
    EXPECT_EQ(console.lines(), Lines({"        1 file(s) copied"}));
  }
}
#endif

}  // namespace
}  // namespace kalder
