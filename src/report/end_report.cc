/*
 * Writes the closing report of a run to the screen and the log, in one of two forms chosen by how
 * many TIC files yielded an entry. The success form builds its count lines once and sends the same
 * strings to both outputs. The failure form ignores the counts and prints fixed advice, which the
 * two outputs indent differently. Both forms take the console and the log from the one Reporting
 * kept by the constructor, and nothing else is remembered between calls.
 */
#include "report/end_report.h"

#include <array>
#include <string>

namespace kalder {

namespace {

constexpr const char* kSuccessLine = "  KALDER run successfully completed";
constexpr const char* kAvailableText = "  Total *.TIC  available  ";
constexpr const char* kProcessedText = "  Total *.TIC  files processed ";
constexpr const char* kDifferenceText = "  There appears to be ";
// The sentence runs on into kWithoutLine, so the two lines must stay next to each other wherever
// they are written.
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

EndReport::EndReport(Reporting reporting) : reporting_(reporting) {}

void EndReport::writeRunSummary(const RunCounters& counters, std::string_view entryFilePath,
                                std::string_view outputDirectory, bool copied) {
  // The number of available files plays no part in the choice: with 5 available and 0 processed
  // the failure form is written.
  if (counters.TicFilesProcessed >= 1) {
    writeSuccessForm(counters, entryFilePath, outputDirectory, copied);
  } else {
    writeFailureForm();
  }
}

// Screen and log lines interleave: each log line follows the screen line it repeats.
void EndReport::writeSuccessForm(const RunCounters& counters, std::string_view entryFilePath,
                                 std::string_view outputDirectory, bool copied) {
  Console& console = reporting_.console;
  RunLog& log = reporting_.log;
  // A log write that throws here ends the form before its first screen line.
  log.writeLogLine(kLogSpacer);
  if (copied)
    reporting_.tell("  " + std::string(entryFilePath) + " copied to " +
                    std::string(outputDirectory));
  writeEmptyLines(console, 3);
  reporting_.tell(kSuccessLine);

  std::string available = kAvailableText + countForm(counters.TicFilesAvailable);
  std::string processed = kProcessedText + countForm(counters.TicFilesProcessed);
  // With 5 files available and 3 processed, the count given is 2. The line is written for a
  // difference of 0 as well.
  std::string difference =
      kDifferenceText +
      countForm(static_cast<long>(counters.TicFilesAvailable) - counters.TicFilesProcessed) +
      kDifferenceTail;
  writeEmptyLines(console, 2);
  console.writeLine(available);
  console.writeLine(processed);
  writeEmptyLines(console, 1);
  console.writeLine(difference);
  console.writeLine(kWithoutLine);

  log.writeLogLine(available);
  log.writeLogLine(processed);
  log.writeLogLine(kLogSpacer);
  log.writeLogLine(difference);
  log.writeLogLine(kWithoutLine);
}

// All screen lines first, then all log lines.
void EndReport::writeFailureForm() {
  Console& console = reporting_.console;
  RunLog& log = reporting_.log;
  // One reading supplies both date and time, so the two cannot fall on different sides of
  // midnight. Only the screen shows them in this form.
  ClockReading reading = reporting_.clock.now();
  console.writeLine("  " + reading.date() + "     " + reading.time());
  console.writeLine(kFailureLine);
  writeEmptyLines(console, 4);
  for (const char* advice : kFailureAdvice)
    console.writeLine(kScreenAdviceIndent + std::string(advice));

  // The screen form is complete by now, so a log write that throws cannot cut it short.
  log.writeLogLine(kFailureLine);
  log.writeLogLine(kLogSpacer);
  for (const char* advice : kFailureAdvice)
    log.writeLogLine(kLogAdviceIndent + std::string(advice));
  log.writeLogLine(kLogSpacer);
  log.writeLogLine(kLogSpacer);
}

}  // namespace kalder
