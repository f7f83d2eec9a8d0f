#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_text.h"

namespace kalder {

// The DOS text rules of platform/dos/dos_text.h in forms that make no new string: a view of a
// text, or a change to a string the caller keeps and reuses line after line.

// text without its trailing blanks (byte 32 only; tabs stay).
inline std::string_view withoutTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// text with a to z changed to A to Z; every other byte as it is.
inline void upperCaseInPlace(std::string& text) {
  for (char& c : text) c = upperCase(c);
}

// Appends text to out, filled with blanks on the right to width characters; a longer text is
// appended as it is.
inline void appendPadded(std::string& out, std::string_view text, size_t width) {
  out.append(text);
  if (text.size() < width) out.append(width - text.size(), ' ');
}

// out becomes text filled with blanks on the right to width characters, as padRight gives it.
// text must not lie in out itself.
inline void assignPadded(std::string& out, std::string_view text, size_t width) {
  out.clear();
  appendPadded(out, text, width);
}

}  // namespace kalder
