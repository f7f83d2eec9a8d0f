#include "platform/dos/dos_text.h"

namespace kalder {

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperCase(c);
  return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  return true;
}

std::string trimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string_view mid(std::string_view text, size_t from, size_t count) {
  if (from == 0) from = 1;
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

std::string_view midToEnd(std::string_view text, size_t from) {
  return mid(text, from, std::string_view::npos);
}

std::string_view left(std::string_view text, size_t count) { return text.substr(0, count); }

std::string_view right(std::string_view text, size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}

std::string padRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace kalder
