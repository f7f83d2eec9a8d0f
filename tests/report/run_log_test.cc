/*
 * Checks the run log together with the end report written through it: opening, appending, the
 * success and failure forms of the summary, and errors passed to the caller. The fixture builds a
 * log on real files in a temp dir and leaves it closed, so a test has to call openLog() before it
 * writes a summary. The number of console events noted at each log write ties screen and log into
 * one sequence. The last test covers the number format that the count lines match.
 */
#include "report/run_log.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/dos/dos_text_files.h"
#include "report/end_report.h"
#include "support/expect_run_error.h"
#include "support/fixed_clock.h"
#include "support/numbered.h"
#include "support/recording_console.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

using testing::dosText;

// The header of a run whose clock reads the fixed time. Its four lines are the four entries that
// summaryOrder() skips, and the four writes that pass before the disk is full in
// FailuresReachTheCaller.
const std::string kHeader = dosText({" ", " ", "03-15-1994    09:05:07", " "});

std::string dosLines(const std::vector<std::string>& lines) { return dosText(lines); }

class RunLogTest : public ::testing::Test {
 protected:
  std::string logBytes() const { return dir.read("kalder.log"); }

  // The console events before each line written after the header.
  std::vector<size_t> summaryOrder() const {
    // Requires an opened log: without the four header entries, begin() + 4 would lie past the end.
    return {files.screenEventsBefore.begin() + 4, files.screenEventsBefore.end()};
  }

  // Built from top to bottom, the later ones from those above them, and destroyed in reverse, so
  // the directory goes last. The tests that loop over cases make their own set of these, since a
  // second log on this directory would append to the first.
  testing::ScratchDirectory dir;
  testing::TestDosPaths paths{dir.str(), dir.str()};
  DosTextFiles realFiles{paths};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::TestTextFiles files{realFiles};
  RunLog log{files, clock};
  EndReport report{Reporting{console, clock, log}};

  // Runs before the test body, so the header lines are noted as well.
  void SetUp() override { files.noteScreenOrder(console); }
};

TEST_F(RunLogTest, CreatesLogWithHeaderFromOneReading) {
  log.openLog();
  EXPECT_TRUE(log.isOpen());
  EXPECT_EQ(logBytes(), kHeader);
  EXPECT_EQ(clock.readings, 1);
  EXPECT_TRUE(console.events.empty());
}

TEST_F(RunLogTest, AppendsToEarlierRuns) {
  const std::string earlier = dosText({" ", "earlier run", "  KALDER run successfully completed"});
  // Has to exist before openLog(): the header then follows the earlier bytes instead of replacing
  // them.
  dir.write("kalder.log", earlier);
  log.openLog();
  log.writeLogLine("warning");
  log.close();
  EXPECT_FALSE(log.isOpen());
  EXPECT_EQ(logBytes(), earlier + kHeader + dosText({"warning"}));
}

TEST_F(RunLogTest, SuccessFormInterleavesScreenAndLog) {
  log.openLog();
  RunCounters counters{7, 5};
  const std::string directory = "C:\\BBS\\FILES\\AREAS\\UTILITIES\\NEW_UPLOADS\\FMS";
  report.writeRunSummary(counters, ".\\FMS1.APP", directory, true);

  const std::string copied = "  .\\FMS1.APP copied to " + directory;
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 copied,
                                 "",
                                 "",
                                 "",
                                 "  KALDER run successfully completed",
                                 "",
                                 "",
                                 "  Total *.TIC  available   7 ",
                                 "  Total *.TIC  files processed  5 ",
                                 "",
                                 "  There appears to be  2  *.TIC file(s) ",
                                 "  without PROGRAM file(s) to go with it/them.",
                             }));
  // The log leaves out the screen's runs of empty lines and puts a spacer of its own on top. Its
  // success line follows five screen lines: the copied-to line, three empty ones and the success
  // line itself.
  EXPECT_EQ(logBytes(), kHeader + dosText({
                                      " ",
                                      copied,
                                      "  KALDER run successfully completed",
                                      "  Total *.TIC  available   7 ",
                                      "  Total *.TIC  files processed  5 ",
                                      " ",
                                      "  There appears to be  2  *.TIC file(s) ",
                                      "  without PROGRAM file(s) to go with it/them.",
                                  }));
  // The spacer before everything, the copied-to line after its screen line, the success line
  // after its screen line, the rest after the last screen line.
  EXPECT_EQ(summaryOrder(), (std::vector<size_t>{0, 1, 5, 12, 12, 12, 12, 12}));
  EXPECT_EQ(console.clears(), 0);
  EXPECT_EQ(console.bells(), 0);
}

TEST_F(RunLogTest, SuccessFormWithoutCopyLeavesOutCopiedToLine) {
  log.openLog();
  report.writeRunSummary(RunCounters{7, 5}, ".\\FMS1.APP", "C:\\BBS", false);

  std::vector<std::string> screen = console.lines();
  ASSERT_EQ(screen.size(), 11u);
  EXPECT_EQ(screen[0], "");
  EXPECT_EQ(screen[3], "  KALDER run successfully completed");
  EXPECT_EQ(logBytes(), kHeader + dosText({
                                      " ",
                                      "  KALDER run successfully completed",
                                      "  Total *.TIC  available   7 ",
                                      "  Total *.TIC  files processed  5 ",
                                      " ",
                                      "  There appears to be  2  *.TIC file(s) ",
                                      "  without PROGRAM file(s) to go with it/them.",
                                  }));
  // Without the copied-to line the success line follows four screen lines, not five, and the rest
  // follows 11.
  EXPECT_EQ(summaryOrder(), (std::vector<size_t>{0, 4, 11, 11, 11, 11, 11}));
}

// The difference is available minus processed, with no floor at zero: 2 - 5 gives -3, and the line
// is written for a difference of 0 as well.
TEST_F(RunLogTest, CountLinesFollowTheCounts) {
  struct Case {
    int available;
    int processed;
    std::vector<std::string> countLines;  // the totals, then the difference line
  };
  const Case cases[] = {
      {3,
       3,
       {"  Total *.TIC  available   3 ", "  Total *.TIC  files processed  3 ",
        "  There appears to be  0  *.TIC file(s) "}},
      // A TIC file with two description lines counts twice.
      {2,
       5,
       {"  Total *.TIC  available   2 ", "  Total *.TIC  files processed  5 ",
        "  There appears to be -3  *.TIC file(s) "}},
      {300,
       1,
       {"  Total *.TIC  available   300 ", "  Total *.TIC  files processed  1 ",
        "  There appears to be  299  *.TIC file(s) "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.available) + testing::numbered(" available, ", c.processed) +
                 " processed");
    testing::ScratchDirectory caseDir;
    testing::TestDosPaths casePaths{caseDir.str(), caseDir.str()};
    DosTextFiles caseFiles{casePaths};
    testing::RecordingConsole caseConsole;
    RunLog caseLog{caseFiles, clock};
    EndReport caseReport{Reporting{caseConsole, clock, caseLog}};
    caseLog.openLog();
    caseReport.writeRunSummary(RunCounters{c.available, c.processed}, ".\\FMS1.APP", "C:\\OUT",
                               true);

    std::vector<std::string> screen = caseConsole.lines();
    ASSERT_EQ(screen.size(), 12u);
    EXPECT_EQ((std::vector<std::string>{screen[7], screen[8], screen[10]}), c.countLines);
    EXPECT_EQ(
        caseDir.read("kalder.log"),
        kHeader + dosText({" ", "  .\\FMS1.APP copied to C:\\OUT",
                           "  KALDER run successfully completed", c.countLines[0], c.countLines[1],
                           " ", c.countLines[2], "  without PROGRAM file(s) to go with it/them."}));
  }
}

// A processed count of 0 gives the failure form, whether TIC files were available or not. The
// copied flag is true in both cases, yet neither a copied-to line nor totals appear.
TEST_F(RunLogTest, FailureFormWritesScreenThenLogWithoutTotals) {
  const std::vector<std::string> expectedScreen = {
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
  const std::vector<std::string> expectedLog = {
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
  for (int available : {4, 0}) {
    SCOPED_TRACE(available);
    testing::ScratchDirectory caseDir;
    testing::TestDosPaths casePaths{caseDir.str(), caseDir.str()};
    DosTextFiles caseReal{casePaths};
    testing::RecordingConsole caseConsole;
    testing::TestTextFiles caseFiles{caseReal};
    caseFiles.noteScreenOrder(caseConsole);
    RunLog caseLog{caseFiles, clock};
    EndReport caseReport{Reporting{caseConsole, clock, caseLog}};
    caseLog.openLog();
    caseReport.writeRunSummary(RunCounters{available, 0}, ".\\FMS1.APP", "C:\\OUT", true);

    EXPECT_EQ(caseConsole.lines(), expectedScreen);
    EXPECT_EQ(caseDir.read("kalder.log"), kHeader + dosLines(expectedLog));
    std::vector<size_t> order(caseFiles.screenEventsBefore.begin() + 4,
                              caseFiles.screenEventsBefore.end());
    // All 12 screen lines come before the first of the 10 log lines, unlike the success form,
    // which alternates.
    EXPECT_EQ(order, std::vector<size_t>(expectedLog.size(), expectedScreen.size()));
  }
}

TEST_F(RunLogTest, FailuresReachTheCaller) {
  // Shares the fixture's directory and console, so logBytes() and console below see what this log
  // and report do.
  testing::TestTextFiles failing{realFiles};
  RunLog failingLog{failing, clock};
  EndReport failingReport{Reporting{console, clock, failingLog}};
  // The log is not open yet, and the write raises 52 rather than being dropped.
  testing::expectRunError(52, [&] { failingLog.writeLogLine("before open"); });

  failing.failOpen(kLogPath, 75);
  testing::expectRunError(75, [&] { failingLog.openLog(); });
  EXPECT_FALSE(failingLog.isOpen());

  // The header fits, the summary finds the disk full.
  failing.clearFailures();
  // clearFailures() has lifted the refusal to open, so openLog() now succeeds; the fifth write to
  // the log, the summary's first, is the one that fails.
  failing.failWritesAfter(kLogPath, 4, 61);
  failingLog.openLog();
  testing::expectRunError(61, [&] {
    failingReport.writeRunSummary(RunCounters{1, 1}, ".\\FMS1.APP", "C:\\OUT", true);
  });
  // A single header shows that the refused open left nothing in the file.
  EXPECT_EQ(logBytes(), kHeader);
  // The summary starts with the log's spacer, before its first screen line, so the error ends it
  // with the screen still untouched.
  EXPECT_TRUE(console.events.empty());
}

// A blank stands where the sign would be and another follows the digits: 7 becomes " 7 ", -1
// becomes "-1 ". LONG_MIN is a case of its own because its magnitude does not fit in a long, so
// the digits cannot come from simply negating the value.
TEST(CountForm, SignDigitsBlank) {
  struct Case {
    long value;
    const char* text;
  };
  const Case cases[] = {
      {7, " 7 "},
      {0, " 0 "},
      {-1, "-1 "},
      {76, " 76 "},
      {300, " 300 "},
      {-300, "-300 "},
      // long is 32 bits wide on armhf and i386.
      {LONG_MAX, sizeof(long) == 8 ? " 9223372036854775807 " : " 2147483647 "},
      {LONG_MIN, sizeof(long) == 8 ? "-9223372036854775808 " : "-2147483648 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(countForm(c.value), c.text);
  }
}

}  // namespace
}  // namespace kalder
