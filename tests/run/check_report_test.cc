/*
 * Makes whole dry runs on a small tree in a temp dir and checks the report, the exit status and
 * that no log or delivery appears. A test writes the tree, spoils one thing in it or in a wrapping
 * file system, calls check() or checkOn(), and looks for exact lines with hasLine(). Both lead to
 * checkWith(), which takes its options from fixture fields, so a test sets skipEmpty, noWait or
 * user before the call. The report goes to a file in a second directory and from there into out,
 * while messages about the dry run itself go to errors.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/host_file_system.h"
#ifndef _WIN32
#include "platform/host/posix_start_up.h"
#endif
#include "run/host_run.h"
#include "support/faulty_file_system.h"
#include "support/fixed_clock.h"
#include "support/scratch_directory.h"

namespace kalder {
namespace {

using testing::dosText;
using Lines = std::vector<std::string>;
using Call = testing::FaultyFileSystem::Call;

constexpr const char* kReportName = "report.txt";

class CheckReportTest : public ::testing::Test {
 protected:
  // One TIC file and its program file, an area file and an empty output directory.
  void writeTree(const Lines& settings) {
    dir.write("kalder.cfg", dosText(settings));
    dir.write("TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"}));
    dir.write("IN/TK000001.TIC",
              dosText({"Area UTILS", "File ARCMAN.ZIP", "Desc Archive manager", "Crc 0"}));
    // The length is the 912 in the expected entry lines.
    dir.write("IN/ARCMAN.ZIP", std::string(912, 'z'));
    dir.mkdir("OUT");
  }
  // The five settings a run keeps: title, inbound directory, area file, output directory and
  // width. The inbound directory ends in a backslash because file names are put right behind it.
  void writeTree() { writeTree({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"}); }

  // Returns the exit status: 0 if a run now would deliver, or has nothing to do under
  // --skip-empty, 3 if it would end without a delivery, 1 if the report itself cannot be written.
  int check(TicNames names = TicNames::TkOnly) {
    HostFileSystem fs;
    return checkOn(fs, names);
  }

  // The dry run on the host fs, its report written to a file outside the tree and read back
  // into out.
  int checkOn(FileSystem& fs, TicNames names = TicNames::TkOnly) {
    // The report file goes through the real file system even if fs is faulty, so a planted failure
    // hits the dry run and not the writing of its report.
    HostFileSystem real;
    // CreateNew refuses a file that exists, and a test may call check() several times.
    std::filesystem::remove(reports.path() / kReportName);
    std::unique_ptr<Directory> directory;
    std::unique_ptr<File> report;
    if (real.openDirectory(reports.str(), directory) ||
        directory->open(kReportName, FileAccess::CreateNew, report))
      throw std::runtime_error("cannot create the report file");
    const int status = checkWith(fs, names, *report);
    // Closed before it is read back, so that out gets the whole report.
    report->close();
    out.str(reports.read(kReportName));
    return status;
  }

  int checkWith(FileSystem& fs, TicNames names, File& report) {
    // Both streams start empty, so a later look at errors sees the last dry run alone. checkOn()
    // fills out after this returns; it stays empty for a test that calls checkWith() itself.
    out.str("");
    errors.str("");
    CheckOptions options;
    options.ticNames = names;
    options.lockName = "kalder.lck";
#ifndef _WIN32
    // Answers as if the process ran under the fixture's user, so a test can play root without
    // being root.
    options.otherOwner = [this](const std::string& directory) {
      return otherOwnerAs(user, directory);
    };
#endif
    options.skipEmpty = skipEmpty;
    options.noWait = noWait;
    return checkKalder(fs, dir.str(), dir.str(), clock, options, report, errors);
  }

  // Compares whole lines, leading blanks included, where hasText() below finds a text anywhere;
  // expected lines therefore carry the indent of the report.
  bool hasLine(const std::string& line) const {
    std::istringstream lines(out.str());
    for (std::string got; std::getline(lines, got);)
      if (got == line) return true;
    return false;
  }
  bool hasText(const std::string& text) const { return out.str().find(text) != std::string::npos; }

  testing::ScratchDirectory dir;
  testing::ScratchDirectory reports;
  testing::FixedClock clock;
#ifdef _WIN32
  uint32_t user = 1;  // no superuser on Windows
#else
  uint32_t user = static_cast<uint32_t>(geteuid());
#endif
  bool skipEmpty = false;  // the dry run of a run with --skip-empty
  bool noWait = false;     // --no-wait
  std::ostringstream out;
  std::ostringstream errors;
};

TEST_F(CheckReportTest, WarnsOfEachSettingsTrap) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    Lines settings;
    std::string warning;  // after "  warning: "
    int status;
  };
  const Case cases[] = {
      {"a # line",
       {"# my settings", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: begins with \"#\" and is taken as kept line 1 (the title): only \";\" starts a "
       "comment",
       3},
      {"an empty kept line",
       {"My BBS", "", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: is empty and is taken as kept line 2 (the inbound directory)",
       3},
      {"an inbound directory without its separator",
       {"My BBS", ".\\IN", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: the inbound directory \".\\IN\" does not end with \"\\\": file names are put "
       "right behind it, as in \".\\INTK000001.TIC\"",
       3},
      {"a title beginning with END",
       {"ENDLESS FILES BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: the title begins with \"END\", which ends the reading: no setting is taken",
       3},
      {"END before the width",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", "END", ".\\OUT", "DL44"},
       "line 4: kept line 4 (the output directory) begins with \"END\", which ends the reading "
       "before the width",
       3},
      {"a tab in a path",
       {"My BBS", ".\\IN\\\t", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: a tab in the inbound directory \".\\IN\\\\x09\"",
       3},
      {"a blank in a path",
       {"My BBS", ".\\IN\\", ".\\ TICK.CFG", ".\\OUT", "DL44"},
       "line 3: a blank in the area file \".\\ TICK.CFG\"",
       3},
      {"a byte-order mark before a comment",
       {bom + "; settings", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of kept line 1 (the "
       "title); save the file without it",
       3},
      {"a byte-order mark in a path",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", bom + ".\\OUT", "DL44"},
       "line 4: holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of kept line 4 (the "
       "output directory); save the file without it",
       3},
      {"a width in lower case",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "dl44"},
       "line 5: \"dl44\" is not exactly REVERSE or DL40 to DL46 (upper case, no blank): it is "
       "passed over",
       3},
      {"a width with a blank",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL 44"},
       "line 5: \"DL 44\" is not DL40 to DL46 (upper case, no blank)",
       3},
      {"a width out of range on line 6",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "REVERSE", "DL47"},
       "line 6: \"DL47\" is not DL40 to DL46 (upper case, no blank)",
       3},
      {"REVERSE misspelt",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "REVERSED", "DL44"},
       "line 5: \"REVERSED\" is not exactly REVERSE: the order stays normal",
       0},
      {"REVERSE in mixed case",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "Reverse", "DL44"},
       "line 5: \"Reverse\" is not exactly REVERSE or DL40 to DL46 (upper case, no blank): it is "
       "passed over",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the settings of the case before; the tree needs no other reset, as the cases
    // differ in that one file.
    writeTree(c.settings);
    EXPECT_EQ(check(), c.status) << out.str();
    EXPECT_TRUE(hasLine("  warning: " + c.warning)) << out.str();
  }
}

TEST_F(CheckReportTest, CleanSettingsGiveNoWarningAndDeliver) {
  writeTree({"; comment", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44", "after"});
  EXPECT_EQ(check(), 0) << out.str();
  EXPECT_TRUE(hasLine("  no warnings")) << out.str();
  EXPECT_TRUE(hasLine("  line 7, ignored: \"after\" after the last setting: not used"))
      << out.str();
  EXPECT_TRUE(hasLine("  line 4, kept 3: \".\\TICK.CFG\" the area file -> " + dir.host("TICK.CFG") +
                      " (a file)"))
      << out.str();
  EXPECT_TRUE(
      hasLine("    |ARCMAN.ZIP        912  03-15-94  Archive manager                   "
              "          UTL"))
      << out.str();
  EXPECT_TRUE(hasLine("Verdict: a run now delivers 1 entry to .\\OUT as fms1.app")) << out.str();
  EXPECT_EQ(errors.str(), "");
  // A dry run leaves neither a log nor a delivery. The output name is looked up in both spellings,
  // since the host may tell upper from lower case.
  EXPECT_FALSE(dir.exists("kalder.log"));
  EXPECT_FALSE(dir.exists("OUT/fms1.app"));
  EXPECT_FALSE(dir.exists("OUT/FMS1.APP"));
}

TEST_F(CheckReportTest, SaysWhatARunWithSkipEmptyDoes) {
  const std::string nothing = "  with --skip-empty a run now changes nothing";
  const std::string same = "  with --skip-empty a run now does the same as without it";
  struct Case {
    const char* name;
    std::function<void()> change;  // made to the tree of one TIC file with its file
    bool skipEmpty;
    int status;
    std::string line;  // the line of the last section before the verdict
    std::string verdict;
  };
  // The line above the verdict tells what the option would do, whether or not it was given. An
  // idle inbound therefore shows the same line twice but ends differently: status 3 without the
  // option, 0 with it. The last two cases also have an idle inbound, yet the option does not cover
  // them: the missing width and the missing area file still end the run with their own report and
  // status 3.
  const Case cases[] = {
      {"an idle inbound", [&] { std::filesystem::remove_all(dir.path() / "IN/TK000001.TIC"); },
       false, 3, nothing,
       "a run now ends with the failure report: the inbound's listing names no TIC file"},
      {"an idle inbound, --skip-empty",
       [&] { std::filesystem::remove_all(dir.path() / "IN/TK000001.TIC"); }, true, 0, nothing,
       "with --skip-empty a run now changes nothing: the inbound's listing names no TIC file"},
      {"a TIC file without its file, --skip-empty",
       [&] { std::filesystem::remove(dir.path() / "IN/ARCMAN.ZIP"); }, true, 0, nothing,
       "with --skip-empty a run now changes nothing: none of the 1 TIC file(s) yields an entry"},
      {"a TIC file with its file", [] {}, false, 0, same,
       "a run now delivers 1 entry to .\\OUT as fms1.app"},
      {"a TIC file with its file, --skip-empty", [] {}, true, 0, same,
       "a run now delivers 1 entry to .\\OUT as fms1.app"},
      {"no description width, --skip-empty",
       [&] {
         std::filesystem::remove_all(dir.path() / "IN/TK000001.TIC");
         dir.write("kalder.cfg", dosText({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL47"}));
       },
       true, 3, same,
       "a run now ends with the Dlerror report: line 5 \"DL47\" is not DL40 to DL46"},
      {"a missing area file, --skip-empty",
       [&] {
         std::filesystem::remove_all(dir.path() / "IN/TK000001.TIC");
         std::filesystem::remove(dir.path() / "TICK.CFG");
       },
       true, 3, same,
       "a run now ends with the report of error 53: the area file .\\TICK.CFG (" +
           dir.host("TICK.CFG") + ") was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes delete files that the next case needs, so each case starts from an empty
    // directory.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    writeTree();
    c.change();
    skipEmpty = c.skipEmpty;
    EXPECT_EQ(check(), c.status) << out.str();
    // Cuts the report at the heading of its fifth section; if that were missing, substr would
    // throw and fail the test.
    const std::string end = out.str().substr(out.str().find("\n5. The end of the run\n"));
    // Ties the line to the verdict: it must stand directly above it.
    EXPECT_NE(end.find("\n" + c.line + "\nVerdict: " + c.verdict + "\n"), std::string::npos)
        << out.str();
    // The two lines exclude each other in the whole report, not just in this section.
    EXPECT_EQ(out.str().find(c.line == nothing ? same : nothing), std::string::npos) << out.str();
  }
}

TEST_F(CheckReportTest, NamesTheAreaFilesFaults) {
  writeTree({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"});
  // Areas are counted by their AREA lines: 1 is UTILS with UTL, 2 NEWS without a code, 3 UTILS
  // again with UT2, 4 a bare AREA, 5 LAST without a code. That makes 5 areas, 2 with a code, and
  // the tag UTILS in areas 1 and 3. These are warnings only, so the status stays 0.
  dir.write("TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL",
                                 "AREA C:\\FILES\\NEWS NEWS", "AREA C:\\FILES\\U2 UTILS", "x",
                                 "Code UT2", "AREA", "AREA C:\\FILES\\LAST LAST"}));
  EXPECT_EQ(check(), 0) << out.str();
  for (const char* line :
       {"  5 area(s), 2 with a code", "  warning: area 2 (NEWS): an AREA line without a code line",
        "  warning: area 4: an AREA line without a blank, no tag",
        "  warning: area 5 (LAST): an AREA line without a code line",
        "  warning: the tag UTILS appears 2 times (areas 1, 3); the first with a code is used"})
    EXPECT_TRUE(hasLine(line)) << line << "\n" << out.str();
}

// An area file that gives no code at all is said to: every entry's code is then "...".
TEST_F(CheckReportTest, SaysWhenNoAreaHasACode) {
  struct Case {
    Lines areaFile;
    std::string warning;
  };
  // A missing code does not stop a delivery, so the status is 0 in both cases. The second file is
  // all comments: a line that begins with ";" gives no area.
  const Case cases[] = {
      {{"AREA C:\\FILES\\UTIL UTILS", "Utility programs"},
       "  warning: no area has a code line: every entry gets the code \"...\""},
      {{"; TICK's areas, all commented out", "; AREA C:\\FILES\\UTIL UTILS"},
       "  warning: the area file holds no AREA line: every entry gets the code \"...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    writeTree({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"});
    dir.write("TICK.CFG", dosText(c.areaFile));
    EXPECT_EQ(check(), 0) << out.str();
    EXPECT_TRUE(hasLine(c.warning)) << out.str();
  }
}

// Lines a report must hold and lines it must not, in a table of whole dry runs.
struct Expected {
  // Whole lines that must appear, indent included. An empty list asks for nothing, so a case fills
  // just the kinds it needs.
  Lines present;
  Lines absent;           // lines that must not appear
  Lines absentText = {};  // texts that must appear in no line
};

// hasLine is passed in because this function stands outside the fixture. The checks do not stop at
// the first miss, so one dry run shows every expectation that failed, each with the full report.
void expectReport(const std::string& report, const Expected& expected,
                  const std::function<bool(const std::string&)>& hasLine) {
  for (const std::string& line : expected.present)
    EXPECT_TRUE(hasLine(line)) << "missing: " << line << "\n" << report;
  for (const std::string& line : expected.absent)
    EXPECT_FALSE(hasLine(line)) << "present: " << line << "\n" << report;
  for (const std::string& text : expected.absentText)
    EXPECT_EQ(report.find(text), std::string::npos) << "present: " << text << "\n" << report;
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(CheckReportTest, TriesTheRunLockAndLetsItGo) {
  const std::string entry =
      "    |ARCMAN.ZIP        912  03-15-94  Archive manager                             UTL";
  struct Case {
    const char* name;
    std::function<void(const std::string& lock)> plant;
    int status;
    Expected expected;
    bool rootPasses = true;  // root is refused the same
  };
  // Without the lock a run ends before it starts, so nothing further is read: the entry line is
  // absent and the status is 3. A missing lock file is no obstacle, since a run creates it. A link
  // is refused whether it leads to a file or nowhere, so a dangling one does not pass as a missing
  // file. The two permission cases set rootPasses to false, as permission bits do not hold root
  // back.
  const Case cases[] = {
      {"no lock file",
       [](const std::string&) {},
       0,
       {{"  run lock kalder.lck: missing: a run creates it", "  no warnings", entry,
         "Verdict: a run now delivers 1 entry to .\\OUT as fms1.app"},
        {}}},
      {"a free lock file",
       [this](const std::string&) { dir.write("kalder.lck", ""); },
       0,
       {{"  run lock kalder.lck: free: a run takes it now", "  no warnings", entry},
        {"  run lock kalder.lck: missing: a run creates it"}}},
      {"a lock file that is a directory",
       [this](const std::string&) { dir.mkdir("kalder.lck"); },
       3,
       {{"  run lock kalder.lck: a run cannot lock it: Is a directory",
         "  warning: kalder.lck: a run cannot lock it (Is a directory) and ends before it starts",
         "  not read: the run ends before it starts (see the verdict)",
         "Verdict: a run now ends before it starts: cannot lock kalder.lck: Is a directory"},
        {entry, "  present: none", "  no warnings",
         "  the series has room: .\\FMS1.APP is delivered as the new fms1.app"},
        {"is delivered as the new fms1.app", "line 1,"}}},
      {"a lock file that is a link",
       [](const std::string& lock) { std::filesystem::create_symlink("kalder.cfg", lock); },
       3,
       {{"Verdict: a run now ends before it starts: cannot lock kalder.lck: it is a symbolic "
         "link, which a run never follows (Too many levels of symbolic links)"},
        {entry},
        {"is delivered as the new fms1.app"}}},
      {"a dangling link as the lock file",
       [](const std::string& lock) { std::filesystem::create_symlink("nowhere", lock); },
       3,
       {{"Verdict: a run now ends before it starts: cannot lock kalder.lck: it is a symbolic "
         "link, which a run never follows (Too many levels of symbolic links)"},
        {entry}}},
      {"a lock file only to be read",
       [this](const std::string& lock) {
         dir.write("kalder.lck", "");
         // Taking the lock needs more than read access, so this mode is enough to have it refused.
         std::filesystem::permissions(lock, std::filesystem::perms::owner_read);
       },
       3,
       {{"Verdict: a run now ends before it starts: cannot lock kalder.lck: Permission denied"},
        {entry}},
       false},
      {"a missing lock file in a directory that may not change",
       [this](const std::string&) {
         // The directory can still be read and entered, but no file can be created in it.
         std::filesystem::permissions(
             dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
       },
       3,
       {{"  run lock kalder.lck: a run cannot lock it: Permission denied",
         "Verdict: a run now ends before it starts: cannot lock kalder.lck: Permission denied"},
        {entry}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (user == 0 && !c.rootPasses) continue;
    // The directory gets its rights back first; while it is read-only, nothing in it can be
    // deleted by an ordinary user.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    // remove_all takes whatever the case before has planted: a file, a directory or the link
    // itself, not its target.
    std::filesystem::remove_all(dir.path() / "kalder.lck");
    writeTree();
    const std::string lock = (dir.path() / "kalder.lck").string();
    c.plant(lock);
    EXPECT_EQ(check(), c.status) << out.str();
    expectReport(out.str(), c.expected, [this](const std::string& l) { return hasLine(l); });
    EXPECT_EQ(errors.str(), "");
    EXPECT_FALSE(dir.exists("kalder.log"));
  }
  // The last case leaves the directory read-only, and its content could not be cleaned up like
  // that.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
}
#endif

TEST_F(CheckReportTest, LetsTheLockGoAndCreatesNoLockFile) {
  writeTree();
  EXPECT_EQ(check(), 0) << out.str();
  // The dry run reports a missing lock file without making one, unlike a run.
  EXPECT_FALSE(dir.exists("kalder.lck"));
  dir.write("kalder.lck", "");
  EXPECT_EQ(check(), 0) << out.str();
  HostFileSystem fs;
  std::unique_ptr<Directory> here;
  std::unique_ptr<HeldLock> held;
  ASSERT_FALSE(fs.openDirectory(dir.str(), here));
  // NoWait fails at once if the lock is still held, so success here proves that the dry run let
  // go.
  EXPECT_FALSE(here->lock("kalder.lck", LockMode::NoWait, held)) << "the dry run kept the lock";
}

// With --no-wait, a run going now is reported at once; without it, the dry run waits for that run
// to end, as a run would, and reports on what it left.
TEST_F(CheckReportTest, ReportsARunThatIsGoingNow) {
  writeTree();
  dir.write("kalder.lck", "");
  // Another open file description of the lock file holds the lock, as another run's would.
  HostFileSystem fs;
  std::unique_ptr<Directory> here;
  std::unique_ptr<HeldLock> held;
  ASSERT_FALSE(fs.openDirectory(dir.str(), here));
  // Stays locked until held is reset, which is how the test plays the end of the other run.
  ASSERT_FALSE(here->lock("kalder.lck", LockMode::NoWait, held));
  noWait = true;
  // A run in progress does not change the status: the dry run goes on and gives its verdict, with
  // a warning that the report may soon be out of date.
  EXPECT_EQ(check(), 0) << out.str();
  expectReport(out.str(),
               {{"  run lock kalder.lck: held by a run that is going now: a run waits for it "
                 "(with --no-wait, does nothing)",
                 "  warning: kalder.lck: a run is going now: this report may be overtaken",
                 "Verdict: a run now delivers 1 entry to .\\OUT as fms1.app"},
                {"  no warnings"}},
               [this](const std::string& l) { return hasLine(l); });
  // noWait is still set here; with the lock free again the report no longer mentions another run.
  held.reset();
  EXPECT_EQ(check(), 0) << out.str();
  EXPECT_FALSE(hasText("a run is going now")) << out.str();

  // The run ends while the dry run waits for it.
  noWait = false;
  ASSERT_FALSE(here->lock("kalder.lck", LockMode::NoWait, held));
  // check() below blocks on the lock, so another thread has to release it. The pause lets the dry
  // run find the lock held first. Between here and the join, only this thread touches held.
  std::thread ending([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.reset();
  });
  EXPECT_EQ(check(), 0) << out.str();
  ending.join();
  // The notice about waiting goes to errors and not into the report.
  EXPECT_EQ(errors.str(), "kalder: waiting for another run to end (kalder.lck)\n");
  EXPECT_TRUE(
      hasLine("  run lock kalder.lck: free once the run that held it ended (the dry run "
              "waited for it): a run takes it now"))
      << out.str();
  EXPECT_FALSE(hasText("overtaken")) << out.str();
}

TEST_F(CheckReportTest, WarnsOfEachPathThatIsNotWhatItMustBe) {
  const std::string delivered =
      "  the series has room: .\\FMS1.APP is delivered as the new fms1.app";
  struct Case {
    const char* name;
    std::function<void()> plant;
    int status;
    Expected expected;
  };
  // Each case replaces one path by nothing or by the wrong kind. The warning quotes the setting as
  // written, then adds the host path and what was found there. An output directory that cannot be
  // read must not be described as empty, hence the absent "present: none". Status -1 leaves the
  // exit status of that case unchecked.
  const Case cases[] = {
      {"a missing inbound directory",
       [&] { std::filesystem::remove_all(dir.path() / "IN"); },
       3,
       {{"  warning: line 2: the inbound directory \".\\IN\\\" does not exist: " + dir.host("IN") +
         " (missing)"},
        {"  no warnings", delivered}}},
      {"a file as the inbound directory",
       [&] {
         std::filesystem::remove_all(dir.path() / "IN");
         dir.write("IN", "x");
       },
       3,
       {{"  warning: line 2: the inbound directory \".\\IN\\\" is not a directory: " +
         dir.host("IN") + " (a file, not a directory)"},
        {"  no warnings"}}},
      {"a missing area file",
       [&] { std::filesystem::remove(dir.path() / "TICK.CFG"); },
       3,
       {{"  warning: line 3: the area file \".\\TICK.CFG\" does not exist: " +
             dir.host("TICK.CFG") + " (missing)",
         "  nothing is delivered: the run ends before the delivery (see the verdict)",
         "Verdict: a run now ends with the report of error 53: the area file .\\TICK.CFG (" +
             dir.host("TICK.CFG") + ") was not found"},
        {"  no warnings", delivered},
        {"is delivered as the new fms1.app"}}},
      {"a directory as the area file",
       [&] {
         std::filesystem::remove(dir.path() / "TICK.CFG");
         dir.mkdir("TICK.CFG");
       },
       3,
       {{"  warning: line 3: the area file \".\\TICK.CFG\" is not a file: " + dir.host("TICK.CFG") +
             " (a directory, not a file)",
         "  nothing is delivered: the run ends before the delivery (see the verdict)"},
        {"  no warnings", delivered},
        {"is delivered as the new fms1.app"}}},
      {"a missing output directory",
       [&] { std::filesystem::remove_all(dir.path() / "OUT"); },
       3,
       {{"  warning: line 4: the output directory \".\\OUT\" does not exist: " + dir.host("OUT") +
             " (missing)",
         "  the output directory cannot be read: " + FileError::of(ErrorKind::NotFound).text()},
        {"  no warnings", "  present: none", delivered},
        {"is delivered as the new fms1.app"}}},
      {"a file as the output directory",
       [&] {
         std::filesystem::remove_all(dir.path() / "OUT");
         dir.write("OUT", "x");
       },
       -1,
       {{"  warning: line 4: the output directory \".\\OUT\" is not a directory: " +
             dir.host("OUT") + " (a file, not a directory)",
         "  the output directory cannot be read: " + FileError::of(ErrorKind::NotDirectory).text()},
        {"  no warnings", "  present: none", delivered}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files and directories trade places between the cases, so the tree is built anew.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directory(dir.path());
    writeTree();
    c.plant();
    const int status = check();
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << out.str();
    }
    expectReport(out.str(), c.expected, [this](const std::string& l) { return hasLine(l); });
  }
}

TEST_F(CheckReportTest, WarnsOfAnOutputDirectoryTheUserCannotWrite) {
  writeTree();
  HostFileSystem real;
  testing::FaultyFileSystem fs(real);
  // The planted refusal works for any user, root included, and on any platform, unlike the real
  // permission bits used further down.
  fs.fail(Call::Access, ErrorKind::AccessDenied, "/OUT");
  EXPECT_EQ(checkOn(fs), 3) << out.str();
  expectReport(out.str(),
               {{"  warning: line 4: this user cannot write in the output directory \".\\OUT\": " +
                 FileError::of(ErrorKind::AccessDenied).text()},
                {"  no warnings"},
                {"is delivered as the new fms1.app", "a run now delivers"}},
               [this](const std::string& l) { return hasLine(l); });
#ifndef _WIN32  // permission bits: Windows keeps no write permission in a directory's mode
  if (user == 0) return;  // root passes every permission check
  // Reading and entering stay allowed, so it is the check for writing alone that fails.
  std::filesystem::permissions(
      dir.path() / "OUT", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(check(), 3) << out.str();
  EXPECT_TRUE(
      hasLine("  warning: line 4: this user cannot write in the output directory "
              "\".\\OUT\": Permission denied"))
      << out.str();
  std::filesystem::permissions(dir.path() / "OUT", std::filesystem::perms::owner_all);
#endif
}

TEST_F(CheckReportTest, ReportsAnOutputDirectoryThatCannotBeRead) {
  writeTree();
  dir.write("OUT/fms1.app", "old\r\n");
  HostFileSystem real;
  testing::FaultyFileSystem fs(real);
  // Listing OUT fails, so the dry run cannot know of the fms1.app in it and may claim neither an
  // empty directory nor room in the series.
  fs.fail(Call::List, ErrorKind::DeviceError, "/OUT");
  checkOn(fs);
  expectReport(
      out.str(),
      {{"  the output directory cannot be read: " + FileError::of(ErrorKind::DeviceError).text()},
       {"  present: none"},
       {"the series has room"}},
      [this](const std::string& l) { return hasLine(l); });
  // The verdict is the run's own, and section 3 says what it says.
  const bool delivers = hasText("Verdict: a run now delivers");
  // Either both places claim a delivery or neither does; which of the two it is, the test leaves
  // open.
  EXPECT_EQ(hasText(".\\FMS1.APP is delivered as the new fms1.app"), delivers) << out.str();
}

TEST_F(CheckReportTest, ComparesTheCopyWithTheRoomLeft) {
  writeTree();
  // A first dry run on the real file system confirms the size that the cases then use as their
  // limit.
  EXPECT_EQ(check(), 0) << out.str();
  // The delivered file: one entry line and its CR LF.
  const uint64_t size = 80 + 2;
  const std::string takes = "  the copy takes " + std::to_string(size) + " bytes; ";
  ASSERT_TRUE(hasText(takes)) << out.str();
  struct Case {
    uint64_t freeBytes;
    int status;
    Expected expected;
  };
  const std::string n = std::to_string(size);
  // The limit is inclusive. With a copy of 82 bytes, 81 bytes free are too few and 82 are enough.
  // When the copy does not fit, the entry is still written and just the delivery is missing, which
  // gives status 3.
  const Case cases[] = {
      {size - 1,
       3,
       {{takes + "the output directory's file system has " + std::to_string(size - 1) +
             " bytes free",
         "  warning: the copy of " + n + " bytes does not fit in the " + std::to_string(size - 1) +
             " bytes free on the output directory's file system",
         "  the copy of .\\FMS1.APP as the new fms1.app does not fit (see the warning): nothing "
         "is delivered",
         "Verdict: a run now writes 1 entry but does not deliver them to .\\OUT: the copy of " + n +
             " bytes does not fit in the " + std::to_string(size - 1) + " bytes free there"},
        {},
        {"is delivered as the new fms1.app", "a run now delivers"}}},
      {0,
       3,
       {{"Verdict: a run now writes 1 entry but does not deliver them to .\\OUT: the copy of " + n +
         " bytes does not fit in the 0 bytes free there"},
        {},
        {"is delivered as the new fms1.app"}}},
      {size,
       0,
       {{"  the series has room: .\\FMS1.APP is delivered as the new fms1.app",
         "Verdict: a run now delivers 1 entry to .\\OUT as fms1.app"},
        {},
        {"does not fit"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeBytes);
    HostFileSystem real;
    testing::FaultyFileSystem fs(real);
    fs.freeBytes = c.freeBytes;
    EXPECT_EQ(checkOn(fs), c.status) << out.str();
    expectReport(out.str(), c.expected, [this](const std::string& l) { return hasLine(l); });
  }
}

TEST_F(CheckReportTest, ReportsAProgramFileTooLargeForAListing) {
  struct Case {
    uintmax_t size;
    int status;
    Expected expected;
  };
  const std::string line = "  TK000001.TIC  area UTILS  file ARCMAN.ZIP: ";
  // Nine digits are the most a listing takes: 999999999 still yields an entry, one byte more does
  // not. 4000000000 lies above the largest signed 32-bit number, 2147483647, and must be reported
  // as it is. The file is present in each case, so the reason given must not be that it has not
  // arrived.
  const Case cases[] = {
      {1000000000,
       3,
       {{line + "no entry: its file is too large for a DOS listing (1000000000 bytes; 999999999 at "
                "most)"},
        {line + "no entry: its file has not arrived", line + "an entry"}}},
      {4000000000,
       3,
       {{line + "no entry: its file is too large for a DOS listing (4000000000 bytes; 999999999 at "
                "most)"},
        {line + "no entry: its file has not arrived"}}},
      {999999999,
       0,
       {{line + "an entry",
         "    |ARCMAN.ZIP  999999999  03-15-94  Archive manager                             UTL"},
        {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    writeTree();
    // A sparse file: no disk is filled.
    std::filesystem::resize_file(dir.path() / "IN/ARCMAN.ZIP", c.size);
    EXPECT_EQ(check(), c.status) << out.str();
    expectReport(out.str(), c.expected, [this](const std::string& l) { return hasLine(l); });
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(CheckReportTest, WarnsRootOfADirectoryOfAnotherUser) {
  writeTree();
  // Root in a directory of 65534; any other user makes the dry run as root would, in a
  // directory of its own.
  uint32_t owner = user;
  // Giving a directory away takes root's rights, so only root does it here; otherwise the
  // directory stays with the real user, and the first case plays root by setting user to 0.
  if (user == 0) {
    owner = 65534;
    ASSERT_EQ(::chown(dir.str().c_str(), owner, static_cast<gid_t>(-1)), 0);
  }
  std::string name = userName(owner);
  // A user without a name is shown by number, as in #65534. In the suggested command that text is
  // quoted, because an unquoted # would start a comment in the shell.
  const std::string shown = name.empty() ? "#" + std::to_string(owner) : name;
  const std::string word = name.empty() ? "'" + shown + "'" : name;
  struct Case {
    uint32_t user;
    Expected expected;
  };
  // Root in another user's directory is warned and told how to check as the owner; the owner gets
  // no warning. The status is 0 for both, so the warning leaves the verdict alone.
  const Case cases[] = {
      {0,
       {{"  warning: made by root, who passes every permission check: " + dir.str() +
         " belongs to " + shown +
         ", whose runs may be refused what this one is not; check as them: sudo -u " + word +
         " kalder --check -C " + dir.str()},
        {"  no warnings"}}},
      {owner, {{"  no warnings"}, {}, {"made by root"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    user = c.user;
    EXPECT_EQ(check(), 0) << out.str();
    expectReport(out.str(), c.expected, [this](const std::string& l) { return hasLine(l); });
  }
}
#endif

TEST_F(CheckReportTest, WritesTheReportWholeOrSaysWhyNot) {
  writeTree();
  HostFileSystem real;
  // The free space is the same for both reports, whatever else writes to the disk meanwhile.
  testing::FaultyFileSystem steady(real);
  steady.freeBytes = uint64_t{1} << 30;
  ASSERT_EQ(checkOn(steady), 0) << out.str();
  const std::string whole = out.str();

  // Short writes: the report still arrives whole.
  testing::FaultyFileSystem shortWrites(real);
  // Each write takes at most 7 bytes, so the writer has to go on from where the last one stopped;
  // a single call would cut the report off after 7.
  shortWrites.writeLimit = 7;
  std::filesystem::remove(reports.path() / kReportName);
  std::unique_ptr<Directory> directory;
  std::unique_ptr<File> report;
  ASSERT_FALSE(shortWrites.openDirectory(reports.str(), directory));
  ASSERT_FALSE(directory->open(kReportName, FileAccess::CreateNew, report));
  // The dry run itself uses steady, as the one for the reference text did; the short writes
  // concern the report file alone.
  EXPECT_EQ(checkWith(steady, TicNames::TkOnly, *report), 0);
  report->close();
  EXPECT_EQ(reports.read(kReportName), whole);
  EXPECT_EQ(errors.str(), "");

  struct Case {
    const char* name;
    std::function<std::unique_ptr<File>(testing::FaultyFileSystem&)> open;
    std::string message;
  };
  // Each opener hands over a report file whose writes fail, or null if it could not be set up. The
  // dry run itself works on the real file system, so the failure comes from the report alone:
  // status 1 and one message on errors.
  const Case cases[] = {
#ifdef _WIN32
      // Windows has no device that is always full: the disk says so for the report's writes.
      {"a full disk",
       [this](testing::FaultyFileSystem& fs) {
         fs.fail(Call::Write, ErrorKind::NoRoom, kReportName);
         std::filesystem::remove(reports.path() / kReportName);
         std::unique_ptr<Directory> at;
         std::unique_ptr<File> file;
         if (fs.openDirectory(reports.str(), at) ||
             at->open(kReportName, FileAccess::CreateNew, file))
           return std::unique_ptr<File>();
         return file;
       },
       "kalder: cannot write the report: " + FileError::of(ErrorKind::NoRoom).text() + "\n"},
#else
      {"a full disk",
       [](testing::FaultyFileSystem& fs) {
         std::unique_ptr<Directory> dev;
         std::unique_ptr<File> full;
         // /dev/full can be opened like a file but answers writes with "no space left on device".
         if (fs.openDirectory("/dev", dev) || dev->open("full", FileAccess::Append, full))
           return std::unique_ptr<File>();
         return full;
       },
       "kalder: cannot write the report: " + FileError::of(ErrorKind::NoRoom).text() + "\n"},
#endif
      {"a device error",
       [this](testing::FaultyFileSystem& fs) {
         fs.fail(Call::Write, ErrorKind::DeviceError, kReportName);
         std::filesystem::remove(reports.path() / kReportName);
         std::unique_ptr<Directory> at;
         std::unique_ptr<File> file;
         if (fs.openDirectory(reports.str(), at) ||
             at->open(kReportName, FileAccess::CreateNew, file))
           return std::unique_ptr<File>();
         return file;
       },
       "kalder: cannot write the report: " + FileError::of(ErrorKind::DeviceError).text() + "\n"},
      {"a closed file",
       [this](testing::FaultyFileSystem& fs) {
         std::filesystem::remove(reports.path() / kReportName);
         std::unique_ptr<Directory> at;
         std::unique_ptr<File> file;
         if (fs.openDirectory(reports.str(), at) ||
             at->open(kReportName, FileAccess::CreateNew, file))
           return std::unique_ptr<File>();
         // The object itself lives on after close(); it is the write to it that fails.
         file->close();
         return file;
       },
       "kalder: cannot write the report: " + FileError::of(ErrorKind::BadHandle).text() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built before target and so destroyed after it, since the file may still refer to its file
    // system.
    testing::FaultyFileSystem fs(real);
    std::unique_ptr<File> target = c.open(fs);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(checkWith(real, TicNames::TkOnly, *target), 1);
    EXPECT_EQ(errors.str(), c.message);
    EXPECT_FALSE(dir.exists("kalder.log"));
  }
}

TEST(AsciiText, EscapesEveryByteOutsidePrintableAscii) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // Bytes 0x20 to 0x7E stay as they are, the others become \x and two upper-case hex digits; 0x1F
  // and 0x7F are the nearest on either side. The backslash counts as printable and is not doubled,
  // so DOS paths stay readable. The string that begins with a NUL is given its length, as it would
  // otherwise end up empty.
  const Case cases[] = {
      {"C:\\BBS\\IN\\", "C:\\BBS\\IN\\"},
      {"tab\there", "tab\\x09here"},
      {"\xEF\xBB\xBF;", "\\xEF\\xBB\\xBF;"},
      {std::string("\0\x7F\x80\xFF", 4), "\\x00\\x7F\\x80\\xFF"},
      {" ~", " ~"},
      {"\x1F\x20", "\\x1F "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(asciiText(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace kalder
