#include "output/description_wrapper.h"

#include <optional>
#include <utility>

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

// One cut line of lines 2 to 4: the slot text (not yet through moveLeadingBlanks) and the carry.
struct Cut {
  std::string line;
  std::string carry;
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

// Writes slot 1 and returns the working text of line 2. Column W itself is never a break; a blank
// in column W + 1 lets line 1 take all W columns. Without a blank in columns W - 1 down to W - 20
// the line is cut hard after column W - 20.
std::string wrapFirstLine(const Layout& layout, std::string& slot) {
  const std::string_view text = layout.description;
  const size_t width = layout.width;
  if (text[width] == ' ') {
    slot = std::string(left(text, width));
    return std::string(piece(layout, 2));
  }
  size_t j = 1;
  while (j < kFirstLineWindow && text[width - j - 1] != ' ') ++j;
  slot = padRight(left(text, width - j), width);
  return std::string(mid(text, width - j + 1, j)) + std::string(piece(layout, 2));
}

// Breaks a working text of length L (look-ahead character included) that is longer than W. u is
// the text without its look-ahead character. The first candidate of at most W characters, from
// the longest down, that ends in a blank is taken; with a look-ahead character, candidate and
// carry share that blank. Without such a candidate the line is cut hard after column W.
Cut breakLine(std::string_view u, size_t length, size_t width, size_t window) {
  for (size_t j = 1; j <= window && j < length; ++j) {
    const size_t candidateLength = length - j;
    if (candidateLength > width || u[candidateLength - 1] != ' ') continue;
    return {padRight(left(u, candidateLength), width), std::string(right(u, j))};
  }
  return {std::string(left(u, width)), std::string(midToEnd(u, width + 1))};
}

// Cuts line k from its working text into slot. Returns the carry when line k + 1 follows, nothing
// when the wrap ends here.
std::optional<std::string> cutLine(const Layout& layout, int k, std::string_view text,
                                   bool hasLookAhead, std::string& slot) {
  const size_t width = layout.width;
  const size_t length = text.size();
  if (k == layout.estimate && length == width + 1 && text.back() == ' ') {
    slot = moveLeadingBlanks(left(text, width));
    return std::nullopt;
  }
  if (length <= width) {
    slot = moveLeadingBlanks(padRight(text, width));
    // Before line N a text this short only follows a hard cut that left nothing to carry.
    if (k >= layout.estimate) return std::nullopt;
    return std::string();
  }
  const std::string_view u = hasLookAhead ? text.substr(0, length - 1) : text;
  Cut cut = breakLine(u, length, width, windowOf(k));
  slot = moveLeadingBlanks(cut.line);
  if (k == kLastLine) return std::nullopt;
  return std::move(cut.carry);
}

// Writes slots 2 to 4 as far as the text reaches. Only line 2's working text can have a
// look-ahead character, and only when N is 3 or 4; later lines take W characters of their piece.
void wrapContinuationLines(const Layout& layout, std::string text, DescriptionLines& lines) {
  bool hasLookAhead = layout.estimate >= 3;
  for (int k = 2; k <= kLastLine; ++k) {
    std::optional<std::string> carry = cutLine(layout, k, text, hasLookAhead, lines.slot(k));
    if (!carry) return;
    text = *carry + std::string(left(piece(layout, k + 1), layout.width));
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
    lines.slot(1) = padRight(description, layout.width);
    return;
  }
  std::string secondText = wrapFirstLine(layout, lines.slot(1));
  wrapContinuationLines(layout, std::move(secondText), lines);
}

std::string moveLeadingBlanks(std::string_view line) {
  size_t count = 0;
  while (count < kMaxMovedBlanks && count < line.size() && line[count] == ' ') ++count;
  return std::string(line.substr(count)) + std::string(count, ' ');
}

}  // namespace kalder
