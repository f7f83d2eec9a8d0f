/*
 * Pins down the text of a DOS-style directory listing, from single names up to the whole output.
 * Names, wildcard masks and entries share one fixed layout: eight characters of name, a blank,
 * then three of extension, padded with blanks. A host name must first fit that layout, a typed
 * pattern becomes a mask of the same shape, and the two can then be compared column by column. The
 * later tests build on such names to check entry lines, their order, the header and the closing
 * totals.
 */
#include "platform/dos/dos_listing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "support/local_time.h"

namespace kalder {
namespace {

using testing::localTime;

TEST(DosListing, NamesOnlyWhatDosCouldHold) {
  struct Case {
    const char* hostName;
    const char* dosName;  // nullptr: not listed
  };
  // Only ASCII letters are raised to upper case: in "\x82t\xe9.txt" the t becomes T while both
  // high bytes stay. A single trailing dot is accepted and leaves the extension blank, as "NOEXT."
  // shows.
  const Case cases[] = {
      {"GOOD.TXT", "GOOD     TXT"},
      {"lower.c", "LOWER    C  "},
      {"EIGHTCHR.EXT", "EIGHTCHR EXT"},
      {"NOEXT.", "NOEXT       "},
      {"README", "README      "},
      {"\x82t\xe9.txt", "\x82T\xe9      TXT"},
      {"NINECHARS.TXT", nullptr},
      {"NAME.LONG", nullptr},
      {"A.B.C", nullptr},
      {".HIDDEN", nullptr},
      {"", nullptr},
      {"SP ACE.TXT", nullptr},
      {"EQ=.TXT", nullptr},
      {"COMMA,.TXT", nullptr},
      {"PIPE|.TXT", nullptr},
      {"CTRL\x1f.TXT", nullptr},
      {"COLON:.TXT", nullptr},
      {"LT<.TXT", nullptr},
      {"DEL\x7f.TXT", nullptr},
      {"ESC\x1b.TXT", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostName);
    auto name = dosNameOf(c.hostName);
    // Must be an ASSERT: if a name came back where nullptr is expected, the comparison below would
    // build a string from a null pointer.
    ASSERT_EQ(name.has_value(), c.dosName != nullptr);
    if (name) {
      EXPECT_EQ(*name, c.dosName);
    }
  }
}

TEST(DosListing, PatternsMatchAsInDos) {
  struct Case {
    const char* pattern;
    const char* mask;
    std::vector<const char*> matching;  // listing names
    std::vector<const char*> other;
  };
  // A star fills the rest of its field with question marks, so in "A*B.C" the B is dropped. A
  // question mark also matches a blank, which is why "*.*" takes README, while a pattern without
  // an extension requires a blank one. Overlong parts are cut to 8 and 3 characters.
  const Case cases[] = {
      {"*.*", "???????? ???", {"README      ", "A        B  "}, {}},
      {"*.tic", "???????? TIC", {"TK000001 TIC"}, {"TK000001 TXT", "TIC         "}},
      {"TK????.*", "TK????   ???", {"TKAB     TXT", "TK1234   TIC"}, {"TK123456 TIC"}},
      {"*", "????????    ", {"README      "}, {"READ     ME "}},
      {"*.", "????????    ", {"README      "}, {"READ     ME "}},
      {"read*.*", "READ???? ???", {"README      ", "READ     ME "}, {"REA      D  "}},
      {"A*B.C", "A??????? C  ", {"AXYZ     C  "}, {"AXYZ     D  "}},
      {"LONGERNAME.TEXT", "LONGERNA TEX", {"LONGERNA TEX"}, {"LONGERNA TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string mask = maskOf(c.pattern);
    EXPECT_EQ(mask, c.mask);
    for (const char* name : c.matching) EXPECT_TRUE(matchesMask(mask, name)) << name;
    for (const char* name : c.other) EXPECT_FALSE(matchesMask(mask, name)) << name;
  }
}

TEST(DosListing, EntryLinesHaveDosColumns) {
  struct Case {
    ListedEntry entry;
    const char* line;
  };
  // The columns are 12 for the name, a blank, 9 for the right-aligned size or the <DIR> mark, a
  // blank, 8 for the date, two blanks, 6 for the time and CR LF. Hours run from 12 to 11, so 0:05
  // prints as 12:05a and 12:30 as 12:30p.
  const Case cases[] = {
      {{"FILES    ZIP", "files.zip", false, 12345, localTime(1993, 5, 1, 10, 0)},
       "FILES    ZIP     12345 05-01-93  10:00a\r\n"},
      {{"README      ", "README", false, 0, localTime(1994, 12, 31, 0, 5)},
       "README               0 12-31-94  12:05a\r\n"},
      {{"A        B  ", "a.b", false, 999999999, localTime(2001, 1, 9, 12, 30)},
       "A        B   999999999 01-09-01  12:30p\r\n"},
      {{"UTIL        ", "UTIL", true, 0, localTime(2000, 2, 29, 23, 59)},
       "UTIL         <DIR>     02-29-00  11:59p\r\n"},
      {{".           ", ".", true, 0, localTime(1999, 10, 10, 9, 1)},
       ".            <DIR>     10-10-99   9:01a\r\n"},
      // A time that local time cannot hold: DOS's first day.
      {{"FUTURE   TXT", "future.txt", false, 1, std::numeric_limits<time_t>::max()},
       "FUTURE   TXT         1 01-01-80  12:00a\r\n"},
      {{"PAST     TXT", "past.txt", false, 1, std::numeric_limits<time_t>::min()},
       "PAST     TXT         1 01-01-80  12:00a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.hostName);
    // Starts empty for each case because the call appends, so the comparison covers exactly one
    // line.
    std::string text;
    appendEntryLine(text, c.entry);
    EXPECT_EQ(text, c.line);
  }
}

TEST(DosListing, SortsByListingNameThenHostName) {
  // Two pairs share a listing name, so only the host name can order them; upper case sorts first
  // by byte value.
  std::vector<ListedEntry> entries = {
      {"README      ", "readme"},
      {"A        B  ", "a.b"},
      {"README      ", "README"},
      {"A        B  ", "A.B"},
  };
  sortListing(entries);
  std::vector<std::string> hostNames;
  for (const auto& entry : entries) hostNames.push_back(entry.hostName);
  EXPECT_EQ(hostNames, (std::vector<std::string>{"A.B", "a.b", "README", "readme"}));
}

TEST(DosListing, HeaderNamesTheDirectoryAsWritten) {
  struct Case {
    const char* directory;
    const char* shown;
  };
  // One trailing separator of either kind is dropped, except where it is the root itself: "C:\"
  // without it would mean the current directory of the drive.
  const Case cases[] = {
      {"", "."},    {"C:\\IN\\", "C:\\IN"}, {"C:\\", "C:\\"}, {"\\", "\\"},
      {"C:", "C:"}, {"IN\\", "IN"},         {"IN/", "IN"},    {"c:\\BBS\\IN", "c:\\BBS\\IN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(shownDirectory(c.directory), c.shown);
  }
  EXPECT_EQ(listingHeader('D', 0x12AB34CDu, "D:\\IN"),
            "\r\n Volume in drive D has no label\r\n Volume Serial Number is 12AB-34CD\r\n"
            " Directory of D:\\IN\r\n\r\n");
}

TEST(DosListing, SummaryCountsEntriesBytesAndFreeSpace) {
  // The directory counts as an entry but adds no bytes: 3 entries, and 7 + 999999999 = 1000000006,
  // one digit wider than an entry's size column.
  const std::vector<ListedEntry> entries = {
      {".           ", ".", true, 0, 0},
      {"A        B  ", "a.b", false, 7, 0},
      {"BIG      BIN", "big.bin", false, 999999999, 0},
  };
  const std::string text = listingText("HEADER\r\n", entries, 123456789012345ull);
  const std::string summary =
      "        3 file(s)  1000000006 bytes\r\n"
      "              123456789012345 bytes free\r\n";
  // Guards the subtraction below, which is unsigned and would wrap if the text were shorter than
  // the summary.
  ASSERT_GE(text.size(), summary.size());
  EXPECT_EQ(text.substr(0, 8), "HEADER\r\n");
  EXPECT_EQ(text.substr(text.size() - summary.size()), summary);
  // Each entry line is 41 characters with its CR LF, so the total length shows that nothing else
  // stands between header and summary.
  EXPECT_EQ(text.size(), 8 + 3 * 41 + summary.size());
}

}  // namespace
}  // namespace kalder
