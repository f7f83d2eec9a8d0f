/*
 * Checks how DescriptionWrapper turns one description into at most four lines, each padded to the
 * width W. The tables give exact results for chosen texts: wrap fills the fixture's lines and
 * expectCases compares them slot by slot. The last test feeds generated texts through the same
 * wrap and checks rules that must hold for all of them, such as no gap between lines and no change
 * in the order of characters. The lines object is reused from wrap to wrap, so each wrap must also
 * clear what the one before it left.
 */
#include "output/description_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <string_view>

#include "support/expect_run_error.h"
#include "support/numbered.h"

namespace kalder {
namespace {

// Slot texts stand between square brackets; an empty slot is "".
struct Case {
  const char* name;
  int width;
  std::string_view description;
  std::array<const char*, 4> slots;
};

// The brackets make trailing blanks visible in a failure message and keep a line of blanks, "[
// ]", apart from a slot that was never written, "".
std::string shown(const std::string& slot) { return slot.empty() ? "" : "[" + slot + "]"; }

class DescriptionWrapperTest : public ::testing::Test {
 protected:
  void wrap(std::string_view description, int width = 40) {
    // Does not clear lines first, so that text left over from an earlier wrap would show up in the
    // checks.
    DescriptionWrapper(width).wrapDescription(description, lines);
  }

  // Takes a range because the tables differ in length. Slots count from 1 and the expected array
  // from 0, hence k - 1. Slots 5 and 6 exist but must stay empty, whatever the length of the text.
  void expectCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      SCOPED_TRACE(c->name);
      wrap(c->description, c->width);
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(shown(lines.slot(k)), c->slots[k - 1]) << "slot " << k;
      EXPECT_EQ(lines.slot(5), "");
      EXPECT_EQ(lines.slot(6), "");
    }
  }

  DescriptionLines lines;
};

constexpr Case kWorkedExamples[] = {
    {"short description",
     40,
     "Fast file viewer for DOS",
     {"[Fast file viewer for DOS                ]", "", "", ""}},
    {"column 41 is a blank",
     40,
     "Text viewer with search, print and marks for files of many kinds",
     {"[Text viewer with search, print and marks]", "[for files of many kinds                 ]",
      "", ""}},
    {"blank in column 40 only",
     40,
     "Text viewer with search, print and goto files of many kinds",
     {"[Text viewer with search, print and      ]", "[goto files of many kinds                ]",
      "", ""}},
    {"word longer than the window of line 1",
     40,
     "Font: HELVETICABOLDCONDENSEDOBLIQUEEXTRALIGHT for laser printers",
     {"[Font: HELVETICABOLDC                    ]", "[ONDENSEDOBLIQUEEXTRALIGHT for laser     ]",
      "[printers                                ]", ""}},
    {"more than four lines of text",
     40,
     "Menu driven archive manager that packs, unpacks, tests and lists archives of all common "
     "kinds, keeps the dates of all members, writes a log file of every action and can also print "
     "the contents of an archive on any attached printer or save it as text",
     {"[Menu driven archive manager that        ]", "[packs, unpacks, tests and lists         ]",
      "[archives of all common kinds, keeps     ]", "[the dates of all members, writes a log  ]"}},
};

TEST_F(DescriptionWrapperTest, WrapsWorkedExamples) {
  expectCases(std::begin(kWorkedExamples), std::end(kWorkedExamples));
}

constexpr Case kEdgeCases[] = {
    {"empty description", 40, "", {"[                                        ]", "", "", ""}},
    {"exactly W characters",
     40,
     "Archive utility for packing and sorting.",
     {"[Archive utility for packing and sorting.]", "", "", ""}},
    {"W characters and a blank",
     40,
     "Archive utility for packing and sorting. ",
     {"[Archive utility for packing and sorting.]", "[                                        ]",
      "", ""}},
    {"trailing blanks count (30 characters, 20 blanks)",
     40,
     "Thirty characters of text here                    ",
     {"[Thirty characters of text here          ]", "[                                        ]",
      "", ""}},
    {"continuation begins with two blanks",
     40,
     "Archive utility for packing and sorting.  Second line",
     {"[Archive utility for packing and sorting.]", "[Second line                             ]",
      "", ""}},
    {"leading blanks of a single line stay",
     40,
     "  Indented text",
     {"[  Indented text                         ]", "", "", ""}},
    {"leading blanks of line 1 stay",
     40,
     "  Two blanks lead this description, which goes on and on",
     {"[  Two blanks lead this description,     ]", "[which goes on and on                    ]",
      "", ""}},
    {"exactly 2W characters, line 2 breaks",
     40,
     "Memory manager for DOS 6 and Windows 3.11 with high memory scan, EMS and XMS map",
     {"[Memory manager for DOS 6 and Windows    ]", "[3.11 with high memory scan, EMS and XMS ]",
      "[map                                     ]", ""}},
    {"last line overflows by its trailing blank",
     40,
     "Backup program for hard disks and tape streamers, with a verify and compression ",
     {"[Backup program for hard disks and tape  ]", "[streamers, with a verify and compression]",
      "", ""}},
    {"line 2 searches 30 positions back, sharing the blank with its carry",
     40,
     "Archive utility for packing and sorting. Checksum: 0123456789ABCDEF0123456789ABC for the "
     "whole file.",
     {"[Archive utility for packing and sorting.]", "[Checksum:                               ]",
      "[0123456789ABCDEF0123456789ABC for the   ]", "[whole file.                             ]"}},
    {"line 4 searches 40 positions back",
     40,
     "Archive utility for packing and sorting. Works with ZIP, ARJ and LZH; registered copy by "
     "mail-order Registration-number 12345678901234567890123456789012345678901234567890",
     {"[Archive utility for packing and sorting.]", "[Works with ZIP, ARJ and LZH;            ]",
      "[registered copy by mail-order           ]", "[Registration-number                     ]"}},
    {"width 46",
     46,
     "Text viewer with search, print and marks for files of many kinds",
     {"[Text viewer with search, print and marks for  ]",
      "[files of many kinds                           ]", "", ""}},
};

TEST_F(DescriptionWrapperTest, WrapsEdgeCases) {
  expectCases(std::begin(kEdgeCases), std::end(kEdgeCases));
}

// Runs of non-blank characters that reach into line 2, 3 or 4: the line is cut after column W and
// the rest of it goes on in front of the next piece.
constexpr Case kHardCuts[] = {
    {"line 2",
     40,
     "1234567890123456789012345678901234567890123456789012345678901234567890",
     {"[12345678901234567890                    ]", "[1234567890123456789012345678901234567890]",
      "[1234567890                              ]", ""}},
    {"line 3",
     40,
     "Archive utility for packing and sorting. CRC table follows: "
     "123456789012345678901234567890123456789012345678901234567890",
     {"[Archive utility for packing and sorting.]", "[CRC table follows:                      ]",
      "[123456789012345678901234567890123456789 ]", "[012345678901234567890                   ]"}},
    {"line 4, a blank outside the window is not used",
     40,
     "Archive utility for packing and sorting. Works with ZIP, ARJ and LZH; registered copy by "
     "mail-order Registration-code: 123456789012345678901234567890123456789012345678901",
     {"[Archive utility for packing and sorting.]", "[Works with ZIP, ARJ and LZH;            ]",
      "[registered copy by mail-order           ]", "[Registration-code: 123456789012345678901]"}},
    {"nothing left to carry before line N",
     40,
     "Archive utility for packing and sorting. Checksum 0123456789ABCDEF0123456789ABCD"
     "Released to the public domain by author.Runs on any PC with DOS 3.3 up",
     {"[Archive utility for packing and sorting.]", "[Checksum 0123456789ABCDEF0123456789ABCD ]",
      "[Released to the public domain by author.]", "[Runs on any PC with DOS 3.3 up          ]"}},
};

TEST_F(DescriptionWrapperTest, CutsHardAfterColumnWWhenWindowHasNoBlank) {
  expectCases(std::begin(kHardCuts), std::end(kHardCuts));
}

TEST_F(DescriptionWrapperTest, SecondWrapReplacesTheFirstWhole) {
  wrap("Font: HELVETICABOLDCONDENSEDOBLIQUEEXTRALIGHT for laser printers");
  // Makes sure the first text really reached slot 3; otherwise the checks for emptied slots below
  // would prove nothing.
  ASSERT_FALSE(lines.slot(3).empty());
  wrap("Fast file viewer for DOS");
  EXPECT_EQ(shown(lines.slot(1)), "[Fast file viewer for DOS                ]");
  EXPECT_EQ(lines.slot(2), "");
  EXPECT_EQ(lines.slot(3), "");
}

TEST_F(DescriptionWrapperTest, RejectsWidthOutsideFortyToFortySix) {
  // 39 and 47 lie right next to the valid range; the generated descriptions below run through
  // every width inside it.
  for (int width : {0, 39, 47}) {
    SCOPED_TRACE(width);
    testing::expectRunError(5, [&] { wrap("Fast file viewer for DOS", width); });
  }
}

TEST(MoveLeadingBlanks, MovesAtMostFiveBlanksToTheEnd) {
  struct BlankCase {
    const char* line;
    const char* moved;
  };
  // With six leading blanks five go to the end and one stays in front, so "      six" becomes "
  // six     ". The length never changes, which keeps a padded line at its width.
  constexpr BlankCase kCases[] = {
      {"no blank  ", "no blank  "}, {" one blank", "one blank "}, {"     five", "five     "},
      {"      six", " six     "},   {"       ", "       "},       {"", ""},
  };
  for (const BlankCase& c : kCases) {
    SCOPED_TRACE(c.line);
    // Brackets show where the blanks went.
    EXPECT_EQ(shown(moveLeadingBlanks(c.line)), shown(c.moved));
  }
}

// A description of words, runs without blanks and runs of blanks, 0 to 250 characters long.
std::string generatedDescription(std::mt19937& random) {
  // Gives 0 to 250, so the empty description occurs too, and the longest ones exceed the 184
  // characters that four lines of 46 can hold.
  const size_t length = random() % 251;
  std::string text;
  while (text.size() < length) {
    // Of ten kinds, 0 to 5 make a word of 1 to 12 letters with a blank after it, 6 makes a run of
    // 20 to 79 letters that can force a cut inside it, and 7 to 9 make 1 to 8 blanks.
    const unsigned kind = random() % 10;
    const size_t runLength = kind == 6   ? 20 + random() % 60
                             : kind >= 7 ? 1 + random() % 8
                                         : 1 + random() % 12;
    const char filler = kind >= 7 ? ' ' : static_cast<char>('a' + random() % 26);
    text.append(runLength, filler);
    if (kind < 6) text += ' ';
  }
  // The last run usually overshoots the length; this cuts it, so a text may end in the middle of a
  // word or in blanks.
  text.resize(length);
  return text;
}

// Wrapping moves, drops and adds blanks, so only the other characters can be compared between a
// description and its lines.
std::string nonBlanks(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != ' ') kept += c;
  return kept;
}

TEST_F(DescriptionWrapperTest, GeneratedDescriptionsGiveWellFormedLines) {
  // The fixed seed gives the same 21,000 descriptions on every run, so a failure can be repeated.
  std::mt19937 random(1994);
  for (int width = 40; width <= 46; ++width) {
    for (int i = 0; i < 3000; ++i) {
      const std::string description = generatedDescription(random);
      SCOPED_TRACE(testing::numbered("width ", width) + " [" + description + "]");
      wrap(description, width);
      ASSERT_EQ(lines.slot(5), "");
      ASSERT_EQ(lines.slot(6), "");
      const size_t columns = static_cast<size_t>(width);
      std::string written;
      int lineCount = 0;
      for (int k = 1; k <= 4; ++k) {
        const std::string& slot = lines.slot(k);
        // An empty slot is skipped here; if a later slot is filled, the check for a gap catches it
        // there.
        if (slot.empty()) {
          ASSERT_NE(k, 1) << "slot 1 is always written";
          continue;
        }
        ASSERT_EQ(slot.size(), columns) << "slot " << k;
        ASSERT_TRUE(k == 1 || !lines.slot(k - 1).empty()) << "gap before slot " << k;
        ++lineCount;
        written += slot;
      }
      // The wrap ends on line N or, after a break, on line N + 1, and never after line 4.
      const int estimate =
          std::clamp(static_cast<int>((description.size() + columns - 1) / columns), 1, 4);
      // The estimate is the length divided by the width, rounded up: 81 characters at width 40
      // give (81 + 39) / 40 = 3. An empty text gives 0, which is raised to 1 because slot 1 is
      // always written.
      ASSERT_GE(lineCount, estimate);
      ASSERT_LE(lineCount, std::min(estimate + 1, 4));
      // Non-blank characters keep their order; only what four lines cannot hold is dropped.
      const std::string kept = nonBlanks(written);
      const std::string all = nonBlanks(description);
      // What was written must be the beginning of the description, so a character lost, doubled or
      // moved in the middle fails here.
      ASSERT_EQ(all.substr(0, kept.size()), kept);
      // Text may be missing only when slot 4 is in use; with fewer lines everything must have been
      // kept.
      ASSERT_TRUE(!lines.slot(4).empty() || kept == all) << "text lost before line 4";
    }
  }
}

}  // namespace
}  // namespace kalder
