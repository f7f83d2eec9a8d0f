#include "report/run_log.h"

#include <array>
#include <utility>

#include "platform/run_error.h"

namespace kalder {

namespace {

// A spacer in the log is one blank; on the screen it is an empty line.
constexpr const char* kLogSpacer = " ";

constexpr const char* kSuccessLine = "  KALDER run successfully completed";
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

void writeEmptyLines(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.writeLine("");
}

}  // namespace

RunLog::RunLog(TextFiles& files, Console& console, Clock& clock)
    : files_(files), console_(console), clock_(clock) {}

void RunLog::openLog() {
  log_ = files_.open(kLogPath, OpenMode::Append);
  ClockReading reading = clock_.now();
  writeLogLine(kLogSpacer);
  writeLogLine(kLogSpacer);
  // The time starts in column 15, the second print zone: the date fills columns 1 to 10.
  writeLogLine(reading.date() + "    " + reading.time());
  writeLogLine(kLogSpacer);
}

void RunLog::writeLogLine(std::string_view text) {
  // Writing to a log that is not open is writing to a file number that names no file.
  if (log_ == nullptr) throw RunError(dos_error::kBadFileNumber, kLogPath);
  log_->writeLine(text);
}

void RunLog::close() {
  // The log counts as closed even when the system reports a failure on closing it.
  std::unique_ptr<TextFile> log = std::move(log_);
  if (log != nullptr) log->close();
}

void RunLog::writeRunSummary(const RunCounters& counters, const std::string& outputDirectory,
                             bool copied) {
  if (counters.TicFilesProcessed >= 1) {
    writeSuccessForm(counters, outputDirectory, copied);
  } else {
    writeFailureForm();
  }
}

// Screen and log lines interleave: each log line follows the screen line it repeats.
void RunLog::writeSuccessForm(const RunCounters& counters, const std::string& outputDirectory,
                              bool copied) {
  writeLogLine(kLogSpacer);
  if (copied) {
    std::string copiedTo = std::string("  ") + kEntryFilePath + " copied to " + outputDirectory;
    console_.writeLine(copiedTo);
    writeLogLine(copiedTo);
  }
  writeEmptyLines(console_, 3);
  console_.writeLine(kSuccessLine);
  writeLogLine(kSuccessLine);

  std::string available = kAvailableText + countForm(counters.TicFilesAvailable);
  std::string processed = kProcessedText + countForm(counters.TicFilesProcessed);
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

  writeLogLine(available);
  writeLogLine(processed);
  writeLogLine(kLogSpacer);
  writeLogLine(difference);
  writeLogLine(kWithoutLine);
}

// All screen lines first, then all log lines.
void RunLog::writeFailureForm() {
  ClockReading reading = clock_.now();
  console_.writeLine("  " + reading.date() + "     " + reading.time());
  console_.writeLine(kFailureLine);
  writeEmptyLines(console_, 4);
  for (const char* advice : kFailureAdvice)
    console_.writeLine(kScreenAdviceIndent + std::string(advice));

  writeLogLine(kFailureLine);
  writeLogLine(kLogSpacer);
  for (const char* advice : kFailureAdvice) writeLogLine(kLogAdviceIndent + std::string(advice));
  writeLogLine(kLogSpacer);
  writeLogLine(kLogSpacer);
}

std::string countForm(long value) {
  // The sign position holds a blank for zero and above.
  std::string text = value < 0 ? "-" : " ";
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  return text + std::to_string(magnitude) + " ";
}

}  // namespace kalder
