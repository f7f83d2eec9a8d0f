#include "report/run_log.h"

#include <utility>

#include "platform/run_error.h"

namespace kalder {

RunLog::RunLog(TextFiles& files, Clock& clock) : files_(files), clock_(clock) {}

void RunLog::openLog() {
  log_ = files_.open(kLogPath, OpenMode::Append);
  ClockReading reading = clock_.now();
  writeLogLine(kLogSpacer);
  writeLogLine(kLogSpacer);
  // The time starts in column 15, the second print zone: the date fills columns 1 to 10.
  writeLogLine(reading.date() + "    " + reading.time());
  writeLogLine(kLogSpacer);
}

void RunLog::openNowhere() { nowhere_ = true; }

void RunLog::writeLogLine(std::string_view text) {
  if (nowhere_) return;
  // Writing to a log that is not open is writing to a file number that names no file.
  if (log_ == nullptr) throw RunError(dos_error::kBadFileNumber, kLogPath);
  log_->writeLine(text);
}

void RunLog::close() {
  nowhere_ = false;
  std::unique_ptr<TextFile> log = std::move(log_);
  if (log != nullptr) log->close();
}

std::string countForm(long value) {
  // The sign position holds a blank for zero and above.
  std::string text = value < 0 ? "-" : " ";
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  return text + std::to_string(magnitude) + " ";
}

}  // namespace kalder
