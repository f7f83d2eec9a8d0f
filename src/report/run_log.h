#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/text_files.h"

namespace kalder {

// The run log, in the current directory, appended to by every run.
inline constexpr const char* kLogPath = ".\\kalder.log";

// The run log .\kalder.log: the run header, then every line the run has to record.
class RunLog {
 public:
  RunLog(TextFiles& files, Clock& clock);

  // Opens the log for appending and writes the run header: " ", " ", date + 4 blanks + time,
  // " ". Throws RunError when the log cannot be opened or written.
  void openLog();
  // Takes the lines of a run that keeps no log and drops them: no file is opened, no header
  // written. For the pass that tells a --skip-empty run whether it has anything to do.
  void openNowhere();

  // Appends text and CR LF. Throws RunError (61 for a full disk, ...), 52 when the log is not
  // open.
  void writeLogLine(std::string_view text);

  bool isOpen() const { return log_ != nullptr || nowhere_; }
  // Closes the log; it counts as closed even when that fails. Throws RunError when the system
  // reports a failure.
  void close();

 private:
  TextFiles& files_;
  Clock& clock_;
  std::unique_ptr<TextFile> log_;
  bool nowhere_ = false;  // opened with openNowhere()
};

// A spacer line in the log holds one blank; on the screen it is an empty line.
inline constexpr const char* kLogSpacer = " ";

// A number as the screen and the log show it: a blank (a minus sign when negative), the digits,
// a blank. 7 gives " 7 ", -1 gives "-1 ".
std::string countForm(long value);

}  // namespace kalder
