/*
 * Runs the error reporter against a recording screen and a real log file in a temp dir, and
 * compares both outputs exactly. Each test builds a fresh Rig, whose constructor opens the log,
 * makes one report, then looks at the console events and the bytes of the log. The order of the
 * two comes from a file wrapper that notes, per written line, how many console events came before
 * it. The same wrapper makes log writes fail, to show that the report on the screen does not
 * depend on the log.
 */
#include "report/error_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_text_files.h"
#include "platform/run_error.h"
#include "report/run_log.h"
#include "support/fixed_clock.h"
#include "support/numbered.h"
#include "support/recording_console.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

using Kind = testing::RecordingConsole::Kind;

// What openLog() leaves in a new log: four lines, the third with date and time four blanks apart,
// where the reports' own screen lines have five. The count of four returns below as the offset
// into screenEventsBefore and as the number of writes before a report's first log line.
const std::string kHeader = testing::dosText({" ", " ", "03-15-1994    09:05:07", " "});

std::string dosLines(const std::vector<std::string>& lines) { return testing::dosText(lines); }

// A log opened in a temp dir through files that note the screen order and can fail, and a
// recording screen.
struct Rig {
  // Runs once all members are built. The screen is hooked up before the log opens, and the four
  // header lines are noted too, which is why the tests skip the first four entries.
  Rig() {
    observed.noteScreenOrder(console);
    log.openLog();
  }

  // Reads the file while the log is still open, so a comparison holds only if the lines have
  // reached the file without a close.
  std::string logBytes() const { return dir.read("kalder.log"); }

  // The order of the members matters: paths needs the directory, realFiles the paths, observed the
  // real files, log the observed files and the clock, and reporter the console, clock and log.
  // Members are built from top to bottom and destroyed in reverse, so the directory outlasts what
  // uses it.
  testing::ScratchDirectory dir;
  testing::TestDosPaths paths{dir.str(), dir.str()};
  DosTextFiles realFiles{paths};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::TestTextFiles observed{realFiles};
  RunLog log{observed, clock};
  ErrorReporter reporter{Reporting{console, clock, log}};
};

TEST(ErrorReporter, ReportsEachNumberWithItsTexts) {
  struct Case {
    int number;
    OpenPhase openPhase;
    // True if the screen is cleared right after the bell, before the first line.
    bool clears;
    std::vector<std::string> screen;
    // Log lines after the header. Their wording, indent and blank lines differ from the screen's
    // in places, so they are listed apart and not derived from it.
    std::vector<std::string> log;
  };
  // Error 53 appears three times because its text depends on the phase: the settings file, the
  // area file or neither. Of these three only the last clears the screen. Error 76 has no text of
  // its own and gets the general form with its number filled in, without a clear. Lines are
  // compared exactly, so blanks at their end count.
  const Case cases[] = {
      {25,
       OpenPhase::None,
       true,
       {"03-15-1994     09:05:07", "  Error 25",
        "    DOS informed KALDER that there is a General  ",
        "    Hardware Problem. Either memory or disk", "    is causing the error.     ", "    ",
        "    Recommend rebooting and try again. "},
       {"   KALDER encountered a General  ", "   Hardware Problem. Either memory or",
        "   disk is causing the error.     ", "        ",
        "   Recommend rebooting after KALDER ends", "   this run and try again. "}},
      {52,
       OpenPhase::None,
       true,
       {"03-15-1994     09:05:07", "        Error 52,  Bad FIle Name", "",
        "   KALDER was not able to locate any TK??????.TIC",
        "   in the Directory you specified as to where",
        "   your mailer puts incoming Tick files. Please",
        "   check the KALDER.CFG file for correct spelling",
        "   of the Mailer's IN directory path.  It is also",
        "   possible that there are no Program files to ",
        "   accompany the *.TIC files in the IN directory."},
       {" Error 52,  Bad FIle Name", " ", "   KALDER was not able to locate any TK??????.TIC",
        "   in the Directory you specified as your where",
        "   your mailer puts incoming Tick files. Please",
        "   check the KALDER.CFG file for correct spelling",
        "   of the Mailer's IN directory path.  It is also",
        "   possible that there are no Program files to ",
        "   accompany the *.TIC files in the IN directory."}},
      {53,
       OpenPhase::SettingsFile,
       false,
       {"       03-15-1994     09:05:07", "  Error 53", "",
        "    KALDER could not find the KALDER.CFG file.     ",
        "    Verify that the KALDER.CFG file is in the same", "    subdirectory as KALDER.EXE."},
       {"   KALDER could not find the KALDER.CFG file,",
        "   Verify that the KALDER.CFG file is in the same",
        "   subdirectory as KALDER.EXE.  the file"}},
      {53,
       OpenPhase::AreaFile,
       false,
       {"       03-15-1994     09:05:07", " Error 53", "",
        "    KALDER could not find the TICK.CFG file or it's.     ",
        "    equivalent. Verify that the TICK.CFG or KALDER.ARE file ",
        "    is spelled correctly in the KALDER.CFG file and that the",
        "    files is in the proper subdirectory."},
       {"    KALDER could not find the TICK.CFG file or it's.     ",
        "    equivalent. Verify that the TICK.CFG or KALDER.ARE file ",
        "    is spelled correctly in the KALDER.CFG file and that the",
        "    files is in the proper subdirectory."}},
      {53,
       OpenPhase::None,
       true,
       {"       03-15-1994     09:05:07", "        Error 53", "",
        "   Consider the possibility there are no tick ",
        "   PROGRAM files, or, TK?????.TIC files in",
        "   in the drive and subdirectory you indicated.",
        "   KALDER will not ouptut a description for a *.TIC",
        "   file if the accompanying PROGRAM file is not present",
        "   in the same directory. It will process all other matches."},
       {" ", "   Consider the possibility there are no tick",
        "   PROGRAM files, or, TK?????.TIC files in the; drive",
        "   drive and subdirectory you indicated.",
        "   KALDER will not ouptut a description for a *.TIC",
        "   file if the accompanying PROGRAM file is not present",
        "   in the same directory. It will process all other matches."}},
      {55,
       OpenPhase::AreaFile,
       true,
       {"03-15-1994     09:05:07", " Error 55", "", "   KALDER has been informed by DOS that",
        "   the Tic.Cfg file is already open.  ", "   ",
        "   If TICK is running in the background, wait", "   for it to finish and re-run KALDER.",
        "   You might consider running Share to protect ", "   Open Files."},
       {"   KALDER has been informed by DOS that", "   the Tic.Cfg file is already open.  ", "   ",
        "   If TICK is running in the background, wait", "   for it to finish and re-run KALDER.",
        "   You might consider running Share to protect ", "   Open Files."}},
      {57,
       OpenPhase::None,
       true,
       {"03-15-1994     09:05:07", " Error 57", "", "   KALDER has encountered a Device I/O",
        "   Error. This may indicate problems  ", "   with your disk. Try running Chkdsk",
        "   on the drives that this program ", "   attempts to access for a disk health ",
        "   checkup. "},
       {"  Error 57", "   KALDER has encountered a Device I/O",
        "   Error. This may indicate problems  ", "   with your disk. Try running Chkdsk",
        "   on the drives that this program ", "   attempts to access for a disk health ",
        "   checkup. "}},
      {61,
       OpenPhase::SettingsFile,
       true,
       {"03-15-1994     09:05:07", "  Error 61", "", "   DOS has informed KALDER that your",
        "   Disk is Full.                      ", "        ",
        "   Try freeing up some disk space before     ",
        "   running KALDER again.                 "},
       {"   DOS has informed KALDER that your", "   Disk is Full.                      ", "   ",
        "   Try freeing up some disk space before     ",
        "   running KALDER again.                 "}},
      {67,
       OpenPhase::None,
       true,
       {"03-15-1994     09:05:07", " Error 67", "", "   KALDER has been informed by DOS  ",
        "   that a subdirectory or directory   ", "   has too many files in it.",
        "   File limits are 255 and 112 respectively. ",
        "   Try deleting some files and run KALDER again."},
       {"  Error 67", "   KALDER has been informed by DOS  ",
        "   that a subdirectory or directory   ", "   has too many files in it.",
        "   File limits are 255 and 112 respectively. ",
        "   Try deleting some files and run KALDER again."}},
      {75,
       OpenPhase::None,
       true,
       {"03-15-1994     09:05:07", " Error 75", "", "   KALDER has encountered an error resulting",
        "   from your input in KALDER.CFG for the Drive:\\Path ",
        "   information for either, 1) the destination path",
        "   for your FMS.APP output, or, 2) your Inbound",
        "   TIC file path. Check to make sure the mailer's",
        "   inbound dir path and your FMS.APP output path are",
        "   spelled correctly in the KALDER.CFG file and that",
        "   those sub-directories actually exist."},
       {"  Error 75 ", "    KALDER has encountered an error resulting",
        "    from your input in KALDER.CFG for the Drive:\\Path ",
        "    information for either, 1) the destination path",
        "    for your FMS.APP output, or, 2) your Inbound",
        "    TIC file path. Check to make sure the mailer's",
        "    inbound dir path and your FMS.APP output path are",
        "    spelled correctly in the KALDER.CFG file and that",
        "    those sub-directories actually exist."}},
      {76,
       OpenPhase::None,
       false,
       {"03-15-1994     09:05:07", "  Error Number  76 ", "",
        "    KALDER has encountered an unidentified DOS",
        "    error. Make note of the Error Number above ",
        "    and see your DOS manual to determine what ", "    the Error Number means."},
       {"  Error Number  76 ", "    KALDER has encountered an unidentified DOS",
        "    error. Make note of the Error Number above",
        "    and see your DOS manual to determine what the", "    Error Number means."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::numbered("error ", c.number) + ", phase " +
                 std::to_string(static_cast<int>(c.openPhase)));
    // A new rig per case, since the log, the console events and the clock's count of readings
    // would otherwise add up over the cases.
    Rig rig;
    rig.reporter.reportRunError(c.number, c.openPhase);

    ASSERT_FALSE(rig.console.events.empty());
    EXPECT_EQ(rig.console.events[0].kind, Kind::Bell);
    EXPECT_EQ(rig.console.bells(), 1);
    EXPECT_EQ(rig.console.clears(), c.clears ? 1 : 0);
    if (c.clears) {
      // Event 0 is the bell, so the clear has to be event 1, ahead of the first line; a clear
      // later on would wipe lines already shown.
      EXPECT_EQ(rig.console.events[1].kind, Kind::Clear);
    }
    EXPECT_EQ(rig.console.lines(), c.screen);
    EXPECT_EQ(rig.logBytes(), kHeader + dosLines(c.log));
    // Every log line follows the last screen line; the header and the report read the clock
    // once each.
    std::vector<size_t> order(rig.observed.screenEventsBefore.begin() + 4,
                              rig.observed.screenEventsBefore.end());
    // Each entry has to equal the final number of events. A log line written while screen lines
    // were still to come would have noted a smaller number.
    EXPECT_EQ(order, std::vector<size_t>(c.log.size(), rig.console.events.size()));
    EXPECT_EQ(rig.clock.readings, 2);
  }
}

// A number with no text of its own gets the seven-line general report. The phase given here is
// SettingsFile, which changes nothing for such a number: error 76 above has the same form with
// None.
TEST(ErrorReporter, GenericReportShowsTheNumberInCountForm) {
  struct Case {
    int number;
    const char* numberLine;
  };
  // The number brings a place for its sign and a blank behind it: after "Error Number " 5 becomes
  // " 5 " and so shows two blanks in front, while -1 becomes "-1 " and shows one.
  const Case cases[] = {
      {5, "  Error Number  5 "},   {9, "  Error Number  9 "},  {62, "  Error Number  62 "},
      {70, "  Error Number  70 "}, {-1, "  Error Number -1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Rig rig;
    rig.reporter.reportRunError(c.number, OpenPhase::SettingsFile);
    std::vector<std::string> screen = rig.console.lines();
    // The date, the number line, an empty line and four lines of text; the check also guards the
    // indexing below.
    ASSERT_EQ(screen.size(), 7u);
    EXPECT_EQ(screen[1], c.numberLine);
    EXPECT_EQ(screen[3], "    KALDER has encountered an unidentified DOS");
    EXPECT_EQ(rig.console.clears(), 0);
    EXPECT_EQ(
        rig.logBytes().substr(kHeader.size()),
        dosLines({c.numberLine, "    KALDER has encountered an unidentified DOS",
                  "    error. Make note of the Error Number above",
                  "    and see your DOS manual to determine what the", "    Error Number means."}));
  }
}

// This report has its own entry point and neither rings nor clears. The screen text starts with
// two empty lines; the log text ends with two lines that hold a single blank each.
TEST(ErrorReporter, MissingWidthReportHasNoBell) {
  std::vector<std::string> screen, log;
  screen = {"",
            "",
            "03-15-1994     09:05:07",
            " Dlerror",
            "",
            "   KALDER could not find the Description Length",
            "   parameter in the KALDER.CFG file. KALDER is ",
            "   aborting this run. Please check the KALDER.CFG",
            "   file and be sure that one of the options is selected."};
  log = {" ",
         "   KALDER could not find the Description Length",
         "   parameter in the KALDER.CFG file. KALDER is ",
         "   aborting this run. Please check the KALDER.CFG",
         "   file and be sure that one of the options is selected.",
         " ",
         " "};

  Rig rig;
  rig.reporter.reportMissingWidth();
  EXPECT_EQ(rig.console.bells(), 0);
  EXPECT_EQ(rig.console.clears(), 0);
  EXPECT_EQ(rig.console.lines(), screen);
  EXPECT_EQ(rig.logBytes(), kHeader + dosLines(log));
  std::vector<size_t> order(rig.observed.screenEventsBefore.begin() + 4,
                            rig.observed.screenEventsBefore.end());
  // The 9 screen lines are all out before the first of the 7 log lines, so the expected order is
  // the number 9 seven times.
  EXPECT_EQ(order, std::vector<size_t>(log.size(), screen.size()));
}

TEST(ErrorReporter, FullLogStillShowsTheWholeReport) {
  Rig rig;
  // The header and two report lines fit.
  rig.observed.failWritesAfter(kLogPath, 6, 61);
  // The four header writes and two of the report's pass, and the later ones to the log raise error
  // 61. Nothing catches an exception here, so a failure that left the reporter would fail the
  // test.
  rig.reporter.reportRunError(61, OpenPhase::None);

  EXPECT_EQ(rig.console.bells(), 1);
  EXPECT_EQ(rig.console.lines().size(), 8u);
  EXPECT_EQ(rig.console.lines().back(), "   running KALDER again.                 ");
  EXPECT_EQ(rig.logBytes(), kHeader + dosLines({"   DOS has informed KALDER that your",
                                                "   Disk is Full.                      "}));
}

// A single refused write does not end the logging: write 4, the report's first line, and write 6,
// its third, both arrive, and just the second is left out.
TEST(ErrorReporter, LineTheLogRefusesIsSkipped) {
  Rig rig;
  // Writes 0 to 3 are the header; the report's second log line fails.
  rig.observed.failWrite(5);
  rig.reporter.reportRunError(53, OpenPhase::SettingsFile);
  EXPECT_EQ(rig.logBytes(), kHeader + dosLines({"   KALDER could not find the KALDER.CFG file,",
                                                "   subdirectory as KALDER.EXE.  the file"}));
  // The refused line causes no report of its own, which would have rung a second bell.
  EXPECT_EQ(rig.console.bells(), 1);
}

}  // namespace
}  // namespace kalder
