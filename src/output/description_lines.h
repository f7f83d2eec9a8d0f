#pragma once

#include <array>
#include <string>

namespace kalder {

// The widths a description may be wrapped to, chosen by the settings' DL40 to DL46 option.
inline constexpr int kMinDescriptionWidth = 40;
inline constexpr int kMaxDescriptionWidth = 46;

// The wrapped description of one TIC file. Slot k (1 to 6) holds line k; only 1 to 4 are ever
// written. An empty slot is no line; a written one holds exactly DescriptionWidth characters.
struct DescriptionLines {
  // Slot k, 1 to 6.
  std::string& slot(int k) { return slots[k - 1]; }
  const std::string& slot(int k) const { return slots[k - 1]; }
  void clear() {
    for (auto& s : slots) s.clear();
  }

  std::array<std::string, 6> slots;
};

}  // namespace kalder
