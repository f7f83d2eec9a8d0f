/*
 * Checks how an area file becomes numbered slots, each with a tag and a three-character code. The
 * tests write TICK.CFG into the fixture's directory, open it through realFiles and hand it to the
 * reader, which fills the fixture's one table. An area line with a tag starts a wait of two lines,
 * and the second of them gives the code unless another area line comes first. Besides the slots
 * themselves, the closing of the file, the error for an empty file and files of hundreds of areas
 * are covered.
 */
#include "input/area_file_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_run_error.h"
#include "support/numbered.h"
#include "support/platform_fixture.h"

namespace kalder {
namespace {

using testing::expectRunError;

// What AreaCode holds while no code was read. Three NULs differ from three blanks, which an empty
// code line gives, so the two outcomes stay apart.
const std::string kNoCode(3, '\0');

// What a slot should hold; an empty code means the code line never came.
struct Slot {
  std::string tag;
  std::string code;
};

class AreaFileReaderTest : public testing::PlatformFixture {
 protected:
  // May be called repeatedly in one test: the file is rewritten but the table is the same, so
  // loadAreaTable itself has to drop the earlier count, tags and codes.
  void load(const std::vector<std::string>& lines) {
    dir.write("TICK.CFG", testing::dosText(lines));
    std::unique_ptr<TextFile> file = realFiles.open("C:\\TICK.CFG", OpenMode::Input);
    reader.loadAreaTable(*file, table);
  }

  void expectSlots(const std::vector<Slot>& slots) {
    // A wrong count ends this helper before any slot is compared, but not the calling test, which
    // goes on with its next step.
    ASSERT_EQ(table.AreaCount, static_cast<int>(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
      SCOPED_TRACE(testing::numbered("slot ", i + 1));
      const AreaSlot& slot = table.slot(static_cast<int>(i) + 1);
      EXPECT_EQ(slot.AreaTag, slots[i].tag);
      EXPECT_EQ(slot.codeTaken, !slots[i].code.empty());
      EXPECT_EQ(slot.AreaCode, slots[i].code.empty() ? kNoCode : slots[i].code);
    }
  }

  AreaFileReader reader;
  AreaTable table;
};

TEST_F(AreaFileReaderTest, ReadsTagsAndTheCodeTwoLinesAfterEach) {
  load({
      "; utilities",
      "AREA D:\\FILES\\UTIL UTILS",
      "Utility programs",
      "Code UTL",
      "AREA D:\\FILES\\GAMES GAMES",
      "AREA D:\\FILES\\NEWS NEWS",
      "x",
      "y  ab  ",
      "area d:\\x lower",
      "AREAX",
      "AREA D:\\FILES\\Z zed",
      "one",
      "tw",
  });
  // GAMES has no code because an area line follows it at once. "y  ab  " loses its trailing blanks
  // first, and its last three characters are then " ab"; "tw" is filled up to "tw ". The
  // lower-case area line opens no slot, while AREAX, having no blank, is counted with an empty
  // tag.
  expectSlots({{"UTILS", "UTL"}, {"GAMES", ""}, {"NEWS", " ab"}, {"", ""}, {"ZED", "tw "}});
}

// Opening a slot takes AREA in capitals at the line start, but ending the wait takes the word in
// any case. So "Area d:\x mixed" costs AAA its code, and the "Code XYZ" two lines later goes to no
// slot.
TEST_F(AreaFileReaderTest, HandlesTheShapesOfAreaAndCodeLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Slot> slots;
  };
  const Case cases[] = {
      {"AREA in any case ends the wait for the code, also one line after the tag",
       {"AREA D:\\A AAA", "  1:123/45 PASSWORD", "AREA D:\\B BBB", "  1:123/45", "Code BCD"},
       {{"AAA", ""}, {"BBB", "BCD"}}},
      {"a mixed-case area line ends the wait and opens no slot",
       {"AREA D:\\A AAA", "one", "Area d:\\x mixed", "x", "Code XYZ", "AREA D:\\B BBB", "p",
        "Code BCD"},
       {{"AAA", ""}, {"BBB", "BCD"}}},
      {"an area line right after the tag",
       {"AREA D:\\A AAA", "Area d:\\x mixed", "one", "Code XYZ"},
       {{"AAA", ""}}},
      {"leading blanks make no area line", {"  AREA D:\\A AAA", "one", "Code XYZ"}, {}},
      {"the bare word AREA counts and never gets a code", {"AREA", "one", "Code XYZ"}, {{"", ""}}},
      {"AREAS counts as an area line", {"AREAS D:\\A tag", "one", "Code abc"}, {{"TAG", "abc"}}},
      {"an empty code line gives three blanks", {"AREA D:\\A AAA", "one", ""}, {{"AAA", "   "}}},
      {"the code comes from the line end, trailing blanks removed",
       {"AREA D:\\A AAA   ", "one", "   Code   X9Z   "},
       {{"AAA", "X9Z"}}},
      {"a comment counts as a line before the code",
       {"AREA D:\\A AAA", "; comment", "Code ABC"},
       {{"AAA", "ABC"}}},
      {"the same tag twice fills both slots",
       {"AREA D:\\A SAME", "one", "Code ONE", "AREA D:\\B SAME", "one", "Code TWO"},
       {{"SAME", "ONE"}, {"SAME", "TWO"}}},
      {"the file ends while a code is awaited", {"AREA D:\\A AAA", "one"}, {{"AAA", ""}}},
      {"lines that fit no rule", {"; nothing", "", "Code ABC"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A slot not cleared between cases would show here: AAA without a code is loaded right after
    // SAME with the code ONE, both in slot 1.
    load(c.lines);
    expectSlots(c.slots);
  }
}

TEST_F(AreaFileReaderTest, ClosesTheFile) {
  dir.write("TICK.CFG", "AREA D:\\A AAA\r\n");
  // Kept alive to the end of the test, so that its destructor cannot be what closes the file
  // before the checks.
  std::unique_ptr<TextFile> file = realFiles.open("C:\\TICK.CFG", OpenMode::Input);
  reader.loadAreaTable(*file, table);
  // The reader closed the file: one still open in this run could not be opened again (55),
  // and a closed file refuses to be read (52).
  EXPECT_NO_THROW(realFiles.open("C:\\TICK.CFG", OpenMode::Input));
  expectRunError(52, [&] { file->atEnd(); });
}

TEST_F(AreaFileReaderTest, EmptyFileIsError62) {
  dir.write("TICK.CFG", "");
  std::unique_ptr<TextFile> file = realFiles.open("C:\\TICK.CFG", OpenMode::Input);
  expectRunError(62, [&] { reader.loadAreaTable(*file, table); });
}

TEST_F(AreaFileReaderTest, TakesThreeHundredAreas) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 300; ++k) {
    lines.push_back(testing::numbered("AREA D:\\A T", k));
    lines.push_back("one");
    // k % 100 + 100 stays within 100 to 199, so the last three characters are always the digits:
    // area 300 has the line "C100" and the code "100".
    lines.push_back(testing::numbered("C", k % 100 + 100));
  }
  lines.push_back("AREA");  // without a blank, only counted
  load(lines);
  EXPECT_EQ(table.AreaCount, 301);
  EXPECT_EQ(table.slot(300).AreaTag, "T300");
  EXPECT_EQ(table.slot(300).AreaCode, "100");
}

// A hub's area file of a thousand areas is read whole.
TEST_F(AreaFileReaderTest, ReadsEveryAreaHoweverMany) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 1000; ++k) {
    lines.push_back("AREA D:\\A" + std::to_string(k) + " TAG" + std::to_string(k));
    lines.push_back("  1:2/3 PASSWORD");
    // Only the last area has LST, so finding it proves that the reading went to the end and that
    // TAG1000 was not taken for a shorter tag such as TAG100, whose code is XXX.
    lines.push_back("Code " + std::string(k == 1000 ? "LST" : "XXX"));
  }
  load(lines);
  EXPECT_EQ(table.AreaCount, 1000);
  EXPECT_EQ(findAreaCode(table, "TAG1000"), "LST");
}

}  // namespace
}  // namespace kalder
