/*
 * Shows the line before logging it, so a log failure cannot hide it.
 */
#include "report/reporting.h"

namespace kalder {

void Reporting::tell(std::string_view line) const {
  console.writeLine(line);
  log.writeLogLine(line);
}

}  // namespace kalder
