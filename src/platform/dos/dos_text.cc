/*
 * Each function returns its own string, so results outlive the viewed text.
 */
#include "platform/dos/dos_text.h"

namespace kalder {

std::string upperCase(std::string_view text) {
  std::string out(text);
  // A char argument picks the single-byte overload, so this does not recurse.
  for (char& c : out) c = upperCase(c);
  return out;
}

std::string trimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string padRight(std::string_view text, size_t width) {
  std::string out(text);
  // Without this test, the unsigned subtraction would wrap for longer text.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace kalder
