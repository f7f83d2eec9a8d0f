#pragma once

#include <string>
#include <string_view>

namespace kalder {

// Text rules of the DOS files the run reads and writes: single bytes, upper-casing a to z only,
// trailing blanks are byte 32 only, positions count from 1, and cutting a shorter text gives
// what there is.

// c with a to z changed to A to Z; every other byte as it is.
constexpr char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// text with a to z changed to A to Z; every other byte as it is.
std::string upperCase(std::string_view text);

// Whether a and b are equal when a to z are taken as A to Z. Inline, as the rest of these small
// cuts and comparisons: the readers call them for every line, most often with a constant word.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  return true;
}

// text without its trailing blanks (byte 32 only; tabs stay).
std::string trimTrailingBlanks(std::string_view text);

// The count characters of text from position `from` (1-based); fewer, or none, where text ends.
inline std::string_view mid(std::string_view text, size_t from, size_t count) {
  if (from == 0) from = 1;
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

// The characters of text from position `from` (1-based) to its end; empty when it is shorter.
inline std::string_view midToEnd(std::string_view text, size_t from) {
  return mid(text, from, std::string_view::npos);
}

// The first / last count characters of text, all of it when it is shorter.
inline std::string_view left(std::string_view text, size_t count) { return text.substr(0, count); }
inline std::string_view right(std::string_view text, size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}

// text filled with blanks on the right to width characters; a longer text stays as it is.
std::string padRight(std::string_view text, size_t width);

}  // namespace kalder
