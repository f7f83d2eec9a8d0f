/*
 * Checks the lines that EntryWriter puts into the entry file for a record and its up to four
 * description lines, and what it reports when the area tag is unknown. The first line holds name,
 * size column, date, text and area code; further lines hold text between two dots, and reverse
 * order puts them ahead of the first. An unknown tag is reported on screen, then in the log, and
 * the entry follows with "..." as its code. The fixture opens log and entry file at the first
 * write, so areas and planted failures have to be set before it.
 */
#include "output/entry_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_text.h"
#include "support/expect_run_error.h"
#include "support/numbered.h"
#include "support/platform_fixture.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

using testing::dosText;

// Built from a count because a literal of NUL bytes would end at the first one and give an empty
// string.
const std::string kNul3(3, '\0');

struct Area {
  const char* tag;
  std::string code;
  // When false, the slot has a tag but no usable code, and the writer must treat the tag as not
  // found.
  bool codeTaken;
};

// A line of nullptr is an empty slot; every other line is padded to the width.
struct Entry {
  std::string tag;
  std::string entryName;
  std::string sizeColumn;
  std::array<const char*, 4> lines;
};

const Entry kArcman{
    "ARCHIVE",
    "ARCMAN.ZIP  ",
    "      912",
    {"Menu driven archive manager that", "packs, unpacks, tests and lists",
     "archives of all common kinds, keeps", "the dates of all members, writes a log"}};
const Entry kViewer{
    "UTILS", "VIEWER.ZIP  ", "     9120", {"Fast file viewer for DOS", nullptr, nullptr, nullptr}};

// The screen and log texts differ by one blank, which the log has between the opening quote and
// the tag.
const std::string kNotFoundScreen =
    "The areatag 'UTILS' was not found in Tick.Cfg, code set to '...'";
const std::string kNotFoundLog =
    "The areatag ' UTILS' was not found in Tick.Cfg, code set to '...'";

class EntryWriterTest : public testing::PlatformFixture {
 protected:
  void setAreas(const std::vector<Area>& list) {
    for (const Area& a : list) {
      // The count goes up first, so areas are added behind those already in the table.
      AreaSlot& slot = areas.slot(++areas.AreaCount);
      slot.AreaTag = a.tag;
      slot.AreaCode = a.code;
      slot.codeTaken = a.codeTaken;
    }
  }

  // Opens the log and the entry file on first use, so that a test can make files fail first.
  EntryWriter& entryWriter() {
    if (!log.isOpen()) log.openLog();
    if (!writer) {
      // Measured after the log is opened, so that logLines leaves out the run header and the
      // reports of earlier cases.
      logStart = dir.read("kalder.log").size();
      entryFile = files.open(kEntryFilePath, OpenMode::Output);
      // Width and order are passed when the writer is built, so a test that changes them later
      // goes through restart.
      writer.emplace(width, reverse, areas, Reporting{console, clock, log}, *entryFile);
    }
    return *writer;
  }

  void write(const Entry& e) {
    TicRecord record;
    record.AreaTag = e.tag;
    record.EntryName = e.entryName;
    record.SizeColumn = e.sizeColumn;
    // Slots for nullptr are left as they were built, which is what makes them empty rather than
    // blank.
    DescriptionLines lines;
    const size_t columns = static_cast<size_t>(width);
    for (int k = 1; k <= 4; ++k)
      if (e.lines[k - 1] != nullptr) lines.slot(k) = padRight(e.lines[k - 1], columns);
    entryWriter().writeEntry(record, lines);
  }

  // A new entry file, area table, screen and log position for the next case of a table.
  void restart(int newWidth, bool newReverse) {
    // The writer goes before the file it was given. With both gone, the next write opens the entry
    // file anew for output, and the old entries are lost. The log stays open, and its starting
    // point is measured again.
    writer.reset();
    entryFile.reset();
    areas = AreaTable{};
    console.events.clear();
    width = newWidth;
    reverse = newReverse;
  }

  std::string entries() const { return dir.read("FMS1.APP"); }
  std::string logLines() const { return dir.read("kalder.log").substr(logStart); }

  int width = 40;
  bool reverse = false;
  AreaTable areas;
  // The order of these members matters: log is built from files, and writer, declared after
  // entryFile and log, is destroyed before them.
  testing::TestTextFiles files{realFiles};
  RunLog log{files, clock};
  std::unique_ptr<TextFile> entryFile;
  std::optional<EntryWriter> writer;
  size_t logStart = 0;
};

TEST_F(EntryWriterTest, WritesTheExampleEntriesInBothOrders) {
  struct Case {
    bool reverse;
    std::string expected;
  };
  // With width 40, a first line has 12 characters of name, 9 of size, two blanks, 8 of date, two
  // blanks, 40 of text and 3 of code, 76 in all. A further line fills the same 33 columns before
  // the text and ends in two blanks and a dot. Reverse order turns the lines within an entry, not
  // the entries.
  const Case cases[] = {
      {false, dosText({
                  "ARCMAN.ZIP        912  03-15-94  Menu driven archive manager that        UTL",
                  " .                               packs, unpacks, tests and lists           .",
                  " .                               archives of all common kinds, keeps       .",
                  " .                               the dates of all members, writes a log    .",
                  "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...",
              })},
      {true, dosText({
                 " .                               the dates of all members, writes a log    .",
                 " .                               archives of all common kinds, keeps       .",
                 " .                               packs, unpacks, tests and lists           .",
                 "ARCMAN.ZIP        912  03-15-94  Menu driven archive manager that        UTL",
                 "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...",
             })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reverse ? "reverse order" : "normal order");
    // This has to come before setAreas, because it empties the area table.
    restart(40, c.reverse);
    setAreas({{"GAMES", "GAM", true}, {"ARCHIVE", "UTL", true}});
    write(kArcman);
    write(kViewer);
    EXPECT_EQ(entries(), c.expected);
    EXPECT_EQ(console.lines(), std::vector<std::string>{kNotFoundScreen});
    EXPECT_EQ(logLines(), dosText({kNotFoundLog}));
  }
}

TEST_F(EntryWriterTest, ReportsEveryEntryWhenTheAreaTableIsEmpty) {
  write(kViewer);
  Entry untagged = kViewer;
  // An empty tag is looked up and reported like another unknown one.
  untagged.tag = "";
  write(untagged);
  EXPECT_EQ(entries(),
            dosText({
                "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...",
                "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...",
            }));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 kNotFoundScreen,
                                 "The areatag '' was not found in Tick.Cfg, code set to '...'",
                             }));
  EXPECT_EQ(logLines(), dosText({
                            kNotFoundLog,
                            "The areatag ' ' was not found in Tick.Cfg, code set to '...'",
                        }));
}

TEST_F(EntryWriterTest, WritesNoNulCodeForATagOnlyASlotWithoutCodeHolds) {
  // Both slots hold NUL bytes as code. The tag NODES matches the second, yet the entry must get
  // "..." and no NUL byte may reach the file.
  setAreas({{"", kNul3, false}, {"NODES", kNul3, false}});
  Entry nodes = kViewer;
  nodes.tag = "NODES";
  write(nodes);
  EXPECT_EQ(entries(),
            dosText({
                "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                ...",
            }));
  EXPECT_EQ(
      console.lines(),
      std::vector<std::string>{"The areatag 'NODES' was not found in Tick.Cfg, code set to '...'"});
}

TEST_F(EntryWriterTest, KeepsItemsAsTheyStand) {
  struct Case {
    const char* name;
    int width;
    bool reverse;
    Entry entry;
    std::string expected;
  };
  // A named string, because the case below keeps a pointer into it for as long as the table is
  // used.
  const std::string blanks40(40, ' ');
  const Case cases[] = {
      {"no description: blanks in place of line 1",
       43,
       false,
       {"ARCHIVE", "EMPTY.ZIP   ", "       10", {nullptr, nullptr, nullptr, nullptr}},
       dosText({"EMPTY.ZIP          10  03-15-94  " + std::string(43, ' ') + "UTL"})},
      {"slot of blanks is a line",
       40,
       false,
       {"ARCHIVE", "BLANK.ZIP   ", "       10", {"Tool", blanks40.c_str(), nullptr, nullptr}},
       dosText({"BLANK.ZIP          10  03-15-94  Tool                                    UTL",
                " .                               " + blanks40 + "  ."})},
      {"short size column moves the first line only",
       40,
       true,
       {"ARCHIVE", "SHORT.ZIP   ", "   912", {"Tool", "more", nullptr, nullptr}},
       dosText({" .                               more                                      .",
                "SHORT.ZIP      912  03-15-94  Tool                                    UTL"})},
      {"one line in reverse order",
       46,
       true,
       {"ARCHIVE", "ONE.ZIP     ", "        1", {"Tool", nullptr, nullptr, nullptr}},
       dosText({"ONE.ZIP             1  03-15-94  Tool" + std::string(42, ' ') + "UTL"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.width, c.reverse);
    setAreas({{"ARCHIVE", "UTL", true}});
    write(c.entry);
    EXPECT_EQ(entries(), c.expected);
  }
}

TEST_F(EntryWriterTest, TakesTheDateForEachEntry) {
  setAreas({{"UTILS", "UTL", true}});
  write(kViewer);
  // Changed between two writes of one writer, so a date kept from the first entry would show. The
  // year has two digits: 2000 gives 00.
  clock.reading = {2000, 1, 1, 0, 0, 1};
  write(kViewer);
  EXPECT_EQ(entries(),
            dosText({
                "VIEWER.ZIP       9120  03-15-94  Fast file viewer for DOS                UTL",
                "VIEWER.ZIP       9120  01-01-00  Fast file viewer for DOS                UTL",
            }));
}

TEST_F(EntryWriterTest, PassesOnAFullEntryFile) {
  setAreas({{"ARCHIVE", "UTL", true}});
  // The first write to the entry file succeeds and the second fails. Error 61 must reach the
  // caller, and the line already written stays in the file.
  files.failWritesAfter(kEntryFilePath, 1, 61);
  testing::expectRunError(61, [&] { write(kArcman); });
  EXPECT_EQ(entries(),
            dosText({
                "ARCMAN.ZIP        912  03-15-94  Menu driven archive manager that        UTL",
            }));
}

TEST_F(EntryWriterTest, ReportsOnScreenBeforeTheLogAndTheLogBeforeTheEntry) {
  files.failWritesAfter(kLogPath, 4, 61);  // the run header goes through
  testing::expectRunError(61, [&] { write(kViewer); });
  // The failing log write separates the steps: the screen text is already out, and nothing of the
  // entry has been written.
  EXPECT_EQ(console.lines(), std::vector<std::string>{kNotFoundScreen});
  EXPECT_EQ(entries(), "");
}

// An area file of more areas than an old DOS table held: a tag in area 301 is found, and an
// unknown tag after all of them is "..." as always, never error 9.
TEST_F(EntryWriterTest, AnAreaBeyondSlot300IsFound) {
  // The first 300 slots carry the code XXX, so a match in a wrong slot would show in the entry.
  for (int k = 1; k <= 301; ++k)
    areas.slot(k) = {testing::numbered("TAG", k), k == 301 ? "LST" : "XXX", true};
  // One more than the slots filled, so the table ends with a slot that was counted but not set.
  areas.AreaCount = 302;
  write({"TAG301", "LAST.ZIP    ", "        1", {"Found in slot 301", nullptr, nullptr, nullptr}});
  EXPECT_EQ(entries(),
            dosText({
                "LAST.ZIP            1  03-15-94  Found in slot 301                       LST",
            }));
  EXPECT_TRUE(console.lines().empty());
  EXPECT_EQ(logLines(), "");
}

// A stranger's tag cannot drive the terminal of whoever reads the log; the entry keeps its
// bytes, and the screen shows them as characters.
TEST_F(EntryWriterTest, ControlBytesOfAnUnknownTagAreQuestionMarksInTheLog) {
  Entry hostile = kViewer;
  // The bytes below 32, byte 31 included, and DEL are question marks; a blank and the printable
  // bytes stay.
  hostile.tag = std::string("X\x1b]0;owned\x07\x7f\x01 \x1f~Y");
  write(hostile);
  // Each control byte becomes one question mark, so the three in a row after "owned" give three.
  EXPECT_EQ(
      logLines(),
      dosText({"The areatag ' X?]0;owned??? ?~Y' was not found in Tick.Cfg, code set to '...'"}));
  // The screen gets the tag with its bytes unchanged, unlike the log.
  EXPECT_EQ(console.lines(), std::vector<std::string>{"The areatag '" + hostile.tag +
                                                      "' was not found in Tick.Cfg, code set "
                                                      "to '...'"});
}

}  // namespace
}  // namespace kalder
