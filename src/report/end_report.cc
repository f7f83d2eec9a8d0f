/*
 * Writes the closing report of a run to the screen and to the log, in a success or a failure form
 * chosen by how many TIC files were processed. The fixed wording sits in constants and is joined
 * with numbers shaped by countForm. The log has to be open before a form is written, since
 * RunLog::writeLogLine throws RunError 52 otherwise and nothing here catches it. The counters are
 * only read.
 */
#include "report/end_report.h"

#include <array>
#include <string>

namespace kalder {

namespace {

constexpr const char* kSuccessLine = "  KALDER run successfully completed";
// countForm brings its own blanks, so the blanks at the ends of these texts add to them: 7
// available gives "  Total *.TIC  available   7 ".
constexpr const char* kAvailableText = "  Total *.TIC  available  ";
constexpr const char* kProcessedText = "  Total *.TIC  files processed ";
constexpr const char* kDifferenceText = "  There appears to be ";
constexpr const char* kDifferenceTail = " *.TIC file(s) ";
constexpr const char* kWithoutLine = "  without PROGRAM file(s) to go with it/them.";

constexpr const char* kFailureLine = "  KALDER runtime error occured.";

// The advice of the failure form: the screen indents it by 13 blanks, the log by 3.
constexpr std::array<const char*, 6> kFailureAdvice = {
    "Check that there are NOT more than 21 FMS?.APP ",
    "files in the Ouptut Directory. If that is not",
    "the problem, then double check your KALDER.CFG",
    "settings for accuracy. Finally, check to make",
    "sure there are IN FACT matching TK??????.TIC",
    "files and PROGRAM files in the mailer's IN directory.",
};
constexpr const char* kScreenAdviceIndent = "             ";
constexpr const char* kLogAdviceIndent = "   ";

}  // namespace

EndReport::EndReport(Console& console, Clock& clock, RunLog& log)
    : console_(console), clock_(clock), log_(log) {}

void EndReport::writeRunSummary(const RunCounters& counters, std::string_view entryFilePath,
                                std::string_view outputDirectory, bool copied) {
  if (counters.TicFilesProcessed >= 1) {
    writeSuccessForm(counters, entryFilePath, outputDirectory, copied);
  } else {
    writeFailureForm();
  }
}

// Screen and log lines interleave: each log line follows the screen line it repeats.
void EndReport::writeSuccessForm(const RunCounters& counters, std::string_view entryFilePath,
                                 std::string_view outputDirectory, bool copied) {
  // A failing log write throws out of this form midway: the screen then lacks the lines that were
  // still to come.
  log_.writeLogLine(kLogSpacer);
  if (copied) {
    std::string copiedTo =
        "  " + std::string(entryFilePath) + " copied to " + std::string(outputDirectory);
    console_.writeLine(copiedTo);
    log_.writeLogLine(copiedTo);
  }
  writeEmptyLines(console_, 3);
  console_.writeLine(kSuccessLine);
  log_.writeLogLine(kSuccessLine);

  std::string available = kAvailableText + countForm(counters.TicFilesAvailable);
  std::string processed = kProcessedText + countForm(counters.TicFilesProcessed);
  // With 5 available and 3 processed this gives "  There appears to be  2  *.TIC file(s) "; the
  // line is written for a difference of 0 too.
  std::string difference =
      kDifferenceText +
      countForm(static_cast<long>(counters.TicFilesAvailable) - counters.TicFilesProcessed) +
      kDifferenceTail;
  writeEmptyLines(console_, 2);
  console_.writeLine(available);
  console_.writeLine(processed);
  writeEmptyLines(console_, 1);
  console_.writeLine(difference);
  console_.writeLine(kWithoutLine);

  log_.writeLogLine(available);
  log_.writeLogLine(processed);
  log_.writeLogLine(kLogSpacer);
  log_.writeLogLine(difference);
  log_.writeLogLine(kWithoutLine);
}

// All screen lines first, then all log lines.
void EndReport::writeFailureForm() {
  // One reading serves both date and time, so the two cannot fall on different sides of midnight.
  ClockReading reading = clock_.now();
  console_.writeLine("  " + reading.date() + "     " + reading.time());
  console_.writeLine(kFailureLine);
  writeEmptyLines(console_, 4);
  // The indent and the advice are both plain character pointers, which + cannot join; wrapping one
  // in std::string makes it work.
  for (const char* advice : kFailureAdvice)
    console_.writeLine(kScreenAdviceIndent + std::string(advice));

  log_.writeLogLine(kFailureLine);
  log_.writeLogLine(kLogSpacer);
  for (const char* advice : kFailureAdvice)
    log_.writeLogLine(kLogAdviceIndent + std::string(advice));
  log_.writeLogLine(kLogSpacer);
  log_.writeLogLine(kLogSpacer);
}

}  // namespace kalder
