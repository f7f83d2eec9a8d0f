#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kalder {

// Slot numbers by name, looked up with a string_view and no copy of the key.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using NameIndex = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

// The slot number a name has in index; 0 when it has none.
inline int indexedSlot(const NameIndex& index, std::string_view name) {
  auto found = index.find(name);
  return found == index.end() ? 0 : found->second;
}

}  // namespace kalder
