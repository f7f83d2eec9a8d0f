#pragma once

#include <string>

#include "platform/host/file_system.h"
#include "report/error_reporter.h"
#include "run/run_settings.h"

namespace kalder {

// A run-time failure in plain words, for the line the run adds to the error reporter's report
// and for the dry run's verdict: "error " + N + ": " + what failed, the path as the settings
// write it where it is one of theirs, the host path in parentheses, and ", " + the system's
// reason where there is one, e.g. "error 53: the area file .\TICK.CFG (/srv/bbs/TICK.CFG) was not
// found". path is the one the failure met (a host path, or a DOS path where no host path was
// made), systemError the system's failure behind it (none for none), settings those read so far.
std::string failureText(int number, OpenPhase phase, const std::string& path,
                        const FileError& systemError, const RunSettings& settings);

}  // namespace kalder
