#pragma once

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalder {

// The text of a DOS 5 "dir" listing, made from what the host says of a directory: no system call
// is made here. A listing is five header lines, then one line per entry, then two summary lines,
// each line ending in CR LF.

// A file of this size or more has no room in the nine size columns of a listing line.
inline constexpr uintmax_t kListableSize = 1000000000;

struct ListedEntry {
  std::string dosName;  // 12 characters: the name padded to 8, a blank, the extension padded to 3
  std::string hostName;
  bool directory = false;
  uintmax_t size = 0;
  int64_t modified = 0;
};

// The 12-character listing name of a host name, or nothing when DOS could not hold the name: 1
// to 8 characters, at most one ".", an extension of 0 to 3, none of the characters DOS forbids
// (the control characters 0 to 31 and 127 included), not beginning with ".".
std::optional<std::string> dosNameOf(std::string_view hostName);

// The name a listing line shows, as NAME.EXT, or NAME when it has no extension.
std::string shownName(std::string_view listLine);

// A DOS file pattern in the 12-character listing shape. As in DOS, "*" fills the rest of its
// part with "?", and "?" then matches one character or the blank padding after the end.
std::string maskOf(std::string_view pattern);
bool matchesMask(const std::string& mask, const std::string& dosName);
bool hasWildcard(std::string_view name);

// Sorts entries by listing name, then by host name, so that the order never depends on the
// order the host keeps its directory in.
void sortListing(std::vector<ListedEntry>& entries);

// "mm-dd-yy  h:mma" in local time, the time right-aligned in 6 columns on the DOS 12-hour clock.
// A time the host cannot break down is shown as DOS's first day, 01-01-80 12:00a.
void appendDateTime(std::string& text, int64_t modified);

// One entry line with its CR LF: name, size right-aligned in 9 columns or "<DIR>", date, time.
void appendEntryLine(std::string& text, const ListedEntry& entry);

// The volume serial number a listing shows for the file system of a device and root inode.
uint32_t volumeSerial(uint64_t device, uint64_t rootInode);

// The directory part of a DOS path as the header names it: without the separator that ends it
// unless that is a root; "." for an empty one.
std::string shownDirectory(std::string_view directory);

// The five header lines.
std::string listingHeader(char drive, uint32_t serial, std::string_view shownDirectory);

// The header, the entry lines and the two summary lines: the count, the bytes of the entries and
// freeBytes.
std::string listingText(const std::string& header, const std::vector<ListedEntry>& entries,
                        uintmax_t freeBytes);

}  // namespace kalder
