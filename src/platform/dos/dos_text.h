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

// Whether a and b are equal when a to z are taken as A to Z.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// text without its trailing blanks (byte 32 only; tabs stay).
std::string trimTrailingBlanks(std::string_view text);

// The count characters of text from position `from` (1-based); fewer, or none, where text ends.
std::string_view mid(std::string_view text, size_t from, size_t count);

// The characters of text from position `from` (1-based) to its end; empty when it is shorter.
std::string_view midToEnd(std::string_view text, size_t from);

// The first / last count characters of text, all of it when it is shorter.
std::string_view left(std::string_view text, size_t count);
std::string_view right(std::string_view text, size_t count);

// text filled with blanks on the right to width characters; a longer text stays as it is.
std::string padRight(std::string_view text, size_t width);

}  // namespace kalder
