#pragma once

#include <string>
#include <vector>

namespace kalder::testing {

// One timeline of what the doubles saw, shared by them: "open PATH MODE", "close PATH",
// "screen TEXT", "<clear>", command lines.
using Trace = std::vector<std::string>;

}  // namespace kalder::testing
