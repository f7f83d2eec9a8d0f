#include "output/description_wrapper.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "input/text_in_place.h"
#include "platform/dos/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

constexpr int kLastLine = 4;
// How far back from the end of a line a blank to break after is looked for.
constexpr size_t kFirstLineWindow = 20;
constexpr size_t kMiddleLineWindow = 30;
constexpr size_t kLastLineWindow = 40;
constexpr size_t kMaxMovedBlanks = 5;

// The description being wrapped, its width and its line estimate N (1 to 4).
struct Layout {
  std::string_view description;
  size_t width = 0;
  int estimate = 1;
};

int lineEstimate(size_t length, size_t width) {
  if (length <= width) return 1;
  if (length <= 2 * width) return 2;
  if (length <= 3 * width) return 3;
  return 4;
}

// Piece k starts at character (k - 1) * W + 1. Every piece before piece N is W + 1 long, its last
// character (the look-ahead character) being the first of the next piece; piece N runs to the end.
std::string_view piece(const Layout& layout, int k) {
  if (k > layout.estimate) return {};
  const size_t from = static_cast<size_t>(k - 1) * layout.width + 1;
  if (k < layout.estimate) return mid(layout.description, from, layout.width + 1);
  return midToEnd(layout.description, from);
}

// The search window of line k (2 to 4).
size_t windowOf(int k) { return k == kLastLine ? kLastLineWindow : kMiddleLineWindow; }

// Every working text is a stretch of the description: a carry ends where the next piece starts
// (a look-ahead character is never carried), so a carry and the piece after it are one stretch.
std::string_view joined(std::string_view carry, std::string_view next) {
  if (carry.empty()) return next;
  if (next.empty()) return carry;
  return {carry.data(), static_cast<size_t>(next.data() + next.size() - carry.data())};
}

// line with its leading blanks, at most five, moved to its end, in place.
void moveLeadingBlanksInPlace(std::string& line) {
  size_t count = 0;
  while (count < kMaxMovedBlanks && count < line.size() && line[count] == ' ') ++count;
  std::rotate(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(count), line.end());
}

// Writes slot 1 and returns the working text of line 2. Column W itself is never a break; a blank
// in column W + 1 lets line 1 take all W columns. Without a blank in columns W - 1 down to W - 20
// the line is cut hard after column W - 20.
std::string_view wrapFirstLine(const Layout& layout, std::string& slot) {
  const std::string_view text = layout.description;
  const size_t width = layout.width;
  if (text[width] == ' ') {
    slot.assign(left(text, width));
    return piece(layout, 2);
  }
  size_t j = 1;
  while (j < kFirstLineWindow && text[width - j - 1] != ' ') ++j;
  assignPadded(slot, left(text, width - j), width);
  return joined(mid(text, width - j + 1, j), piece(layout, 2));
}

// Breaks a working text of length L (look-ahead character included) that is longer than W into
// slot, and returns the carry. u is the text without its look-ahead character. The first
// candidate of at most W characters, from the longest down, that ends in a blank is taken; with
// a look-ahead character, candidate and carry share that blank. Without such a candidate the
// line is cut hard after column W.
std::string_view breakLine(std::string_view u, size_t length, size_t width, size_t window,
                           std::string& slot) {
  for (size_t j = 1; j <= window && j < length; ++j) {
    const size_t candidateLength = length - j;
    if (candidateLength > width || u[candidateLength - 1] != ' ') continue;
    assignPadded(slot, left(u, candidateLength), width);
    return right(u, j);
  }
  slot.assign(left(u, width));
  return midToEnd(u, width + 1);
}

// Cuts line k from its working text into slot. Returns the carry when line k + 1 follows, nothing
// when the wrap ends here.
std::optional<std::string_view> cutLine(const Layout& layout, int k, std::string_view text,
                                        bool hasLookAhead, std::string& slot) {
  const size_t width = layout.width;
  const size_t length = text.size();
  if (k == layout.estimate && length == width + 1 && text.back() == ' ') {
    slot.assign(left(text, width));
    moveLeadingBlanksInPlace(slot);
    return std::nullopt;
  }
  if (length <= width) {
    assignPadded(slot, text, width);
    moveLeadingBlanksInPlace(slot);
    // Before line N a text this short only follows a hard cut that left nothing to carry.
    if (k >= layout.estimate) return std::nullopt;
    return std::string_view();
  }
  const std::string_view u = hasLookAhead ? text.substr(0, length - 1) : text;
  const std::string_view carry = breakLine(u, length, width, windowOf(k), slot);
  moveLeadingBlanksInPlace(slot);
  if (k == kLastLine) return std::nullopt;
  return carry;
}

// Writes slots 2 to 4 as far as the text reaches. Only line 2's working text can have a
// look-ahead character, and only when N is 3 or 4; later lines take W characters of their piece.
void wrapContinuationLines(const Layout& layout, std::string_view text, DescriptionLines& lines) {
  bool hasLookAhead = layout.estimate >= 3;
  for (int k = 2; k <= kLastLine; ++k) {
    const std::optional<std::string_view> carry =
        cutLine(layout, k, text, hasLookAhead, lines.slot(k));
    if (!carry) return;
    text = joined(*carry, left(piece(layout, k + 1), layout.width));
    hasLookAhead = false;
  }
}

}  // namespace

DescriptionWrapper::DescriptionWrapper(int width) : width_(width) {}

void DescriptionWrapper::wrapDescription(std::string_view description,
                                         DescriptionLines& lines) const {
  lines.clear();
  if (width_ < kMinDescriptionWidth || width_ > kMaxDescriptionWidth) {
    throw RunError(dos_error::kIllegalFunctionCall, "description width " + std::to_string(width_));
  }
  const size_t columns = static_cast<size_t>(width_);
  const Layout layout{description, columns, lineEstimate(description.size(), columns)};
  if (layout.estimate == 1) {
    assignPadded(lines.slot(1), description, layout.width);
    return;
  }
  wrapContinuationLines(layout, wrapFirstLine(layout, lines.slot(1)), lines);
}

std::string moveLeadingBlanks(std::string_view line) {
  std::string moved(line);
  moveLeadingBlanksInPlace(moved);
  return moved;
}

}  // namespace kalder
