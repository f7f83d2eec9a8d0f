/*
 * Checks how a directory listing becomes a table of program files that can be looked up by name.
 * The lister has the command interpreter write two listings, then reads ticpglst.txt and gives
 * every line the slot of its line number, leaving the name empty where the line is no program
 * file. findProgramFile then looks for a whole name, through an index or by searching the slots,
 * and both ways have to agree. Most tests write the listing themselves and skip the commands; one
 * runs both steps in their order on a real directory.
 */
#include "input/inbound_lister.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/expect_run_error.h"
#include "support/numbered.h"
#include "support/platform_fixture.h"

namespace kalder {
namespace {

using testing::dosText;
using testing::expectRunError;

// The tables below write "·" for a blank, so that columns can be counted.
std::string withBlanks(std::string_view text) {
  // In UTF-8 the "·" is two bytes, hence the comparison of two characters and the extra step of i.
  // At the last character substr gives just one, which cannot match.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "·") {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

class InboundListerTest : public testing::PlatformFixture {
 protected:
  // Puts a listing in place without running a command. Loading again in the same test replaces the
  // file and refills the same table.
  void loadListing(const std::vector<std::string>& lines) {
    dir.write("ticpglst.txt", dosText(lines));
    lister.loadProgramFileTable(table);
  }

  testing::RecordingCommandInterpreter recorder;
  // Without a third argument just the TIC files whose names begin with TK count as TIC files;
  // tests of the other rule build their own lister with TicNames::AnyTic.
  InboundLister lister{commands, realFiles};
  ProgramFileTable table;
};

TEST_F(InboundListerTest, IssuesBothListingCommandsInOrder) {
  InboundLister recorded(recorder, realFiles);
  recorder.result = false;  // the outcome is never looked at
  // The directory goes in front of the patterns as it stands, so it has to bring its closing
  // backslash. Both commands are expected although the interpreter reports failure for the first.
  recorded.runListingCommands("D:\\MAIL\\IN\\");
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"dir D:\\MAIL\\IN\\*.tic > ticlist.txt",
                                                      "dir D:\\MAIL\\IN\\*.* > ticpglst.txt"}));
}

// The name is columns 1 to 12 in capitals, the size text columns 14 to 22. A dot within the first
// nine columns is spread out, "x.y" becoming "X", eight blanks and "Y"; in "LONGNAMEX.ZIP" it
// comes too late and stays. The size is cut from the line as written: "readme.txt", six blanks and
// "1200" give three blanks and "1200". A message such as "File not found" is stored like a file.
TEST_F(InboundListerTest, StoresEachListingLineInItsOwnSlot) {
  struct Case {
    const char* line;
    const char* listedName;  // empty: nothing stored
    const char* sizeColumn;
  };
  const Case cases[] = {
      {"·Volume·in·drive·C·is·BBS", "", ""},
      {"·Directory·of·C:\\IN", "", ""},
      {"", "", ""},
      {".············<DIR>·····05-01-93··10:00a", "", ""},
      {".profile··········12·05-01-93··10:00a", "", ""},
      {"..···········<DIR>·····05-01-93··10:00a", "", ""},
      {"FILES····ZIP·····12345·05-01-93··10:00a", "FILES····ZIP", "····12345"},
      {"README············1200·05-01-93··10:00a", "README······", "·····1200"},
      {"TK123456·TIC·······345·05-01-93··10:00a", "", ""},
      {"tk123457·tic·······345·05-01-93··10:00a", "", ""},
      {"TK123456·ZIP······1345·05-01-93··10:00a", "TK123456·ZIP", "·····1345"},
      {"UTIL·········<DIR>·····05-01-93··10:00a", "", ""},
      {"readme.txt······1200", "README···TXT", "···1200"},
      {"ABCDEFGH.ZIP···77", "ABCDEFGH·ZIP", "··77"},
      {"LONGNAMEX.ZIP", "LONGNAMEX.ZI", ""},
      {"x.y", "X········Y", ""},
      {"ABC", "", ""},
      {"ABC··········", "", ""},
      {"File·not·found", "FILE·NOT·FOU", "d"},
      {"nodediff·a23·····18244·05-01-93··10:00a", "NODEDIFF·A23", "····18244"},
      {"·····5·file(s)·······21234·bytes", "", ""},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(withBlanks(c.line));
  loadListing(lines);

  // Skipped lines count too, which keeps slot numbers equal to line numbers.
  EXPECT_EQ(table.ListingLineCount, static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    const ProgramFileSlot& slot = table.slot(static_cast<int>(i) + 1);
    EXPECT_EQ(slot.ListedName, withBlanks(cases[i].listedName));
    EXPECT_EQ(slot.SizeColumn, withBlanks(cases[i].sizeColumn));
  }
  // Slots past the last line may be asked for and have an empty name.
  for (int n = static_cast<int>(std::size(cases)) + 1; n <= 300; ++n)
    EXPECT_TRUE(table.slot(n).ListedName.empty()) << n;
}

TEST_F(InboundListerTest, FindsTheLaterOfTwoEqualNamesAndOnlyWholeNames) {
  loadListing({" Directory of C:\\IN", "GO       BAT        11 05-01-93  10:00a",
               "README           1200 05-01-93  10:00a", "GO       BAT        22 05-01-93  10:00a",
               " 3 file(s)"});
  const ProgramFileSlot* go = findProgramFile(table, "GO       BAT");
  ASSERT_NE(go, nullptr);
  // The heading takes slot 1, so the two GO lines are in slots 2 and 4, and the later one is the
  // answer.
  EXPECT_EQ(go, &table.slot(4));
  EXPECT_EQ(go->SizeColumn, "       22");
  EXPECT_NE(findProgramFile(table, "README      "), nullptr);
  // Names are compared as stored: capitals, a blank in column 9 and the padding to twelve columns
  // all have to be there.
  EXPECT_EQ(findProgramFile(table, "README"), nullptr);
  EXPECT_EQ(findProgramFile(table, "readme      "), nullptr);
  EXPECT_EQ(findProgramFile(table, "GO.BAT      "), nullptr);
}

// The loaded table answers from its index as the slot search does, and sees later changes.
TEST_F(InboundListerTest, TheIndexAnswersAsTheSearchDoes) {
  // "P7       ZIP": 32 names, each listed seven or eight times; every fifth line is skipped.
  auto listedName = [](int k) {
    // Padding to nine columns puts the extension in column 10, where a listing has it.
    std::string name = testing::numbered("P", k);
    return name + std::string(9 - name.size(), ' ') + "ZIP";
  };
  std::vector<std::string> lines;
  for (int n = 1; n <= 300; ++n)
    lines.push_back(n % 5 == 0 ? " header" : listedName(n % 40) + "       100 05-01-93  10:00a");
  loadListing(lines);
  ProgramFileTable searched = table;
  searched.slot(1);  // taken to change: no index any more
  for (int k = 0; k < 45; ++k) {
    SCOPED_TRACE(listedName(k));
    const ProgramFileSlot* found = findProgramFile(table, listedName(k));
    const ProgramFileSlot* expected = findProgramFile(searched, listedName(k));
    ASSERT_EQ(found == nullptr, expected == nullptr);
    if (found) {
      // The tables are separate copies, so equal answers have different addresses; the offset from
      // the first slot is what can be compared.
      EXPECT_EQ(found - table.slots.data(), expected - searched.slots.data());
    }
    // 40 is a multiple of 5, so a name with k divisible by 5 could come only from the lines
    // replaced by a header. P40 to P44 are never listed, as n % 40 ends at 39.
    EXPECT_EQ(found != nullptr, k < 40 && k % 5 != 0);
  }

  table.slot(3).ListedName = "CHANGED  ZIP";
  EXPECT_EQ(findProgramFile(table, "CHANGED  ZIP"), &table.slot(3));
  table.buildIndex();
  // Slot 3 was within the count when the index was built. Lowering the count afterwards has to
  // hide it, though its name is still there.
  table.ListingLineCount = 2;
  EXPECT_EQ(findProgramFile(table, "CHANGED  ZIP"), nullptr);
}

// The table has no fixed size: a listing of thousands of lines gives every line its slot, and a
// name on the last line is found.
TEST_F(InboundListerTest, HoldsEveryLineOfAListingHoweverLong) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 4000; ++n)
    lines.push_back(testing::numbered("P", n) +
                    std::string(9 - testing::numbered("P", n).size(), ' ') +
                    "ZIP       100 05-01-93  10:00a");
  loadListing(lines);
  EXPECT_EQ(table.ListingLineCount, 4000);
  const ProgramFileSlot* last = findProgramFile(table, "P4000    ZIP");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, &table.slot(4000));
  // One line more than was loaded: looking for a missing name still has to end with null rather
  // than an error.
  table.ListingLineCount = 4001;
  EXPECT_EQ(findProgramFile(table, "NOWHERE  ZIP"), nullptr);
}

TEST_F(InboundListerTest, ListingOfSkippedLinesOnlyFindsNothing) {
  loadListing({"", " Volume in drive C", ".            <DIR>", "..           <DIR>"});
  EXPECT_EQ(table.ListingLineCount, 4);
  EXPECT_EQ(findProgramFile(table, "            "), nullptr);
  // Skipped lines leave an empty name in their slots, so an empty search name would match them if
  // it were compared like any other.
  EXPECT_EQ(findProgramFile(table, ""), nullptr);
}

TEST_F(InboundListerTest, ListingMayHaveThreeHundredLines) {
  std::vector<std::string> lines(299, " header");
  lines.push_back("LAST     ZIP       300 05-01-93  10:00a");
  loadListing(lines);
  EXPECT_EQ(table.ListingLineCount, 300);
  const ProgramFileSlot* last = findProgramFile(table, "LAST     ZIP");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last, &table.slot(300));
}

// Lines beyond the 300th, program files and skipped lines alike, take their slots as the others.
TEST_F(InboundListerTest, LinesBeyondThreeHundredAreKeptAsTheOthers) {
  std::vector<std::string> lines(301, " header");
  lines[0] = "FIRST    ZIP         1 05-01-93  10:00a";
  lines.push_back("LATE     ZIP       302 05-01-93  10:00a");
  loadListing(lines);
  EXPECT_EQ(table.ListingLineCount, 302);
  EXPECT_EQ(findProgramFile(table, "FIRST    ZIP"), &table.slot(1));
  ASSERT_NE(findProgramFile(table, "LATE     ZIP"), nullptr);
  EXPECT_EQ(findProgramFile(table, "LATE     ZIP")->SizeColumn, "      302");
}

TEST_F(InboundListerTest, EmptyListingIsError62AndMissingOneIs53) {
  // Has to come first, while the test has not yet written a listing.
  expectRunError(53, [&] { lister.loadProgramFileTable(table); });
  dir.write("ticpglst.txt", "");
  expectRunError(62, [&] { lister.loadProgramFileTable(table); });
}

// The commands write their output where the loader looks for it, so the real interpreter's columns
// are tested as well: the 18244 bytes must appear right-aligned in the nine size columns, and the
// directory OLD must be left out.
TEST_F(InboundListerTest, ReadsWhatTheInterpreterListsOfTheInboundDirectory) {
  dir.write("IN/NODEDIFF.A23", std::string(18244, 'x'));
  dir.write("IN/TK123456.TIC", dosText({"File NODEDIFF.A23", "CRC 0"}));
  dir.mkdir("IN/OLD");
  lister.runListingCommands("C:\\IN\\");
  lister.loadProgramFileTable(table);

  const ProgramFileSlot* nodediff = findProgramFile(table, "NODEDIFF A23");
  ASSERT_NE(nodediff, nullptr);
  EXPECT_EQ(nodediff->SizeColumn, "    18244");
  EXPECT_EQ(findProgramFile(table, "TK123456 TIC"), nullptr);
  EXPECT_EQ(findProgramFile(table, "OLD         "), nullptr);
  EXPECT_TRUE(dir.exists("ticlist.txt"));
}

// With every *.TIC taken as a TIC file, no TIC file is a program file, whatever its name.
TEST_F(InboundListerTest, SkipsEveryTicLineWhenAllTicFilesAreTaken) {
  const std::vector<std::string> listing = {"V90R31K2 TIC       100 05-01-93  10:00a",
                                            "TK000001 TIC       100 05-01-93  10:00a",
                                            "NODEDIFF A23     18244 05-01-93  10:00a"};
  loadListing(listing);
  EXPECT_NE(findProgramFile(table, "V90R31K2 TIC"), nullptr);
  EXPECT_EQ(findProgramFile(table, "TK000001 TIC"), nullptr);
  InboundLister allTic(commands, realFiles, TicNames::AnyTic);
  // Reads the listing that loadListing left, into the same table, so V90R31K2 from the first load
  // has to disappear.
  allTic.loadProgramFileTable(table);
  EXPECT_EQ(findProgramFile(table, "V90R31K2 TIC"), nullptr);
  EXPECT_NE(findProgramFile(table, "NODEDIFF A23"), nullptr);
}

// The lines --all-tic would take for TIC files and a run without it keeps as program files are
// counted: a TIC extension in columns 10 to 12 and a name not beginning with TK, any case.
TEST_F(InboundListerTest, CountsTheTicFilesOnlyAllTicReads) {
  struct Case {
    const char* line;
    bool counted;
  };
  const Case cases[] = {
      {"V90R31K2·TIC·······100·05-01-93··10:00a", true},
      {"v90r31k3.tic·······100", true},
      {"NODE·····Tic·······100·05-01-93··10:00a", true},
      {"TK000001·TIC·······100·05-01-93··10:00a", false},
      {"tk000002·tic·······100·05-01-93··10:00a", false},
      {"TKX······TIC·······100·05-01-93··10:00a", false},
      {"SUB······TIC·<DIR>·····05-01-93··10:00a", false},
      {"NODEDIFF·A23·····18244·05-01-93··10:00a", false},
      {"TIC······ZIP·······100·05-01-93··10:00a", false},
      {"·Directory·of·C:\\IN\\*.TIC", false},
  };
  std::vector<std::string> lines;
  int counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each line is loaded alone and later all together. The count therefore has to start from zero
    // at every load; the whole listing gives 3, the sum of the single results.
    loadListing({withBlanks(c.line)});
    EXPECT_EQ(table.OtherTicFileCount, c.counted ? 1 : 0);
    lines.push_back(withBlanks(c.line));
    counted += c.counted ? 1 : 0;
  }
  loadListing(lines);
  EXPECT_EQ(table.OtherTicFileCount, counted);
  // With --all-tic they are TIC files, none passed over.
  InboundLister allTic(commands, realFiles, TicNames::AnyTic);
  allTic.loadProgramFileTable(table);
  EXPECT_EQ(table.OtherTicFileCount, 0);
}

}  // namespace
}  // namespace kalder
