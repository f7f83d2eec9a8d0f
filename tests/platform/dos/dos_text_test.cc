/*
 * Pins down how the DOS string helpers treat edge input: bytes above 127, an embedded NUL,
 * positions past the end and counts larger than the text.
 */
#include "platform/dos/dos_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalder {
namespace {

TEST(DosText, UpperCasesOnlyAToZ) {
  // ` and { sit just outside a to z, @ and [ just outside A to Z, so a range off by one shows
  // here.
  EXPECT_EQ(upperCase("abz AZ 09 `{@[ \x81\xe4\xa0\xff"), "ABZ AZ 09 `{@[ \x81\xe4\xa0\xff");
  EXPECT_EQ(upperCase(""), "");
}

TEST(DosText, TrimsTrailingBlanksOnly) {
  struct Case {
    // std::string keeps a NUL given with an explicit length; the NUL is no blank and stops the
    // trimming.
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"abc   ", "abc"},      {"  abc", "  abc"},
      {"abc\t ", "abc\t"},    {"a b  c ", "a b  c"},
      {"     ", ""},          {"", ""},
      {"abc\r\n", "abc\r\n"}, {std::string("a\0 ", 3), std::string("a\0", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trimTrailingBlanks(c.text), c.trimmed);
  }
}

TEST(DosText, CuttingAShortTextGivesWhatThereIs) {
  // Twelve characters, counted from 1: position 12 still yields "3", 13 yields nothing.
  const std::string text = "NODEDIFF.A23";
  EXPECT_EQ(mid(text, 1, 8), "NODEDIFF");
  EXPECT_EQ(mid(text, 10, 3), "A23");
  EXPECT_EQ(mid(text, 10, 20), "A23");
  EXPECT_EQ(mid(text, 12, 5), "3");
  EXPECT_EQ(mid(text, 13, 5), "");
  EXPECT_EQ(mid(text, 40, 1), "");
  EXPECT_EQ(mid(text, 3, 0), "");
  EXPECT_EQ(midToEnd(text, 9), ".A23");
  EXPECT_EQ(midToEnd(text, 13), "");
  EXPECT_EQ(left(text, 4), "NODE");
  EXPECT_EQ(left(text, 40), text);
  EXPECT_EQ(right(text, 3), "A23");
  EXPECT_EQ(right(text, 40), text);
  EXPECT_EQ(right("", 2), "");
}

TEST(DosText, PadsWithBlanksOnTheRight) {
  EXPECT_EQ(padRight("GO", 8), "GO      ");
  EXPECT_EQ(padRight("", 3), "   ");
  // Ten characters against a width of 8: padding never cuts.
  EXPECT_EQ(padRight("LONGNAMEXY", 8), "LONGNAMEXY");
}

}  // namespace
}  // namespace kalder
