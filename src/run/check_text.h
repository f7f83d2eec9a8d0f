#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "run/check_report.h"

namespace kalder {

// The exit status of a dry run that finds a run would not end with the success form and a
// delivered fms1.app.
inline constexpr int kCheckFindsFaultStatus = 3;

// Writes the dry run's report of facts, given the run's last screen: a heading, then five
// numbered sections (the settings, the area file, the series in the output directory, the
// inbound, the end of the run), each warning on a line with "warning:", entry lines after "|",
// and last the line "Verdict: ...". Returns the dry run's exit status: 0 when a run now ends with
// the success form and delivers, or, for a run with --skip-empty, when it changes nothing; else
// kCheckFindsFaultStatus.
int writeCheckText(std::ostream& out, const CheckFacts& facts,
                   const std::vector<std::string>& lastScreen);

// The report's warning, without its "line N: ", of an inbound setting that cannot be what the
// sysop meant: the directory does not exist, is not a directory or cannot be read, or the setting
// does not end in a separator (an empty setting or a bare drive is the current directory and
// counts as ending in one). Empty when there is none. Needs the facts of the disk.
std::string inboundSetUpFault(const CheckFacts& facts);

}  // namespace kalder
