/*
 * Checks that tell() shows a line on the screen first and then writes the same text to the log.
 * The rig opens a real log in a temp dir and remembers its length, so that the tests can tell the
 * header from what tell() adds.
 */
#include "report/reporting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos/dos_text_files.h"
#include "report/run_log.h"
#include "support/expect_run_error.h"
#include "support/fixed_clock.h"
#include "support/recording_console.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

// The lines the log header takes before anything told.
constexpr size_t kHeaderLines = 4;

// An open log in a temp dir, through files that note the screen order and can fail.
struct Rig {
  Rig() {
    observed.noteScreenOrder(console);
    log.openLog();
    logStart = logBytes().size();
  }

  std::string logBytes() const { return dir.read("kalder.log"); }

  testing::ScratchDirectory dir;
  testing::TestDosPaths paths{dir.str(), dir.str()};
  DosTextFiles realFiles{paths};
  testing::RecordingConsole console;
  testing::FixedClock clock;
  testing::TestTextFiles observed{realFiles};
  RunLog log{observed, clock};
  Reporting reporting{console, clock, log};
  size_t logStart = 0;
};

TEST(Reporting, TellsTheSameTextOnTheScreenThenInTheLog) {
  // These texts go through unchanged: empty ones, trailing blanks and bytes above 0x7F, which are
  // not valid UTF-8 here.
  const std::string cases[] = {
      "  .\\FMS1.APP was not copied to C:\\OUT", "", " ", "trailing blanks   ",
      "\xDB\xDF\xDC\xFA code page 437",
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    Rig rig;
    rig.reporting.tell(line);

    EXPECT_EQ(rig.console.lines(), std::vector<std::string>{line});
    EXPECT_EQ(rig.logBytes().substr(rig.logStart), line + "\r\n");
    ASSERT_EQ(rig.observed.screenEventsBefore.size(), kHeaderLines + 1);
    // One event before the log line means that the screen line came first; 0 would mean that the
    // log did.
    EXPECT_EQ(rig.observed.screenEventsBefore.back(), 1u);
  }
}

TEST(Reporting, ShowsTheLineBeforeTheLogWriteFails) {
  Rig rig;
  rig.observed.failWritesAfter(kLogPath, kHeaderLines, 61);

  // The four header writes are used up, so the write of this line raises 61, and tell() lets it
  // through to its caller.
  testing::expectRunError(61, [&] { rig.reporting.tell("  the disk is full"); });
  EXPECT_EQ(rig.console.lines(), std::vector<std::string>{"  the disk is full"});
  EXPECT_EQ(rig.logBytes().size(), rig.logStart);
}

}  // namespace
}  // namespace kalder
