#pragma once

#include <string>
#include <string_view>

namespace kalder::testing {

// prefix followed by the digits of n: "T" and 7 give "T7". Built by appending, which keeps
// GCC 12's optimiser from a false -Wrestrict warning on "literal" + std::to_string(n).
inline std::string numbered(std::string_view prefix, long n) {
  std::string text(prefix);
  text += std::to_string(n);
  return text;
}

}  // namespace kalder::testing
