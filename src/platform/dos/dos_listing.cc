#include "platform/dos/dos_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_text.h"
#include "platform/host/host_clock.h"

namespace kalder {

namespace {

// An entry line is 39 characters and CR LF; the two summary lines take less than this.
constexpr size_t kEntryLineBytes = 41;
constexpr size_t kSummaryBytes = 128;

// Knuth's multiplicative hash constant (2^32 divided by the golden ratio): it spreads the device
// number over all 32 bits, so that two file systems show different serial numbers.
constexpr uint64_t kSerialMultiplier = 2654435761u;

// The bytes DOS forbids in a name or an extension, by value: the control characters 0 to 31 and
// 127, and the blank and punctuation it keeps for its own syntax.
constexpr std::array<bool, 256> kForbiddenInName = [] {
  std::array<bool, 256> forbidden{};
  for (int c = 0; c < 32; ++c) forbidden[c] = true;
  forbidden[127] = true;
  for (char c : std::string_view(" .\"/\\[]:|<>+=;,*?"))
    forbidden[static_cast<unsigned char>(c)] = true;
  return forbidden;
}();

bool fitsDosName(std::string_view part) {
  for (char c : part)
    if (kForbiddenInName[static_cast<unsigned char>(c)]) return false;
  return true;
}

std::string maskPart(std::string_view part, size_t width) {
  std::string mask;
  for (char c : part) {
    if (mask.size() == width) break;
    if (c == '*') {
      mask.append(width - mask.size(), '?');
      break;
    }
    mask += c;
  }
  return upperCase(padRight(mask, width));
}

std::string rightAligned(std::string_view text, size_t width) {
  return text.size() >= width ? std::string(text)
                              : std::string(width - text.size(), ' ') + std::string(text);
}

std::string summaryText(const std::vector<ListedEntry>& entries, uintmax_t freeBytes) {
  uintmax_t bytes = 0;
  for (const auto& entry : entries) bytes += entry.size;
  std::string summary = " ";
  summary += rightAligned(std::to_string(entries.size()), 8);
  summary += " file(s)";
  summary += rightAligned(std::to_string(bytes), 12);
  summary += " bytes\r\n ";
  summary += rightAligned(std::to_string(freeBytes), 28);
  summary += " bytes free\r\n";
  return summary;
}

}  // namespace

std::string shownName(std::string_view listLine) {
  std::string name = trimTrailingBlanks(left(listLine, 8));
  const std::string extension = trimTrailingBlanks(mid(listLine, 10, 3));
  if (!extension.empty()) name.append(".").append(extension);
  return name;
}

std::optional<std::string> dosNameOf(std::string_view hostName) {
  if (hostName.empty() || hostName[0] == '.') return std::nullopt;
  size_t dot = hostName.find('.');
  std::string_view name = hostName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : hostName.substr(dot + 1);
  if (name.size() > 8 || extension.size() > 3) return std::nullopt;
  if (!fitsDosName(name) || !fitsDosName(extension)) return std::nullopt;
  // The name padded to 8, a blank, the extension padded to 3: short enough to need no allocation.
  std::string listed(12, ' ');
  for (size_t i = 0; i < name.size(); ++i) listed[i] = upperCase(name[i]);
  for (size_t i = 0; i < extension.size(); ++i) listed[9 + i] = upperCase(extension[i]);
  return listed;
}

std::string maskOf(std::string_view pattern) {
  size_t dot = pattern.find('.');
  std::string_view extension = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
  return maskPart(pattern.substr(0, dot), 8) + " " + maskPart(extension, 3);
}

bool matchesMask(const std::string& mask, const std::string& dosName) {
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] != '?' && mask[i] != dosName[i]) return false;
  return true;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string::npos; }

namespace {

// The first 12 bytes of a listing name as two numbers that compare as the bytes do (a name
// shorter than that padded with bytes 0), and the entry's place: names that differ there are
// ordered by the numbers alone.
struct SortKey {
  uint64_t head = 0;
  uint32_t tail = 0;
  uint32_t at = 0;
};

uint64_t bytesAsNumber(std::string_view text, size_t from, size_t count) {
  uint64_t number = 0;
  for (size_t i = from; i < from + count; ++i)
    number = number << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return number;
}

}  // namespace

void sortListing(std::vector<ListedEntry>& entries) {
  // The entries' keys are sorted, then each entry is moved once.
  std::vector<SortKey> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].dosName;
    keys[i] = {bytesAsNumber(name, 0, 8), static_cast<uint32_t>(bytesAsNumber(name, 8, 4)),
               static_cast<uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.tail != b.tail) return a.tail < b.tail;
    return std::tie(entries[a.at].dosName, entries[a.at].hostName) <
           std::tie(entries[b.at].dosName, entries[b.at].hostName);
  });
  std::vector<ListedEntry> sorted;
  sorted.reserve(entries.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(entries[key.at]));
  entries = std::move(sorted);
}

namespace {

// Modification times broken down into local time, once for a run of equal times (the entries of
// a listing were often written in the same second).
class LocalTimes {
 public:
  const LocalTime& of(int64_t modified) {
    if (have_ && modified == last_) return local_;
    // A time the host cannot break down shows as 01-01-80, DOS's first day.
    if (!localTimeAt(modified, local_)) local_ = {};
    last_ = modified;
    have_ = true;
    return local_;
  }

 private:
  int64_t last_ = 0;
  bool have_ = false;
  LocalTime local_;
};

// Two digits of value at out, the tens shown as lead below 10; the place after them.
char* putTwoDigits(char* out, int value, char lead = '0') {
  out[0] = value >= 10 ? static_cast<char>('0' + value / 10) : lead;
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// The 16 characters of the date and time at out; the place after them.
char* putLocalTime(char* out, const LocalTime& local) {
  int hour = local.hour % 12 == 0 ? 12 : local.hour % 12;
  out = putTwoDigits(out, local.month);
  *out++ = '-';
  out = putTwoDigits(out, local.day);
  *out++ = '-';
  out = putTwoDigits(out, (local.year % 100 + 100) % 100);
  *out++ = ' ';
  *out++ = ' ';
  out = putTwoDigits(out, hour, ' ');
  *out++ = ':';
  out = putTwoDigits(out, local.minute);
  *out++ = local.hour < 12 ? 'a' : 'p';
  return out;
}

void appendLocalTime(std::string& text, const LocalTime& local) {
  char time[16];
  text.append(time, static_cast<size_t>(putLocalTime(time, local) - time));
}

void appendEntryLineWith(std::string& text, const ListedEntry& entry, LocalTimes& times) {
  // What follows the name is put together here and appended at once: a blank, the size in 9
  // columns (more where it needs more) or <DIR>, a blank, the date and time, CR LF.
  char line[64];
  char* at = line;
  *at++ = ' ';
  if (entry.directory) {
    std::memcpy(at, "<DIR>    ", 9);
    at += 9;
  } else {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, entry.size);
    (void)error;
    size_t length = static_cast<size_t>(end - digits);
    if (length < 9) {
      std::memset(at, ' ', 9 - length);
      at += 9 - length;
    }
    std::memcpy(at, digits, length);
    at += length;
  }
  *at++ = ' ';
  at = putLocalTime(at, times.of(entry.modified));
  *at++ = '\r';
  *at++ = '\n';
  text.append(entry.dosName).append(line, static_cast<size_t>(at - line));
}

}  // namespace

void appendDateTime(std::string& text, int64_t modified) {
  LocalTimes times;
  appendLocalTime(text, times.of(modified));
}

void appendEntryLine(std::string& text, const ListedEntry& entry) {
  LocalTimes times;
  appendEntryLineWith(text, entry, times);
}

uint32_t volumeSerial(uint64_t device, uint64_t rootInode) {
  return static_cast<uint32_t>(device * kSerialMultiplier + rootInode);
}

std::string shownDirectory(std::string_view directory) {
  if (directory.empty()) return ".";
  std::string_view rest = hasDrive(directory) ? directory.substr(2) : directory;
  if (rest.size() > 1 && isSeparator(rest.back())) directory.remove_suffix(1);
  return std::string(directory);
}

std::string listingHeader(char drive, uint32_t serial, std::string_view shownDirectory) {
  char serialText[16];
  std::snprintf(serialText, sizeof serialText, "%04X-%04X", (serial >> 16) & 0xFFFF,
                serial & 0xFFFF);
  return "\r\n Volume in drive " + std::string(1, drive) + " has no label\r\n" +
         " Volume Serial Number is " + serialText + "\r\n" + " Directory of " +
         std::string(shownDirectory) + "\r\n\r\n";
}

std::string listingText(const std::string& header, const std::vector<ListedEntry>& entries,
                        uintmax_t freeBytes) {
  std::string text;
  text.reserve(header.size() + entries.size() * kEntryLineBytes + kSummaryBytes);
  text += header;
  LocalTimes times;
  for (const auto& entry : entries) appendEntryLineWith(text, entry, times);
  text += summaryText(entries, freeBytes);
  return text;
}

}  // namespace kalder
