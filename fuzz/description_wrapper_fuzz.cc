// Feeds arbitrary description lines to the wrapper. The first byte picks the width (40 to 46),
// the rest is the description. Aborts when the wrapped lines break their shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/description_lines.h"
#include "output/description_wrapper.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::string nonBlanks(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  return kept;
}

void checkLines(const kalder::DescriptionLines& lines, std::string_view description, size_t width) {
  require(lines.slot(5).empty() && lines.slot(6).empty());
  require(!lines.slot(1).empty());
  std::string written;
  for (int k = 1; k <= 4; ++k) {
    const std::string& slot = lines.slot(k);
    if (slot.empty()) continue;
    require(slot.size() == width);
    require(k == 1 || !lines.slot(k - 1).empty());
    written += slot;
  }
  // Non-blank characters keep their order; only what four lines cannot hold is dropped.
  const std::string kept = nonBlanks(written);
  const std::string all = nonBlanks(description);
  require(all.compare(0, kept.size(), kept) == 0);
  require(!lines.slot(4).empty() || kept == all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int width = 40 + data[0] % 7;
  const kalder::DescriptionWrapper wrapper(width);
  const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
  // Leftovers of an earlier wrap must not survive the call.
  kalder::DescriptionLines lines;
  for (std::string& slot : lines.slots) slot = "leftover";
  wrapper.wrapDescription(description, lines);
  checkLines(lines, description, static_cast<size_t>(width));
  return 0;
}
