#pragma once

#include <string>
#include <string_view>

#include "output/description_lines.h"

namespace kalder {

// Cuts a TIC file's description into at most four lines of exactly `width` characters,
// breaking after a blank found by searching back over a window of 20 (line 1), 30 (lines 2 and
// 3) or 40 (line 4) positions.
class DescriptionWrapper {
 public:
  explicit DescriptionWrapper(int width);

  // Empties lines and writes slots 1 to 4 as far as description needs them. Throws RunError 5
  // when the width is not 40 to 46.
  void wrapDescription(std::string_view description, DescriptionLines& lines) const;

 private:
  int width_;
};

// line with its leading blanks, at most five, moved to its end; the length stays.
std::string moveLeadingBlanks(std::string_view line);

}  // namespace kalder
