/*
 * Runs the whole program through runKalder on a small DOS tree in a temp directory and compares
 * what is left behind: the files, the log, the screen, standard error and the exit status.
 * RunDriverTest builds the tree, joins the events of text files, console and commands into one
 * trace, and holds the checks that several failure tests share. A typical test writes the standard
 * tree, spoils one thing in it, runs, and compares the outcome with the constants at the top.
 * HandOffRunTest does the same on a file system that can be made to fail, for runs that move
 * finished TIC files on. The fixture lives through all cases of a looping test, so each round has
 * to reset what the round before it recorded.
 */
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "input/inbound_lister.h"
#include "output/entry_writer.h"
#include "output/hand_off.h"
#include "platform/dos/dos_listing.h"
#include "run/host_run.h"
#include "support/counting_file_system.h"
#include "support/faulty_file_system.h"
#include "support/host_file_system.h"
#include "support/numbered.h"
#include "support/platform_fixture.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

using testing::dosText;
using Lines = std::vector<std::string>;

using testing::Trace;

// True when every item of expected occurs in trace, in this order.
bool occursInOrder(const Trace& trace, const Lines& expected) {
  // This is the index of the expected item still looked for. An event moves it on by one at most,
  // and events that do not match are passed over, so the trace A, X, B holds A, B in order but not
  // B, A. An empty list of expected items is always found.
  size_t next = 0;
  for (const std::string& event : trace)
    if (next < expected.size() && event == expected[next]) ++next;
  return next == expected.size();
}

// Each event gets a line end of its own, the last one too. The tests use it for failure messages
// and also to turn a list of report lines into the screen text they expect.
std::string joined(const Trace& trace) {
  std::string text;
  for (const auto& event : trace) text += event + "\n";
  return text;
}

// Joins the parts in the order given. Expected logs and screens are put together this way from the
// shared constants and the lines of one test; an empty part adds nothing.
Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The log and the entry file are compared as whole DOS texts, so a missing or added line anywhere
// in them fails a test, not only a wrong one.
std::string logText(const Lines& lines) { return dosText(lines); }

// The log's header has four blanks between date and time, while the reports on the screen have
// five, as in kPlainDate. The two must stay separate constants.
const Lines kHeader = {" ", " ", "03-15-1994    09:05:07", " "};
const std::string kPlainDate = "03-15-1994     09:05:07";
const std::string kSettingUpLine = "                  KALDER is setting up, please hold....";
const std::string kProcessingLine = "                 Processing now, please hold..........";

// The text is longer than an entry can show on purpose. With DL40 the entry below takes four lines
// of it and ends at "writes a log"; everything from "file of every action" on is dropped.
const std::string kArcmanDescription =
    "Menu driven archive manager that packs, unpacks, tests and lists archives of all common "
    "kinds, keeps the dates of all members, writes a log file of every action and can also print "
    "the contents of an archive on any attached printer or save it as text";
const Lines kArcmanEntry = {
    "ARCMAN.ZIP        912  03-15-94  Menu driven archive manager that        UTL",
    " .                               packs, unpacks, tests and lists           .",
    " .                               archives of all common kinds, keeps       .",
    " .                               the dates of all members, writes a log    .",
};
// The area NEWFILES is not in the tree's TICK.CFG, so the entry is still written but carries "..."
// where ARCMAN.ZIP has the area's code UTL.
const std::string kViewerEntry =
    "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...";
const std::string kNewfilesScreen =
    "The areatag 'NEWFILES' was not found in Tick.Cfg, code set to '...'";
// The log's wording has a blank before the areatag that the screen's wording lacks, so one
// constant cannot serve both.
const std::string kNewfilesLog =
    "The areatag ' NEWFILES' was not found in Tick.Cfg, code set to '...'";

// These are the totals of the standard tree: 3 TIC files are available, 2 gave an entry, and 3 - 2
// = 1 is left for MISSING.ZIP. The copied line must stay at index 1, because the tests of an
// undelivered run erase that index to get their expected summary.
const Lines kSuccessLog = {
    " ",
    "  .\\FMS1.APP copied to C:\\OUT",
    "  KALDER run successfully completed",
    "  Total *.TIC  available   3 ",
    "  Total *.TIC  files processed  2 ",
    " ",
    "  There appears to be  1  *.TIC file(s) ",
    "  without PROGRAM file(s) to go with it/them.",
};

// This is the form for a run that wrote no entry. It is compared byte for byte, so wording,
// spelling and blanks have to match the program's output exactly.
const Lines kFailureScreen = {
    "  03-15-1994     09:05:07",
    "  KALDER runtime error occured.",
    "",
    "",
    "",
    "",
    "             Check that there are NOT more than 21 FMS?.APP ",
    "             files in the Ouptut Directory. If that is not",
    "             the problem, then double check your KALDER.CFG",
    "             settings for accuracy. Finally, check to make",
    "             sure there are IN FACT matching TK??????.TIC",
    "             files and PROGRAM files in the mailer's IN directory.",
};
// The log's copy of the same form has no date line, a smaller indent, one blank line instead of
// four before the advice, and two after it.
const Lines kFailureLog = {
    "  KALDER runtime error occured.",
    " ",
    "   Check that there are NOT more than 21 FMS?.APP ",
    "   files in the Ouptut Directory. If that is not",
    "   the problem, then double check your KALDER.CFG",
    "   settings for accuracy. Finally, check to make",
    "   sure there are IN FACT matching TK??????.TIC",
    "   files and PROGRAM files in the mailer's IN directory.",
    " ",
    " ",
};

// The number is passed with the blanks around it, as in " 62 ", which gives "  Error Number  62 "
// with two blanks before the digits.
Lines genericLog(const std::string& number) {
  return {"  Error Number " + number, "    KALDER has encountered an unidentified DOS",
          "    error. Make note of the Error Number above",
          "    and see your DOS manual to determine what the", "    Error Number means."};
}

// The first line end belongs to the clear itself, so this is a cleared screen with three empty
// lines above the message.
std::string settingUpTranscript() { return "<clear>\n\n\n\n" + kSettingUpLine + "\n"; }

// After the clear come five empty lines, the title, five more empty lines and the processing line
// with two empty lines below it. A run that stops before the series is moved up never shows this
// screen.
std::string titleTranscript() {
  std::string text = "<clear>\n\n\n\n\n\n";
  for (const std::string& line : titleLines()) text += line + "\n";
  return text + "\n\n\n\n\n" + kProcessingLine + "\n\n\n";
}

// Whole runs in a temp directory that is both C:\ and the current directory.
class RunDriverTest : public testing::PlatformFixture {
 protected:
  // All three helpers write into the same trace. That is what lets a test compare the order of a
  // file's close with a command or a screen line; with a trace for each, only the order within one
  // helper could be checked.
  RunDriverTest() : files(realFiles), runPlatform{console, clock, files, commands} {
    files.traceInto(trace);
    console.traceInto(trace);
    commands.traceInto(trace);
  }

  // The order of the lines carries their meaning: a title, the inbound directory, the area file,
  // the output directory, and then the options, among them the DL line with the description width.
  void writeSettings(const Lines& lines) { dir.write("kalder.cfg", logText(lines)); }

  // Three TIC files: ARCMAN.ZIP in a known area, VIEWER.ZIP in an area TICK does not know, and
  // MISSING.ZIP, which did not arrive. The output directory holds an older fms1.app.
  void writeStandardTree() {
    writeSettings({"KALDER settings", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL40"});
    // The area's tag is the last word of the AREA line, and its Code line supplies the UTL that
    // ends each entry of that area.
    dir.write("TICK.CFG", dosText({"; TICK areas", "AREA C:\\FILES\\UTIL UTILS", "Utility programs",
                                   "Code UTL"}));
    // The length is what the directory listing reports and the entry prints, so 912 here must
    // agree with the size in kArcmanEntry, as 9120 below must with kViewerEntry.
    dir.write("IN/ARCMAN.ZIP", std::string(912, 'a'));
    dir.write("IN/VIEWER.ZIP", std::string(9120, 'v'));
    // The CRC-32 of each file that is there, as its TIC file gives it.
    dir.write("IN/TK000001.TIC", dosText({"Area UTILS", "File ARCMAN.ZIP",
                                          "Desc " + kArcmanDescription, "CRC 49D6A657"}));
    dir.write("IN/TK000002.TIC", dosText({"Area NEWFILES", "File VIEWER.ZIP",
                                          "Desc Fast file viewer for DOS", "CRC 92CB2D06"}));
    dir.write("IN/TK000003.TIC", dosText({"Area UTILS", "File MISSING.ZIP",
                                          "Desc Not in the inbound", "CRC 0A1B2C3D"}));
    // The older file lets each test see whether the series moved: its text turns up in fms2.app
    // after a rotation and stays in fms1.app without one.
    dir.write("OUT/fms1.app", kOldEntries);
  }

  // The method hides the free function of the same name, so the call has to be qualified or it
  // would look for a member again. Standard error goes to the errors stream, and the result is the
  // exit status.
  int runKalder(RunOptions options = {}) { return kalder::runKalder(runPlatform, errors, options); }

  // A fresh temp directory holding the standard tree, and a fresh screen.
  // The run's directories are let go first: Windows removes no directory a process holds.
  void freshStandardTree() {
    // newRun stands on both sides of the removal: before it for the reason above, and after it
    // because the directory at this path is then a new one. The console is emptied here, but trace
    // and errors are not, so a looping test that reads those clears them itself.
    newRun();
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    newRun();
    writeStandardTree();
    console.events.clear();
  }

  // A command is whatever is left once opens, closes, screen lines and clears are set aside; rfind
  // with position 0 tests for a prefix. A lock counts as a command too, which is how
  // expectNothingTouched also proves that the output directory was not locked.
  bool anyCommand() const {
    for (const auto& event : trace)
      if (event.rfind("open ", 0) != 0 && event.rfind("close ", 0) != 0 &&
          event.rfind("screen ", 0) != 0 && event != "<clear>")
        return true;
    return false;
  }

  // Nothing of the output directory or the current directory changed but the log, and the output
  // directory was not locked.
  void expectNothingTouched() {
    // This looks at the whole trace since it was last cleared, so a test that makes several runs
    // has to clear the trace before each one or an earlier run's commands would count.
    EXPECT_FALSE(anyCommand()) << joined(trace);
    EXPECT_EQ(dir.read("OUT/fms1.app"), kOldEntries);
    EXPECT_FALSE(dir.exists("OUT/fms2.app"));
    EXPECT_FALSE(dir.exists("ticlist.txt"));
    EXPECT_FALSE(dir.exists("ticpglst.txt"));
    EXPECT_FALSE(dir.exists("FMS1.APP"));
  }

  // The state after a failure past the listings: the series moved up, nothing delivered, the
  // work files left in the current directory.
  void expectStoppedAfterListings() {
    // Both spellings are checked because the work file is FMS1.APP and the delivered one fms1.app,
    // which are two names on a file system that tells case apart.
    EXPECT_FALSE(dir.exists("OUT/fms1.app"));
    EXPECT_FALSE(dir.exists("OUT/FMS1.APP"));
    EXPECT_EQ(dir.read("OUT/fms2.app"), kOldEntries);
    EXPECT_TRUE(dir.exists("ticlist.txt"));
    EXPECT_TRUE(dir.exists("ticpglst.txt"));
    EXPECT_TRUE(dir.exists("FMS1.APP"));
  }

  // The text is unlike any entry the runs write, so finding it under a name shows that the old
  // file was moved there and not written anew.
  const std::string kOldEntries = "OLD.ZIP  from an earlier run\r\n";

  Trace trace;
  // Works on the real files but records each open and close, can make the close of a given path
  // fail with a chosen number, and calls beforeOpen ahead of an open so that a test can step in at
  // that moment.
  testing::TestTextFiles files;
  Platform runPlatform;
  std::ostringstream errors;
};

TEST_F(RunDriverTest, NormalRunDeliversTheEntriesAndReportsSuccess) {
  writeStandardTree();

  EXPECT_EQ(runKalder(), 0);

  // The entries follow the order of the TIC list, so ARCMAN.ZIP from TK000001.TIC comes first and
  // VIEWER.ZIP from TK000002.TIC second. MISSING.ZIP leaves no trace in the entry file.
  const std::string entries = logText(concat({kArcmanEntry, {kViewerEntry}}));
  EXPECT_EQ(dir.read("OUT/fms1.app"), entries);
  EXPECT_EQ(dir.read("OUT/fms2.app"), kOldEntries);
  // The entry work file stays in the current directory after its copy, while both listings are
  // deleted. A later run starts with this file already present.
  EXPECT_EQ(dir.read("FMS1.APP"), entries);
  EXPECT_FALSE(dir.exists("ticlist.txt"));
  EXPECT_FALSE(dir.exists("ticpglst.txt"));
  EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, {kNewfilesLog}, kSuccessLog})));
  EXPECT_EQ(console.transcript(), settingUpTranscript() + titleTranscript() + kNewfilesScreen +
                                      "\n<clear>\n        1 file(s) copied\n\n\n\n"
                                      "  .\\FMS1.APP copied to C:\\OUT\n\n\n\n"
                                      "  KALDER run successfully completed\n\n\n"
                                      "  Total *.TIC  available   3 \n"
                                      "  Total *.TIC  files processed  2 \n\n"
                                      "  There appears to be  1  *.TIC file(s) \n"
                                      "  without PROGRAM file(s) to go with it/them.\n");
  EXPECT_EQ(errors.str(), "");
}

TEST_F(RunDriverTest, StepsComeInTheirOrder) {
  writeStandardTree();

  // An ASSERT is used because the trace of a failed run would only add a confusing second failure.
  ASSERT_EQ(runKalder(), 0);

  // Steps may lie between the listed ones: of the rotation only the first and last renames are
  // named, and TK000002.TIC is left out. The order that matters most is that the highest number is
  // renamed first, so that each name is free when the next file moves up, and that the entry file
  // is closed before it is copied, since its last block is written at the close.
  EXPECT_TRUE(occursInOrder(trace,
                            {
                                "<clear>",
                                "screen " + kSettingUpLine,
                                "open .\\kalder.log append",
                                "open .\\kalder.cfg input",
                                "close .\\kalder.cfg",
                                "lock C:\\OUT\\ no wait",
                                "if exist C:\\OUT\\fms50.app rename C:\\OUT\\fms50.app fms51.app",
                                "if exist C:\\OUT\\fms1.app rename C:\\OUT\\fms1.app fms2.app",
                                "<clear>",
                                "screen " + kProcessingLine,
                                "dir C:\\IN\\*.tic > ticlist.txt",
                                "dir C:\\IN\\*.* > ticpglst.txt",
                                "open .\\FMS1.APP output in blocks",
                                "open .\\ticpglst.txt input",
                                "open C:\\TICK.CFG input",
                                "open .\\ticlist.txt input",
                                "open C:\\IN\\TK000001.TIC input",
                                "open C:\\IN\\TK000003.TIC input",
                                "<clear>",
                                "close .\\FMS1.APP",
                                "close .\\ticlist.txt",
                                "copy .\\FMS1.APP C:\\OUT\\fms1.app",
                                "del .\\ticlist.txt",
                                "del .\\ticpglst.txt",
                                "screen   KALDER run successfully completed",
                                "close .\\kalder.log",
                            }))
      << joined(trace);
}

// The output directory's lock: a run that finds it taken says so once on standard error and
// waits for it; one that cannot take it at all goes on without it.
TEST_F(RunDriverTest, WaitsForTheOutputDirectoryAndSaysSoOnce) {
  const std::string waiting = "kalder: waiting for another run to end (the output directory)\n";
  struct Case {
    const char* name;
    // One answer is used for each attempt at the lock. Only Busy leads to a second attempt, which
    // waits; None means that there is no lock to be had, and the run goes on at once without a
    // message.
    std::vector<DirectoryLock> answers;
    Lines locks;
    std::string errors;
  };
  const Case cases[] = {
      {"free", {DirectoryLock::Held}, {"lock C:\\OUT\\ no wait"}, ""},
      {"taken",
       {DirectoryLock::Busy, DirectoryLock::Held},
       {"lock C:\\OUT\\ no wait", "lock C:\\OUT\\ wait"},
       waiting},
      {"no lock on this file system", {DirectoryLock::None}, {"lock C:\\OUT\\ no wait"}, ""},
      {"taken, and no lock after the wait",
       {DirectoryLock::Busy, DirectoryLock::None},
       {"lock C:\\OUT\\ no wait", "lock C:\\OUT\\ wait"},
       waiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    // The record of attempts grows from run to run, so it is emptied for each case, as is the text
    // on standard error below.
    commands.locks.clear();
    commands.lockAnswers = c.answers;
    errors.str("");

    EXPECT_EQ(runKalder(), 0);

    EXPECT_EQ(commands.locks, c.locks);
    EXPECT_EQ(errors.str(), c.errors);
    // Delivery and rotation come out the same in all four cases, also in the two where no lock was
    // held.
    EXPECT_EQ(dir.read("OUT/fms1.app"), logText(concat({kArcmanEntry, {kViewerEntry}})));
    EXPECT_EQ(dir.read("OUT/fms2.app"), kOldEntries);
  }
}

// The lock is taken before the output directory is first looked at and held to the end of the
// run: every command of the rotation and the delivery runs under it.
TEST_F(RunDriverTest, HoldsTheOutputDirectoryFromTheRotationToTheEnd) {
  writeStandardTree();
  HostFileSystem host;
  // Probes the lock from outside the run, through a directory opened on its own. It does not wait:
  // WouldBlock means that someone else holds the lock, and any other answer counts as not locked.
  // What the probe may obtain itself is held by a local and dropped on return, so it cannot stand
  // in the way of the run.
  auto lockedByTheRun = [&] {
    std::unique_ptr<Directory> out;
    std::unique_ptr<HeldLock> held;
    EXPECT_FALSE(host.openDirectory(dir.host("OUT"), out));
    return out && out->lockDirectory(DirectoryRole::Output, LockMode::NoWait, held).kind() ==
                      ErrorKind::WouldBlock;
  };
  int unlocked = 0;
  int commandsSeen = 0;
  commands.beforeRun = [&](std::string_view line) {
    // Only the commands on the series and the final deletes are counted. The two dir commands name
    // neither and are passed over; the copy counts because its target is written fms1.app in small
    // letters.
    if (line.find("fms") == std::string_view::npos && line.rfind("del", 0) != 0) return;
    ++commandsSeen;
    if (!lockedByTheRun()) ++unlocked;
  };

  EXPECT_EQ(runKalder(), 0);

  // The sum is 50 renames, from fms50.app down to fms1.app, plus 1 copy and 2 deletes of the
  // listings. Checking it keeps the next line from passing merely because the hook saw no command.
  EXPECT_EQ(commandsSeen, 53);
  EXPECT_EQ(unlocked, 0);
  EXPECT_FALSE(lockedByTheRun());
  EXPECT_TRUE(
      occursInOrder(trace, {"close .\\kalder.cfg", "lock C:\\OUT\\ no wait",
                            "if exist C:\\OUT\\fms50.app rename C:\\OUT\\fms50.app fms51.app"}))
      << joined(trace);
}

TEST_F(RunDriverTest, NoTicFilesDeliversAnEmptyEntryFileAndReportsFailure) {
  writeSettings({"KALDER settings", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL40"});
  dir.write("TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"}));
  // The inbound is not empty, so this is the case of files without any TIC file, not of a
  // directory with nothing to list.
  dir.write("IN/README.TXT", "no TIC file came with this\r\n");
  dir.write("OUT/fms1.app", kOldEntries);

  EXPECT_EQ(runKalder(), 0);

  // An empty entry file is still delivered and the older one still moves up, although the end
  // report is the failure form. The status is 0 because --exit-status was not asked for.
  EXPECT_EQ(dir.read("OUT/fms1.app"), "");
  EXPECT_EQ(dir.read("OUT/fms2.app"), kOldEntries);
  EXPECT_FALSE(dir.exists("ticlist.txt"));
  EXPECT_FALSE(dir.exists("ticpglst.txt"));
  EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, kFailureLog})));
  EXPECT_EQ(console.screen(), concat({{"        1 file(s) copied", "", "", ""}, kFailureScreen}));
}

TEST_F(RunDriverTest, MissingSettingsFileIsReportedBelowTheSettingUpScreen) {
  dir.write("OUT/fms1.app", kOldEntries);

  EXPECT_EQ(runKalder(), 0);

  expectNothingTouched();
  // The report, then what failed in plain words.
  const std::string explained = "  kalder: error 53: the settings file .\\kalder.cfg (" +
                                dir.host("kalder.cfg) was not found");
  EXPECT_EQ(console.transcript(), settingUpTranscript() + "<bell>" + "       " + kPlainDate +
                                      "\n  Error 53\n\n"
                                      "    KALDER could not find the KALDER.CFG file.     \n"
                                      "    Verify that the KALDER.CFG file is in the same\n"
                                      "    subdirectory as KALDER.EXE.\n" +
                                      explained + "\n");
  // The log's report has neither the date nor the error number that the screen shows; the header
  // above it and the explanation below it carry them.
  EXPECT_EQ(dir.read("kalder.log"),
            logText(concat({kHeader,
                            {"   KALDER could not find the KALDER.CFG file,",
                             "   Verify that the KALDER.CFG file is in the same",
                             "   subdirectory as KALDER.EXE.  the file", explained}})));
}

TEST_F(RunDriverTest, EmptySettingsFileGetsTheGenericReport) {
  dir.write("kalder.cfg", "");
  dir.write("OUT/fms1.app", kOldEntries);

  EXPECT_EQ(runKalder(), 0);

  expectNothingTouched();
  // A single clear means that the run ended on the setting-up screen: the title screen would have
  // cleared it again.
  EXPECT_EQ(console.clears(), 1);
  EXPECT_EQ(console.bells(), 1);
  EXPECT_EQ(dir.read("kalder.log"),
            logText(concat(
                {kHeader,
                 genericLog(" 62 "),
                 {"  kalder: error 62: the settings file .\\kalder.cfg (" + dir.host("kalder.cfg") +
                  ") ended before a line the run needs (it is empty, or too "
                  "short)"}})));
}

TEST_F(RunDriverTest, InvalidOrMissingDlOptionEndsTheRunBeforeAnythingMoves) {
  struct Case {
    const char* name;
    Lines settings;
  };
  const Case cases[] = {
      {"DL47", {"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL47"}},
      {"no DL option", {"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "REVERSE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is appended to by each run, so it is emptied first; otherwise the second case would
    // find the first one's report ahead of its own.
    dir.write("kalder.log", "");
    dir.write("OUT/fms1.app", kOldEntries);
    writeSettings(c.settings);
    trace.clear();
    console.events.clear();

    EXPECT_EQ(runKalder(), 0);

    expectNothingTouched();
    // The width report is no error report: it rings no bell and adds no explaining line, unlike
    // the tests above.
    EXPECT_EQ(console.bells(), 0);
    EXPECT_EQ(console.transcript(),
              settingUpTranscript() + "\n\n" + kPlainDate + "\n Dlerror\n\n" +
                  "   KALDER could not find the Description Length\n"
                  "   parameter in the KALDER.CFG file. KALDER is \n"
                  "   aborting this run. Please check the KALDER.CFG\n"
                  "   file and be sure that one of the options is selected.\n");
    EXPECT_EQ(
        dir.read("kalder.log"),
        logText(concat({kHeader,
                        {" ", "   KALDER could not find the Description Length",
                         "   parameter in the KALDER.CFG file. KALDER is ",
                         "   aborting this run. Please check the KALDER.CFG",
                         "   file and be sure that one of the options is selected.", " ", " "}})));
  }
}

TEST_F(RunDriverTest, MissingAreaFileLeavesTheWorkFilesAndDeliversNothing) {
  writeStandardTree();
  // Only the area file's name differs from the standard settings. The fault shows up late, when
  // the series has been moved and the listings made.
  writeSettings({"KALDER settings", "C:\\IN\\", "C:\\NOTICK.CFG", "C:\\OUT", "DL40"});

  EXPECT_EQ(runKalder(), 0);

  expectStoppedAfterListings();
  // The entry file is opened before the area file is read, so it exists but has no entry yet.
  EXPECT_EQ(dir.read("FMS1.APP"), "");
  // For this report the screen and the log use the same wording, so one list serves both
  // comparisons.
  const Lines texts = {
      "    KALDER could not find the TICK.CFG file or it's.     ",
      "    equivalent. Verify that the TICK.CFG or KALDER.ARE file ",
      "    is spelled correctly in the KALDER.CFG file and that the",
      "    files is in the proper subdirectory.",
  };
  const std::string explained = "  kalder: error 53: the area file C:\\NOTICK.CFG (" +
                                dir.host("NOTICK.CFG") + ") was not found";
  EXPECT_EQ(console.transcript(), settingUpTranscript() + titleTranscript() + "<bell>       " +
                                      kPlainDate + "\n Error 53\n\n" + joined(texts) + explained +
                                      "\n");
  EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, texts, {explained}})));
}

TEST_F(RunDriverTest, TicFileGoneAfterTheListingGetsTheTicFileReport) {
  writeStandardTree();
  // TICK takes TK000002.TIC away while the run is under way.
  files.beforeOpen = [this](std::string_view path) {
    // The hook runs just before the TIC list is opened for reading. By then the listing has been
    // written and names TK000002.TIC, so the run looks for a file that is gone, after it has
    // already handled TK000001.TIC.
    if (path == kTicListPath) std::filesystem::remove(dir.path() / "IN" / "TK000002.TIC");
  };

  EXPECT_EQ(runKalder(), 0);

  expectStoppedAfterListings();
  // The entry written before the failure is kept in the work file but not delivered. VIEWER.ZIP is
  // missing because its TIC file could not be read.
  EXPECT_EQ(dir.read("FMS1.APP"), logText(kArcmanEntry));
  // The report comes first; endRun then closes every file still open.
  EXPECT_TRUE(occursInOrder(
      trace, {"<clear>", "close .\\FMS1.APP", "close .\\ticlist.txt", "close .\\kalder.log"}))
      << joined(trace);
  EXPECT_EQ(console.bells(), 1);
  const std::string gone =
      "  kalder: error 53: the TIC file " + dir.host("IN/TK000002.TIC was not found");
  EXPECT_EQ(console.screen(),
            (Lines{"       " + kPlainDate, "        Error 53", "",
                   "   Consider the possibility there are no tick ",
                   "   PROGRAM files, or, TK?????.TIC files in",
                   "   in the drive and subdirectory you indicated.",
                   "   KALDER will not ouptut a description for a *.TIC",
                   "   file if the accompanying PROGRAM file is not present",
                   "   in the same directory. It will process all other matches.", gone}));
  // The log's wording differs from the screen's in a few places, so each is spelled out in full
  // instead of being derived from the other.
  EXPECT_EQ(
      dir.read("kalder.log"),
      logText(concat({kHeader,
                      {" ", "   Consider the possibility there are no tick",
                       "   PROGRAM files, or, TK?????.TIC files in the; drive",
                       "   drive and subdirectory you indicated.",
                       "   KALDER will not ouptut a description for a *.TIC",
                       "   file if the accompanying PROGRAM file is not present",
                       "   in the same directory. It will process all other matches.", gone}})));
}

// The entry file's lines reach the system in blocks: a full disk shows when the last block is
// handed over at the close, after the TIC loop has logged its areatag line.
TEST_F(RunDriverTest, FullDiskWhileWritingEntriesGetsTheDiskFullReport) {
  writeStandardTree();
  // The failure carries only the number 61 and no reason from the system, so the expected
  // explanation ends at "the disk is full".
  files.failClose(".\\FMS1.APP", 61);
  const std::string kFull =
      "  kalder: error 61: the work file .\\FMS1.APP could not be written: the disk is full";

  EXPECT_EQ(runKalder(), 0);

  expectStoppedAfterListings();
  EXPECT_EQ(console.bells(), 1);
  EXPECT_EQ(console.screen(),
            (Lines{kPlainDate, "  Error 61", "", "   DOS has informed KALDER that your",
                   "   Disk is Full.                      ", "        ",
                   "   Try freeing up some disk space before     ",
                   "   running KALDER again.                 ", kFull}));
  // The areatag line ahead of the report shows that the TIC loop had run to VIEWER.ZIP before the
  // failure came to light.
  EXPECT_EQ(dir.read("kalder.log"),
            logText(concat({kHeader,
                            {kNewfilesLog, "   DOS has informed KALDER that your",
                             "   Disk is Full.                      ", "   ",
                             "   Try freeing up some disk space before     ",
                             "   running KALDER again.                 ", kFull}})));
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// The entry work file is made new: a link planted under its name (to a device, or a hard link
// to a member of the series) is replaced, and what it led to stays as it was.
TEST_F(RunDriverTest, TheEntryFileIsNeverWrittenThroughALink) {
  writeStandardTree();
  dir.write("OUT/fms2.app", "an older member\r\n");
  // Writing into the existing FMS1.APP would also change fms2.app, since a hard link is a second
  // name for the same bytes. The older member must therefore turn up unchanged as fms3.app after
  // the rotation.
  std::filesystem::create_hard_link(dir.path() / "OUT/fms2.app", dir.path() / "FMS1.APP");
  // Each write to /dev/full fails for want of room. A run that wrote its listing through this link
  // would end with the disk-full report instead of the success checked at the end.
  std::filesystem::create_symlink("/dev/full", dir.path() / "ticlist.txt");

  EXPECT_EQ(runKalder(), 0);

  EXPECT_EQ(dir.read("OUT/fms3.app"), "an older member\r\n");
  EXPECT_EQ(dir.read("OUT/fms2.app"), kOldEntries);
  EXPECT_EQ(dir.read("OUT/fms1.app"), dir.read("FMS1.APP"));
  EXPECT_NE(dir.read("FMS1.APP").find("ARCMAN.ZIP"), std::string::npos);
  EXPECT_FALSE(dir.exists("ticlist.txt"));
  EXPECT_NE(console.screen().back().find("with it/them."), std::string::npos);
}
#endif

TEST_F(RunDriverTest, OutOfMemoryGetsTheGenericReportForSeven) {
  writeStandardTree();
  files.beforeOpen = [](std::string_view path) {
    // Throwing from the hook puts the shortage at a known point, the opening of the area file. The
    // run has to turn the exception into error 7 and name that file, not let it escape.
    if (path == "C:\\TICK.CFG") throw std::bad_alloc();
  };

  EXPECT_EQ(runKalder(), 0);

  EXPECT_EQ(console.bells(), 1);
  EXPECT_EQ(dir.read("kalder.log"),
            logText(concat({kHeader,
                            genericLog(" 7 "),
                            {"  kalder: error 7: the area file C:\\TICK.CFG could not be handled: "
                             "the memory ran out"}})));
}

TEST_F(RunDriverTest, FullSeriesIsNotOverwrittenAndTheCopiedLineIsLeftOut) {
  writeStandardTree();
  // With all 51 names taken, fms50.app cannot move to fms51.app, so fms49.app cannot move either,
  // and so on down to fms1.app. Nothing is renamed and the new entries have no free name to go to.
  for (int n = 1; n <= 51; ++n) dir.write(testing::numbered("OUT/fms", n) + ".app", kOldEntries);

  EXPECT_EQ(runKalder(), 0);

  EXPECT_EQ(dir.read("OUT/fms1.app"), kOldEntries);
  const std::string notCopied = "  C:\\OUT\\fms1.app still exists; .\\FMS1.APP was not copied";
  Lines summary = kSuccessLog;
  // This drops the copied line at index 1. The line that tells of the missing copy stands
  // elsewhere, right after the areatag line and before the summary.
  summary.erase(summary.begin() + 1);
  EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, {kNewfilesLog, notCopied}, summary})));
}

// When fms1.app is still there at the delivery, the screen and then the log name the cause: the
// full series, or a rename of the rotation that was refused.
TEST_F(RunDriverTest, NewestFileLeftInPlaceIsToldWithItsCause) {
  struct Case {
    const char* name;
    std::function<void()> change;  // made to the standard tree
    const char* told;
  };
  const Case cases[] = {
      {"fms1.app to fms51.app",
       [this] {
         for (int n = 1; n <= 51; ++n)
           dir.write(testing::numbered("OUT/fms", n) + ".app", kOldEntries);
       },
       "  C:\\OUT\\fms1.app still exists; .\\FMS1.APP was not copied"},
      {"a directory fms2.app", [this] { dir.mkdir("OUT/fms2.app"); },
       "  C:\\OUT\\fms1.app could not be renamed; .\\FMS1.APP was not copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    c.change();

    EXPECT_EQ(runKalder(), 0);

    EXPECT_EQ(dir.read("OUT/fms1.app"), kOldEntries);
    EXPECT_TRUE(occursInOrder(console.lines(),
                              {kNewfilesScreen, c.told, "  KALDER run successfully completed"}))
        << console.transcript();
    // The summary is otherwise that of a success: the entries were written, only not delivered.
    Lines summary = kSuccessLog;
    summary.erase(summary.begin() + 1);
    EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, {kNewfilesLog, c.told}, summary})));
  }
}

// With --exit-status the status says whether the run ended with the success form and delivered
// fms1.app; without it every run ends with 0.
TEST_F(RunDriverTest, ExitStatusTellsWhetherTheRunDelivered) {
  struct Case {
    const char* name;
    std::function<void()> change;  // made to the standard tree
    int status;                    // with --exit-status
    const char* logLine;           // a line the log must hold, to show how the run ended
  };
  // The success form alone is not enough for status 0. The last two cases end with that form and
  // still count as undelivered, one because the output directory does not exist and one because
  // fms1.app could not make room.
  const Case cases[] = {
      {"success form, delivered", [] {}, 0, "  KALDER run successfully completed"},
      {"error report",
       [this] {
         writeSettings({"KALDER", "C:\\IN\\", "C:\\NOTICK.CFG", "C:\\OUT", "DL40"});
       },
       kUndeliveredRunStatus, "    files is in the proper subdirectory."},
      {"description-length report",
       [this] {
         writeSettings({"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL47"});
       },
       kUndeliveredRunStatus, "   KALDER could not find the Description Length"},
      {"failure form",
       [this] {
         // With both named files gone no TIC file can yield an entry, so the run ends in the
         // failure form although three TIC files are there.
         std::filesystem::remove(dir.path() / "IN" / "ARCMAN.ZIP");
         std::filesystem::remove(dir.path() / "IN" / "VIEWER.ZIP");
       },
       kUndeliveredRunStatus, "  KALDER runtime error occured."},
      {"success form, the copy failed",
       [this] {
         writeSettings({"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\MISSING", "DL40"});
       },
       kUndeliveredRunStatus, "  .\\FMS1.APP was not copied to C:\\MISSING"},
      {"success form, the series full",
       [this] {
         for (int n = 1; n <= 51; ++n)
           dir.write(testing::numbered("OUT/fms", n) + ".app", kOldEntries);
       },
       kUndeliveredRunStatus, "  C:\\OUT\\fms1.app still exists; .\\FMS1.APP was not copied"},
  };
  for (const Case& c : cases) {
    // Each case runs both ways to show that the option changes the status alone: the same log line
    // is expected with it and without it.
    for (const bool exitStatus : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (exitStatus ? ", --exit-status" : ""));
      freshStandardTree();
      c.change();
      RunOptions options;
      options.exitStatus = exitStatus;

      EXPECT_EQ(runKalder(options), exitStatus ? c.status : 0);

      const std::string log = dir.read("kalder.log");
      // The line ends on both sides make this a match of a whole line, not of a part of a longer
      // one. It works for each line here because the log starts with its header.
      EXPECT_NE(log.find("\r\n" + std::string(c.logLine) + "\r\n"), std::string::npos) << log;
      EXPECT_EQ(errors.str(), "");
    }
  }
}

// A run without --all-tic tells once, after the TIC loop and before the end's screen, of the
// *.TIC files it passed over for their names; directories are no TIC files.
TEST_F(RunDriverTest, TellsOfTheTicFilesOnlyAllTicReads) {
  const std::string told =
      "  2 TIC file(s) not read: their names do not begin with TK (kalder --all-tic reads them)";
  struct Case {
    const char* name;
    // A name that ends in a slash is made as a directory, the others as TIC files. These name
    // GONE.ZIP, which is not in the inbound, so reading them adds no entry.
    std::vector<const char*> otherTicFiles;  // beside the standard tree's, none naming a file
    TicNames ticNames;
    bool tells;
  };
  const Case cases[] = {
      {"two", {"v90r31k2.tic", "NODE.TIC"}, TicNames::TkOnly, true},
      {"two and a directory", {"v90r31k2.tic", "NODE.TIC", "SUB.TIC/"}, TicNames::TkOnly, true},
      {"none", {}, TicNames::TkOnly, false},
      {"only a directory", {"SUB.TIC/"}, TicNames::TkOnly, false},
      {"two, read with --all-tic", {"v90r31k2.tic", "NODE.TIC"}, TicNames::AnyTic, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    for (const std::string name : c.otherTicFiles) {
      if (name.back() == '/')
        dir.mkdir("IN/" + name);
      else
        dir.write("IN/" + name, dosText({"Area UTILS", "File GONE.ZIP", "Crc 0"}));
    }
    RunOptions options;
    options.ticNames = c.ticNames;

    EXPECT_EQ(runKalder(options), 0);

    const Lines lines = console.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), c.tells ? 1 : 0)
        << console.transcript();
    const std::string log = dir.read("kalder.log");
    if (c.tells) {
      // The three parts are searched for as one text, which fixes the place: directly after the
      // areatag line of the TIC loop and directly before the clear that opens the end report.
      EXPECT_NE(console.transcript().find(kNewfilesScreen + "\n" + told + "\n<clear>\n"),
                std::string::npos)
          << console.transcript();
      // kSuccessLog still fits with its total of 3, so the files passed over for their names are
      // not counted as available.
      EXPECT_EQ(log, logText(concat({kHeader, {kNewfilesLog, told}, kSuccessLog})));
    } else {
      EXPECT_EQ(log.find("not read"), std::string::npos) << log;
    }
  }
}

TEST_F(RunDriverTest, SecondRunAppendsToTheLogAndMovesTheSeriesUp) {
  writeStandardTree();
  ASSERT_EQ(runKalder(), 0);
  const std::string firstLog = dir.read("kalder.log");
  const std::string firstEntries = dir.read("OUT/fms1.app");

  // A later time gives the second run a header of its own, so the log shows that two runs wrote to
  // it and in which order.
  clock.reading = {1994, 3, 15, 9, 6, 30};
  EXPECT_EQ(runKalder(), 0);

  Lines secondHeader = {" ", " ", "03-15-1994    09:06:30", " "};
  EXPECT_EQ(dir.read("kalder.log"),
            firstLog + logText(concat({secondHeader, {kNewfilesLog}, kSuccessLog})));
  // Each file has moved up by one place: the first run's entries from fms1.app to fms2.app and the
  // old ones from fms2.app to fms3.app.
  EXPECT_EQ(dir.read("OUT/fms2.app"), firstEntries);
  EXPECT_EQ(dir.read("OUT/fms3.app"), kOldEntries);
  EXPECT_TRUE(dir.exists("OUT/fms1.app"));
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(RunDriverTest, LogThatCannotBeWrittenEndsWithStatusOne) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"log is a directory", [this] { dir.mkdir("kalder.log"); }, "Is a directory"},
      {"header meets a full disk",
       [this] { std::filesystem::create_symlink("/dev/full", dir.path() / "kalder.log"); },
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left a directory or a link under this name. remove_all deletes a
    // link itself, not what it leads to.
    std::filesystem::remove_all(dir.path() / "kalder.log");
    writeStandardTree();
    c.spoil();
    trace.clear();
    console.events.clear();
    errors.str("");

    // The status is 1 even without --exit-status, since a run without a log has no place for its
    // report. It stops before the settings are opened, and standard error is the only place that
    // tells why.
    EXPECT_EQ(runKalder(), 1);

    EXPECT_EQ(errors.str(), "kalder: cannot write its log .\\kalder.log: " + c.reason + "\n");
    EXPECT_EQ(console.transcript(), settingUpTranscript());
    EXPECT_FALSE(occursInOrder(trace, {"open .\\kalder.cfg input"}));
    expectNothingTouched();
  }
}
#endif

// A close that fails is a failure of the run like any other, except on the way out of a run that
// has ended anyway: the width report after a bad DL option, and the log at the very end.
TEST_F(RunDriverTest, FailingClosesAreReportedWhereTheyCanStillMatter) {
  struct Case {
    const char* name;
    const char* path;
    // When this is empty the standard tree's settings stay in use. A case that fills it gets the
    // width report, and the loop uses that to know which kind of report to expect.
    Lines settings;
    const char* reportLine;  // a line of the report the log must hold
    // The settings file is closed before the rotation and the other files after it, so the place
    // of the failing close decides whether the series has moved.
    bool seriesMoved;
  };
  const Case cases[] = {
      {"settings file", ".\\kalder.cfg", {}, "  Error 57", false},
      {"program-file listing", ".\\ticpglst.txt", {}, "  Error 57", true},
      {"area file", "C:\\TICK.CFG", {}, "  Error 57", true},
      {"entry work file", ".\\FMS1.APP", {}, "  Error 57", true},
      {"TIC list", ".\\ticlist.txt", {}, "  Error 57", true},
      {"settings file after a bad DL option",
       ".\\kalder.cfg",
       {"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL47"},
       "   KALDER could not find the Description Length",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    if (!c.settings.empty()) writeSettings(c.settings);
    // A failure set for one path would stay in force for the next case, so the earlier one is
    // taken back before the new one is set.
    files.clearFailures();
    files.failClose(c.path, 57);
    console.events.clear();

    EXPECT_EQ(runKalder(), 0);

    const std::string log = dir.read("kalder.log");
    EXPECT_NE(log.find("\r\n" + std::string(c.reportLine) + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("successfully"), std::string::npos) << log;
    // An error report rings the bell once. The width report rings none, which also shows that the
    // failed close did not turn it into an error report.
    EXPECT_EQ(console.bells(), c.settings.empty() ? 1 : 0);
    EXPECT_EQ(dir.exists("OUT/fms2.app"), c.seriesMoved);
    // No case delivers anything, so fms1.app is there only if the old one never moved away.
    EXPECT_EQ(dir.exists("OUT/fms1.app"), !c.seriesMoved);
  }
}

TEST_F(RunDriverTest, LogFailingToCloseAtTheEndChangesNothing) {
  writeStandardTree();
  // By the time the log is closed the delivery is done and the end report is written, so there is
  // nothing left for this failure to change, and no log to tell it in.
  files.failClose(".\\kalder.log", 57);

  EXPECT_EQ(runKalder(), 0);

  EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, {kNewfilesLog}, kSuccessLog})));
  EXPECT_TRUE(dir.exists("OUT/fms1.app"));
  EXPECT_EQ(console.bells(), 0);
}

// TIC files as current processors write them: the entries delivered, the totals and the form
// of the end report. "Processed" counts the entries written, "there appears to be" the TIC files
// that yielded none.
TEST_F(RunDriverTest, TicFilesFromTheField) {
  struct Case {
    const char* name;
    Lines tic;                 // TK000009.TIC, beside the standard tree's three
    Lines entries;             // the delivered lines after the standard two entries
    const char* processed;     // " N " of the totals
    const char* withoutFiles;  // " N " of the difference
  };
  const Case cases[] = {
      {"three description lines, one empty, trailing blanks",
       {"Area UTILS", "File ARCMAN.ZIP", "Desc Archive manager   ", "Desc ",
        "Desc   for all kinds of archives  ", "Crc 0"},
       {"ARCMAN.ZIP        912  03-15-94  Archive manager   for all kinds of      UTL",
        " .                               archives                                  ."},
       " 3 ",
       " 1 "},
      {"no checksum line, file present",
       {"Area UTILS", "File ARCMAN.ZIP", "Desc Cut short"},
       {"ARCMAN.ZIP        912  03-15-94  Cut short                               UTL"},
       " 3 ",
       " 1 "},
      {"no checksum line, file missing",
       {"Area UTILS", "File GONE.ZIP", "Desc Cut short"},
       {},
       " 2 ",
       " 2 "},
      {"an empty TIC file", {}, {}, " 2 ", " 2 "},
      {"a long name without dots",
       {"Area UTILS", "File mystic_a49_linux64", "Crc 0"},
       {},
       " 2 ",
       " 2 "},
      {"a long name with dots",
       {"Area UTILS", "File mystic_a49_linux64.zip", "Crc 0"},
       {},
       " 2 ",
       " 2 "},
      {"no description line",
       {"Area UTILS", "File ARCMAN.ZIP", "Crc 0"},
       {"ARCMAN.ZIP        912  03-15-94                                          UTL"},
       " 3 ",
       " 1 "},
      {"a description before a missing file line",
       {"Area UTILS", "Desc Never listed", "File GONE.ZIP", "Crc 0"},
       {},
       " 2 ",
       " 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    // With this file the tree has four TIC files, so the two totals of a case add up to 4.
    // MISSING.ZIP always accounts for one without an entry; a new file without one makes it 2 and
    // 2, a new entry 3 and 1.
    dir.write("IN/TK000009.TIC", dosText(c.tic));
    console.events.clear();

    EXPECT_EQ(runKalder(), 0);

    EXPECT_EQ(dir.read("OUT/fms1.app"), logText(concat({kArcmanEntry, {kViewerEntry}, c.entries})));
    const Lines totals = {
        "  KALDER run successfully completed",
        "  Total *.TIC  available   4 ",
        "  Total *.TIC  files processed " + std::string(c.processed),
        " ",
        "  There appears to be " + std::string(c.withoutFiles) + " *.TIC file(s) ",
        "  without PROGRAM file(s) to go with it/them.",
    };
    EXPECT_NE(dir.read("kalder.log").find(logText(totals)), std::string::npos)
        << dir.read("kalder.log");
  }
}

// Entries without any description line still make the run a success.
TEST_F(RunDriverTest, EntriesWithoutDescriptionsReportSuccess) {
  writeStandardTree();
  dir.write("IN/TK000001.TIC", dosText({"Area UTILS", "File ARCMAN.ZIP", "CRC 0A1B2C3D"}));
  dir.write("IN/TK000002.TIC", dosText({"Area UTILS", "File VIEWER.ZIP", "CRC 0A1B2C3D"}));
  // Without the TIC file of MISSING.ZIP each remaining one has its file, so available and
  // processed are both 2 and neither entry has a description.
  std::filesystem::remove(dir.path() / "IN" / "TK000003.TIC");

  EXPECT_EQ(runKalder(), 0);

  const std::string log = dir.read("kalder.log");
  EXPECT_NE(log.find("  KALDER run successfully completed"), std::string::npos) << log;
  EXPECT_EQ(log.find("runtime error occured"), std::string::npos) << log;
  EXPECT_NE(log.find("  Total *.TIC  files processed  2 "), std::string::npos) << log;
}

// Every path below root with its kind, its bytes (for a file) and its modification time.
std::string treeState(const std::filesystem::path& root) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The time is kept beside the bytes so that a file written again with the same content also
    // shows as a change.
    const auto time = std::filesystem::last_write_time(entry.path()).time_since_epoch().count();
    std::string state = entry.path().string() + " " + std::to_string(time);
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      state += " file " + std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      state += entry.is_directory() ? " directory" : " other";
    }
    paths.push_back(state);
  }
  // The directory iterator gives no fixed order, so two readings of the same tree could differ
  // without this.
  std::sort(paths.begin(), paths.end());
  std::string all;
  for (const std::string& path : paths) all += path + "\n";
  return all;
}

// The pass a run with --skip-empty makes under the lock, then, where it finds something to do,
// the run itself with a reading of its own: the pass changes nothing, opens neither the log nor
// the lock file, and lets the run go on wherever it would write an entry or report a fault.
TEST_F(RunDriverTest, SkipEmptyPassChangesNothingAndTheRunGoesOnWhereItHasWork) {
  // Takes away the files the TIC files name as well as the TIC files, and puts an empty directory
  // back, so that the inbound is idle but not missing.
  auto emptyInbound = [&] {
    std::filesystem::remove_all(dir.path() / "IN");
    dir.mkdir("IN");
  };
  struct Case {
    const char* name;
    std::function<void()> change;  // made to the standard tree
    // True means that the caller has no reason to start a run. TIC files that still wait for their
    // files count as nothing to do, while a fault in the settings does not, because the run has to
    // report it.
    bool changesNothing;           // the pass finds nothing to do
    std::string logLine;           // else: a line of the log of the run that goes on
    int status;                    // and its status with --exit-status
  };
  const Case cases[] = {
      {"an idle inbound", emptyInbound, true, "", 0},
      {"TIC files without their files",
       [&] {
         std::filesystem::remove(dir.path() / "IN/ARCMAN.ZIP");
         std::filesystem::remove(dir.path() / "IN/VIEWER.ZIP");
       },
       true, "", 0},
      {"an idle inbound and a log that cannot be opened",
       [&] {
         emptyInbound();
         // A directory under the log's name would end a real run with status 1. The pass does not
         // touch the log, so it still finds nothing to do.
         dir.mkdir("kalder.log");
       },
       true, "", 0},
      {"TIC files with their files", [] {}, false, "  KALDER run successfully completed", 0},
      {"a bad settings file", [&] { dir.write("kalder.cfg", ""); }, false, "  Error Number  62 ",
       kUndeliveredRunStatus},
      {"no description width",
       [&] {
         writeSettings({"KALDER settings", "C:\\IN\\", "C:\\TICK.CFG", "C:\\OUT", "DL47"});
         emptyInbound();
       },
       false, "   KALDER could not find the Description Length", kUndeliveredRunStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    dir.write("kalder.lck", "");
    c.change();
    // Taken after the case's change and before the pass, so that a difference can only come from
    // the pass.
    const std::string before = treeState(dir.path());

    HostFileSystem host;
    testing::CountingFileSystem counted(host);
    const bool changesNothing =
        DryRun(counted, dir.str(), dir.str(), clock, TicNames::TkOnly).passBeforeSkipEmptyRun();

    EXPECT_EQ(changesNothing, c.changesNothing);
    EXPECT_EQ(treeState(dir.path()), before);
    for (const auto& counts : {counted.opens, counted.stats})
      for (const auto& [path, count] : counts) {
        EXPECT_EQ(path.find("kalder.log"), std::string::npos) << path;
        EXPECT_EQ(path.find("kalder.lck"), std::string::npos) << path;
      }
    EXPECT_TRUE(console.events.empty());
    if (changesNothing) continue;

    RunOptions options;
    options.exitStatus = true;
    // The run follows on the very tree the pass has just read, which shows that the pass left
    // nothing behind that would disturb it.
    EXPECT_EQ(runKalder(options), c.status);
    const std::string log = dir.read("kalder.log");
    EXPECT_NE(log.find(c.logLine + "\r\n"), std::string::npos) << log;
    if (c.status == 0) {
      EXPECT_EQ(dir.read("OUT/fms1.app"), logText(concat({kArcmanEntry, {kViewerEntry}})));
    }
  }
}

// Runs that hand on into HAND: the same tree on a file system that can be made to fail, every
// TIC file read.
class HandOffRunTest : public RunDriverTest {
 protected:
  // The hand-off object is a local that the options only point to, so it has to live until
  // runKalder returns. It gets the name twice: as given, for the messages, and as a host path, for
  // the moves. Directories kept from an earlier run are let go first, since the tree may have been
  // made anew.
  int runHandingOff(bool exitStatus = false, const std::string& given = "HAND") {
    faultyPaths.names().forgetAll();
    HandOff handOff(faultyPaths, given, dir.host(given));
    RunOptions options;
    options.ticNames = TicNames::AnyTic;
    options.handOff = &handOff;
    options.exitStatus = exitStatus;
    return kalder::runKalder(faultyPlatform, errors, options);
  }

  // The standard tree afresh, the directories of the runs on the faulty file system let go too.
  void freshStandardTree() {
    // This version hides the one of the base class, which knows nothing of faultyPaths. The
    // directories have to be let go before the base class removes the tree.
    faultyPaths.names().forgetAll();
    RunDriverTest::freshStandardTree();
  }

  // The order of these members matters: each is built from the ones above it, from the plain file
  // system through the faulty one and the paths to the platform. The base class's files and
  // commands take no part in these runs, so the moves and syncs are found in faulty.trace and not
  // in trace.
  HostFileSystem posix;
  testing::FaultyFileSystem faulty{posix};
  testing::TestDosPaths faultyPaths{dir.str(), dir.str(), &faulty};
  DosTextFiles faultyFiles{faultyPaths};
  DosCommandInterpreter faultyCommands{faultyPaths, console};
  Platform faultyPlatform{console, clock, faultyFiles, faultyCommands};
};

// What each kind of TIC file does at the end of a run: the delivered ones and those that can
// never yield an entry move into HAND with their files, in the order of the TIC list; the rest,
// and the files no TIC file names, stay. Each line is on the screen and in the log.
TEST_F(HandOffRunTest, MovesTheDeliveredAndTheNeverTicFilesWithTheirFiles) {
  struct Case {
    const char* name;
    std::function<void()> change;  // made to the standard tree and an empty HAND
    // Names that HAND held before the run are left out here, so an earlier viewer.zip is not
    // mistaken for something this run moved.
    Lines moved;                   // names HAND holds after the run
    Lines stayed;                  // names IN still holds
    Lines waits;                   // lines on the screen and in the log as the TIC files are read
    Lines told;                    // lines on the screen and in the log after the copy, in order
    int status;                    // with --exit-status
  };
  const Case cases[] = {
      {"delivered pairs, one waiting",
       [] {},
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP"},
       {"TK000003.TIC"},
       {},
       {"  2 TIC file(s) handed on to HAND"},
       0},
      {"the kinds that never yield an entry",
       [this] {
         dir.write("IN/TK000004.TIC", dosText({"Area UTILS", "Desc no file line", "Crc 0"}));
         dir.write("IN/TK000005.TIC", dosText({"Area UTILS", "File mystic_a49_linux64.zip"}));
         // The file is there but its name has no place in a DOS listing, so waiting would never
         // help and the pair moves. TK000007.TIC names a file of the same kind that has not
         // arrived; it stays without a message.
         dir.write("IN/mystic_a49_linux64.zip", "a long name");
         dir.write("IN/TK000006.TIC", dosText({"Area UTILS", "File BIG.ZIP", "Crc 0"}));
         dir.write("IN/BIG.ZIP", "");
         // The file is grown to its size without writing its bytes. kListableSize is the first
         // size that no longer fits, one more than the 999999999 in the message.
         std::filesystem::resize_file(dir.path() / "IN/BIG.ZIP", kListableSize);
         dir.write("IN/TK000007.TIC", dosText({"Area UTILS", "File long_name_to_come.zip"}));
         dir.write("IN/UNNAMED.TXT", "no TIC file names this");
       },
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP", "TK000004.TIC", "TK000005.TIC",
        "mystic_a49_linux64.zip", "TK000006.TIC", "BIG.ZIP"},
       {"TK000003.TIC", "TK000007.TIC", "UNNAMED.TXT"},
       {},
       {"  TK000004.TIC handed on without an entry: no file line",
        "  TK000005.TIC handed on without an entry: a name no DOS listing holds",
        "  TK000006.TIC handed on without an entry: its file is too large for a DOS listing "
        "(1000000000 bytes; 999999999 at most)",
        "  5 TIC file(s) handed on to HAND"},
       0},
      {"a file name HAND still holds, in another case: the pair waits",
       [this] { dir.write("HAND/viewer.zip", "an earlier one"); },
       {"TK000001.TIC", "ARCMAN.ZIP"},
       {"TK000002.TIC", "VIEWER.ZIP", "TK000003.TIC"},
       {"  TK000002.TIC waits: the hand-off directory still holds viewer.zip"},
       {"  1 TIC file(s) handed on to HAND"},
       0},
      {"a TIC name HAND still holds: the pair waits",
       [this] { dir.write("HAND/TK000001.TIC", "an earlier one"); },
       {"TK000002.TIC", "VIEWER.ZIP"},
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000003.TIC"},
       {"  TK000001.TIC waits: the hand-off directory still holds TK000001.TIC"},
       {"  1 TIC file(s) handed on to HAND"},
       0},
      {"a lone file in HAND named by a TIC file still waiting for its file",
       [this] { dir.write("HAND/missing.zip", "left by a run that was killed"); },
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP"},
       {"TK000003.TIC"},
       {"  TK000003.TIC waits: the hand-off directory still holds missing.zip"},
       {"  2 TIC file(s) handed on to HAND"},
       0},
      {"nothing delivered: the never ones still go",
       [this] {
         writeSettings({"KALDER", "C:\\IN\\", "C:\\TICK.CFG", "C:\\MISSING", "DL40"});
         dir.write("IN/TK000004.TIC", dosText({"Area UTILS", "Crc 0"}));
       },
       {"TK000004.TIC"},
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP", "TK000003.TIC"},
       {},
       {"  TK000004.TIC handed on without an entry: no file line",
        "  1 TIC file(s) handed on to HAND"},
       kUndeliveredRunStatus},
      {"an error report: nothing moves",
       [this] {
         writeSettings({"KALDER", "C:\\IN\\", "C:\\NOTICK.CFG", "C:\\OUT", "DL40"});
         dir.write("IN/TK000004.TIC", dosText({"Area UTILS", "Crc 0"}));
       },
       {},
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP", "TK000003.TIC", "TK000004.TIC"},
       {},
       {},
       kUndeliveredRunStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStandardTree();
    dir.mkdir("HAND");
    c.change();
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "HAND"))
      before.insert(entry.path().filename().string());

    EXPECT_EQ(runHandingOff(true), c.status);

    std::set<std::string> inHand;
    // HAND may also hold the lock file of the directory after a run. It is not something handed
    // on, so it is left out of the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "HAND"))
      if (before.count(entry.path().filename().string()) == 0 &&
          !isDirectoryLockFile(entry.path().filename().string()))
        inHand.insert(entry.path().filename().string());
    EXPECT_EQ(inHand, std::set<std::string>(c.moved.begin(), c.moved.end()));
    for (const std::string& name : c.stayed) EXPECT_TRUE(dir.exists("IN/" + name)) << name;
    for (const std::string& name : c.moved) EXPECT_FALSE(dir.exists("IN/" + name)) << name;
    const Lines screen = console.lines();
    const std::string log = dir.read("kalder.log");
    // After the delivery's copy, where it was made, and before the end report.
    const bool copied = dir.exists("OUT/fms2.app") && dir.exists("OUT/fms1.app");
    EXPECT_TRUE(c.told.empty() ||
                occursInOrder(screen, concat({copied ? Lines{"        1 file(s) copied"} : Lines{},
                                              c.told,
                                              {"  KALDER run successfully completed"}})))
        << console.transcript();
    // The waiting lines come while the TIC files are read, so they are looked for between the
    // title and the copy, and the others after the copy.
    EXPECT_TRUE(
        c.waits.empty() ||
        occursInOrder(screen, concat({{titleLines()[0]}, c.waits, {"        1 file(s) copied"}})))
        << console.transcript();
    const Lines all = concat({c.waits, c.told});
    for (const std::string& line : all)
      EXPECT_NE(log.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << log;
    // No other line of the hand-off is told.
    for (const std::string& line : screen) {
      const bool handOffLine = line.find("hand-off") != std::string::npos ||
                               line.find("handed on") != std::string::npos ||
                               line.find("waits") != std::string::npos;
      if (handOffLine) {
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
      }
    }
    EXPECT_EQ(errors.str(), "");
  }
}

// The named file moves first, then its TIC file, each with a rename that never replaces a name,
// after the delivery and before the end report; then HAND and the inbound are synced.
TEST_F(HandOffRunTest, MovesTheFileFirstAfterTheDeliveryThenSyncs) {
  writeStandardTree();
  dir.mkdir("HAND");
  faulty.trace.clear();

  EXPECT_EQ(runHandingOff(), 0);

  const std::string in = dir.host("IN/");
  const std::string hand = dir.host("HAND");
  // With the file moved first, a run killed between the two renames leaves the TIC file in the
  // inbound, where a later run still sees it. The other order could leave the file behind with no
  // TIC file to name it. The syncs come once at the end, after both pairs.
  EXPECT_TRUE(
      occursInOrder(faulty.trace, {"rename " + in + "ARCMAN.ZIP " + dir.host("HAND/ARCMAN.ZIP"),
                                   "rename " + in + "TK000001.TIC " + dir.host("HAND/TK000001.TIC"),
                                   "rename " + in + "VIEWER.ZIP " + dir.host("HAND/VIEWER.ZIP"),
                                   "rename " + in + "TK000002.TIC " + dir.host("HAND/TK000002.TIC"),
                                   "sync " + hand, "sync " + dir.host("IN")}))
      << joined(faulty.trace);
  EXPECT_TRUE(occursInOrder(console.lines(),
                            {"        1 file(s) copied", "  KALDER run successfully completed"}));
}

// A move the system refuses leaves the TIC file and its file in the inbound, says why, and
// counts as a failed run for --exit-status.
TEST_F(HandOffRunTest, RefusedMoveStaysAndIsTold) {
  const std::string told = "  VIEWER.ZIP could not be moved to the hand-off directory: " +
                           FileError::of(ErrorKind::AccessDenied).text();
  for (const bool exitStatus : {false, true}) {
    SCOPED_TRACE(exitStatus ? "--exit-status" : "without --exit-status");
    freshStandardTree();
    dir.mkdir("HAND");
    // The fault is tied to one target path, so the first pair still moves and only the second is
    // refused. As the file goes before its TIC file, the refusal leaves both of them in the
    // inbound.
    faulty.fail(testing::FaultyFileSystem::Call::Rename, ErrorKind::AccessDenied,
                "/HAND/VIEWER.ZIP");

    EXPECT_EQ(runHandingOff(exitStatus), exitStatus ? kUndeliveredRunStatus : 0);

    EXPECT_TRUE(dir.exists("HAND/ARCMAN.ZIP"));
    EXPECT_TRUE(dir.exists("HAND/TK000001.TIC"));
    EXPECT_TRUE(dir.exists("IN/VIEWER.ZIP"));
    EXPECT_TRUE(dir.exists("IN/TK000002.TIC"));
    EXPECT_FALSE(dir.exists("HAND/TK000002.TIC"));
    EXPECT_TRUE(occursInOrder(console.lines(), {told, "  KALDER run successfully completed"}))
        << console.transcript();
    EXPECT_NE(dir.read("kalder.log").find("\r\n" + told + "\r\n"), std::string::npos);
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// A hand-off directory that cannot be used with the inbound stops the run once the settings are
// read: the screen, standard error and the log say why, the exit status is 1, and nothing moved.
TEST_F(HandOffRunTest, UnusableHandOffDirectoryStopsTheRunAfterTheSettings) {
  struct Case {
    const char* name;
    std::string given;
    std::function<void()> change;
    std::string reason;
  };
  const Case cases[] = {
      {"the inbound itself", "IN", [] {}, "it is the inbound"},
      {"the inbound through a link", "LINK",
       [this] {
         // The link has another name and path than the inbound but leads to the same directory, so
         // comparing names would not be enough to catch it.
         std::filesystem::create_directory_symlink(dir.path() / "IN", dir.path() / "LINK");
       },
       "it is the inbound"},
      {"not writable", "HAND",
       [this] {
         faulty.fail(testing::FaultyFileSystem::Call::Access, ErrorKind::AccessDenied, "/HAND");
       },
       "it is not writable"},
  };
  for (const Case& c : cases) {
    for (const bool exitStatus : {false, true}) {
      SCOPED_TRACE(c.name + std::string(exitStatus ? ", --exit-status" : ""));
      freshStandardTree();
      dir.mkdir("HAND");
      c.change();
      trace.clear();
      errors.str("");

      // The status is 1 with and without --exit-status, as for a log that cannot be written, and
      // not kUndeliveredRunStatus.
      EXPECT_EQ(runHandingOff(exitStatus, c.given), 1);

      // The refused access of the last case would otherwise still be in force for the round after
      // it, and for what is left of this one.
      faulty.fail(testing::FaultyFileSystem::Call::None, ErrorKind::None, "");
      const std::string line =
          "kalder: cannot use the hand-off directory " + c.given + ": " + c.reason;
      EXPECT_EQ(errors.str(), line + "\n");
      EXPECT_EQ(console.lines().back(), line);
      EXPECT_EQ(dir.read("kalder.log"), logText(concat({kHeader, {line}})));
      EXPECT_EQ(dir.read("OUT/fms1.app"), kOldEntries);
      // The old entries are still in fms1.app and no fms2.app exists, so the directory is checked
      // before the rotation and not when the moves are due.
      EXPECT_FALSE(dir.exists("OUT/fms2.app"));
      EXPECT_FALSE(dir.exists("ticlist.txt"));
      EXPECT_TRUE(dir.exists("IN/TK000001.TIC"));
      EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "HAND"));
    }
  }
}
#endif

// On another file system than the inbound, where the machine has one to offer.
TEST_F(HandOffRunTest, HandOffDirectoryOnAnotherFileSystemStopsTheRun) {
  const auto shm = std::filesystem::path("/dev/shm");
  FileInfo here;
  FileInfo there;
  std::unique_ptr<Directory> a;
  std::unique_ptr<Directory> b;
  // A FileError counts as true when something failed. The conditions are tried from left to right,
  // so a directory is asked for its volume only after it was opened, and a machine without this
  // directory skips the test.
  if (posix.openDirectory(dir.str(), a) || a->stat(".", Follow::Links, here) ||
      posix.openDirectory(shm.string(), b) || b->stat(".", Follow::Links, there) ||
      here.sameVolumeAs(there))
    GTEST_SKIP() << "/dev/shm is not another file system here";
  writeStandardTree();
  faultyPaths.names().forgetAll();
  // runHandingOff would place the name inside the temp directory, so the hand-off is built here
  // with a host path outside it.
  HandOff handOff(faultyPaths, "/dev/shm", "/dev/shm");
  RunOptions options;
  options.handOff = &handOff;

  EXPECT_EQ(kalder::runKalder(faultyPlatform, errors, options), 1);

  EXPECT_EQ(errors.str(),
            "kalder: cannot use the hand-off directory /dev/shm: it is not on the inbound's file "
            "system\n");
  EXPECT_FALSE(dir.exists("OUT/fms2.app"));
}

TEST(TitleLines, FourLinesOf64Cp437BytesAfterNineBlanks) {
  // Besides the blank these are byte values above 127, outside ASCII, so they are kept as unsigned
  // numbers.
  const std::set<unsigned char> allowed = {' ', 219, 220, 223, 250};
  std::set<unsigned char> used;
  for (const std::string& line : titleLines()) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 64u);
    EXPECT_EQ(line.find_first_not_of(' '), 9u);
    for (char c : line) {
      // The cast is needed where char is signed: there the byte 219 would be read as -37 and never
      // be found in the set.
      EXPECT_TRUE(allowed.count(static_cast<unsigned char>(c)))
          << int(static_cast<unsigned char>(c));
      used.insert(static_cast<unsigned char>(c));
    }
  }
  // The loop has shown that no other byte occurs; this adds that each of the five is used at least
  // once.
  EXPECT_EQ(used, allowed);
}

}  // namespace
}  // namespace kalder
