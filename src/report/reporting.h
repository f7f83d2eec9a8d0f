#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "report/run_log.h"

namespace kalder {

// What a component reports with: the operator's screen, the clock that dates a report, and the
// run log. It holds references only; the three objects belong to the caller and outlive it.
struct Reporting {
  Console& console;
  Clock& clock;
  RunLog& log;

  // The line on the screen, then the same text in the log. Throws the write errors of the log.
  void tell(std::string_view line) const;
};

}  // namespace kalder
