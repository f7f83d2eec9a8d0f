#include "run/config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_run_error.h"
#include "support/platform_fixture.h"

namespace kalder {
namespace {

using testing::expectRunError;

// The reader hands these texts back unchanged, so the closing backslash of the inbound is part of
// what the cases expect.
constexpr const char* kIn = "C:\\IN\\";
constexpr const char* kArea = "C:\\TICK\\TICK.CFG";
constexpr const char* kOut = "C:\\BBS\\OUT";

class ConfigReaderTest : public testing::PlatformFixture {
 protected:
  // The name is the same for each case, so a case sees only its own lines and cases can stand in
  // any order.
  void writeSettings(const std::vector<std::string>& lines) {
    dir.write("kalder.cfg", testing::dosText(lines));
  }

  // Reads the settings file as the run opens it.
  SettingsOutcome read(RunSettings& settings) {
    // A new file object and a new reader for each call: the line count starts at 1 again and no
    // sink is attached.
    auto file = realFiles.open(kSettingsPath, OpenMode::Input);
    return ConfigReader().readSettings(*file, settings);
  }
};

TEST_F(ConfigReaderTest, LineRules) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string inbound, area, output;
    bool reverse;
    int width;  // 0: no valid width, the run cannot go on
  };
  const Case cases[] = {
      {"five plain lines", {"KALDER", kIn, kArea, kOut, "DL44"}, kIn, kArea, kOut, false, 44},
      {"comment lines change nothing",
       {";top", "KALDER", ";", kIn, ";; x", kArea, kOut, ";DL40", "DL44"},
       kIn,
       kArea,
       kOut,
       false,
       44},
      {"a blank before ; makes a kept line",
       {"KALDER", " ;comment", kIn, kArea, kOut, "DL44"},
       " ;comment",
       kIn,
       kArea,
       false,
       44},
      {"an empty line moves later settings down",
       {"KALDER", kIn, "", kArea, kOut, "DL44"},
       kIn,
       "",
       kArea,
       false,
       44},
      {"a line of blanks is an empty kept line",
       {"KALDER", kIn, "    ", kArea, kOut, "DL44"},
       kIn,
       "",
       kArea,
       false,
       44},
      {"trailing blanks go, leading blanks and tabs stay",
       {"KALDER", "  C:\\IN\\   ", "C:\\TICK.CFG\t", "C:\\OUT  ", "DL44   "},
       "  C:\\IN\\",
       "C:\\TICK.CFG\t",
       "C:\\OUT",
       false,
       44},
      {"DL on line 5, REVERSE after it is never kept",
       {"KALDER", kIn, kArea, kOut, "DL44", "REVERSE"},
       kIn,
       kArea,
       kOut,
       false,
       44},
      {"REVERSE on line 5, DL on line 6",
       {"KALDER", kIn, kArea, kOut, "REVERSE", "DL40"},
       kIn,
       kArea,
       kOut,
       true,
       40},
      {"REVERSE and the file ends: no DL option",
       {"KALDER", kIn, kArea, kOut, "REVERSE"},
       kIn,
       kArea,
       kOut,
       true,
       0},
      {"reverse in lower case is ignored",
       {"KALDER", kIn, kArea, kOut, "reverse", "DL45"},
       kIn,
       kArea,
       kOut,
       false,
       45},
      {"REVERSED is not REVERSE",
       {"KALDER", kIn, kArea, kOut, "REVERSED", "DL43"},
       kIn,
       kArea,
       kOut,
       false,
       43},
      {"end in lower case on line 6 is taken as the DL option",
       {"KALDER", kIn, kArea, kOut, "OTHER", "end"},
       kIn,
       kArea,
       kOut,
       false,
       0},
      {"dl44 in lower case on line 5 is no DL option",
       {"KALDER", kIn, kArea, kOut, "dl44", "DL42"},
       kIn,
       kArea,
       kOut,
       false,
       42},
      {"a blank before DL44 on line 5: line 6 is the DL option",
       {"KALDER", kIn, kArea, kOut, " DL44", "DL41"},
       kIn,
       kArea,
       kOut,
       false,
       41},
      {"any other line 5, DL46 on line 6",
       {"KALDER", kIn, kArea, kOut, "SOMETHING", "DL46"},
       kIn,
       kArea,
       kOut,
       false,
       46},
      {"DL47 on line 5", {"KALDER", kIn, kArea, kOut, "DL47", "DL44"}, kIn, kArea, kOut, false, 0},
      {"DL 44 with a blank", {"KALDER", kIn, kArea, kOut, "DL 44"}, kIn, kArea, kOut, false, 0},
      {"DL44 and a tab", {"KALDER", kIn, kArea, kOut, "DL44\t"}, kIn, kArea, kOut, false, 0},
      {"REVERSE on line 6 is an invalid DL option",
       {"KALDER", kIn, kArea, kOut, "OTHER", "REVERSE"},
       kIn,
       kArea,
       kOut,
       false,
       0},
      {"END on kept line 3 stops the reading",
       {"KALDER", kIn, "END", kOut, "DL44"},
       kIn,
       "",
       "",
       false,
       0},
      {"ENDING stops the reading too",
       {"KALDER", kIn, kArea, "ENDING", "DL44"},
       kIn,
       kArea,
       "",
       false,
       0},
      {"a blank before END keeps the line",
       {"KALDER", kIn, kArea, " END", "DL44"},
       kIn,
       kArea,
       " END",
       false,
       44},
      {"END on line 6 comes before the DL option",
       {"KALDER", kIn, kArea, kOut, "REVERSE", "END", "DL40"},
       kIn,
       kArea,
       kOut,
       true,
       0},
      {"after DL on line 5 every line is ignored, END among them",
       {"KALDER", kIn, kArea, kOut, "DL40", "DL47", "END", "REVERSE", "C:\\ELSE"},
       kIn,
       kArea,
       kOut,
       false,
       40},
      {"lines after kept line 6 are ignored",
       {"KALDER", kIn, kArea, kOut, "REVERSE", "DL40", "DL47", "END", "C:\\ELSE"},
       kIn,
       kArea,
       kOut,
       true,
       40},
      {"comments only", {";a", ";b"}, "", "", "", false, 0},
      {"an output directory beginning with DL is a directory",
       {"KALDER", kIn, kArea, "DLFILES", "DL44"},
       kIn,
       kArea,
       "DLFILES",
       false,
       44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSettings(c.lines);
    RunSettings settings;
    // The outcome is dropped here because this table checks only the fields;
    // TellsABadDlOptionFromNone checks the outcome.
    read(settings);

    EXPECT_EQ(settings.InboundDirectory, c.inbound);
    EXPECT_EQ(settings.AreaFilePath, c.area);
    EXPECT_EQ(settings.OutputDirectory, c.output);
    EXPECT_EQ(settings.ReverseOrder, c.reverse);
    EXPECT_EQ(settings.DescriptionWidth, c.width);
  }
}

// A bad DL option stops the reading where it stands; a file that ends, or an end line, without
// one leaves the width 0 all the same, but the reading ran its course.
TEST_F(ConfigReaderTest, TellsABadDlOptionFromNone) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    SettingsOutcome outcome;
  };
  const Case cases[] = {
      {"DL47 on line 5", {"KALDER", kIn, kArea, kOut, "DL47"}, SettingsOutcome::BadWidthOption},
      {"REVERSE on line 6",
       {"KALDER", kIn, kArea, kOut, "OTHER", "REVERSE"},
       SettingsOutcome::BadWidthOption},
      {"no DL option before the end",
       {"KALDER", kIn, kArea, kOut, "REVERSE"},
       SettingsOutcome::Read},
      {"END before the DL option", {"KALDER", kIn, "END", kOut, "DL44"}, SettingsOutcome::Read},
      {"a good one", {"KALDER", kIn, kArea, kOut, "DL40"}, SettingsOutcome::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSettings(c.lines);
    RunSettings settings;
    EXPECT_EQ(read(settings), c.outcome);
  }
}

// Differs from a file of comments only, which LineRules reads without an error and with empty
// settings: here there is not even a first line to read.
TEST_F(ConfigReaderTest, EmptyFileIsAReadPastItsEnd) {
  dir.write("kalder.cfg", "");
  RunSettings settings;
  expectRunError(62, [&] { read(settings); });
}

// What the reader tells of each line it reads: its use, and for the option lines whether the
// width or the reverse order was taken there.
TEST_F(ConfigReaderTest, TellsHowEachLineWasTaken) {
  // Flattens each report into "number:kept:use:width", with ":R" when the reverse order was taken,
  // so that one string comparison covers order, count and contents. The number counts all lines of
  // the file, while kept is 0 for a comment or an ignored line.
  class Lines final : public SettingsLineSink {
   public:
    void settingsLineRead(const SettingsLine& line) override {
      told += std::to_string(line.number) + ":" + std::to_string(line.kept) + ":" +
              std::to_string(static_cast<int>(line.use)) + ":" + std::to_string(line.width) +
              (line.reverse ? ":R" : "") + " ";
    }
    std::string told;
  };
  // Taken from the enum and not written as digits, so the expected texts stay right if its values
  // are reordered.
  constexpr auto kReverse = static_cast<int>(SettingsLineUse::ReverseOption);
  constexpr auto kWidth = static_cast<int>(SettingsLineUse::WidthOption);
  constexpr auto kIgnored = static_cast<int>(SettingsLineUse::Ignored);
  constexpr auto kComment = static_cast<int>(SettingsLineUse::Comment);
  struct Case {
    std::vector<std::string> lines;
    std::string told;  // of the lines after the first four kept ones
  };
  const Case cases[] = {
      {{"REVERSE", "DL44", "x"},
       "5:5:" + std::to_string(kReverse) + ":0:R 6:6:" + std::to_string(kWidth) +
           ":44 7:0:" + std::to_string(kIgnored) + ":0 "},
      {{"REVERSED", ";c", "DL40"},
       "5:5:" + std::to_string(kReverse) + ":0 6:0:" + std::to_string(kComment) +
           ":0 7:6:" + std::to_string(kWidth) + ":40 "},
      {{"DL46"}, "5:5:" + std::to_string(kWidth) + ":46 "},
      {{"DL47"}, "5:5:" + std::to_string(kWidth) + ":0 "},
      {{"REVERSE", "DL 44"},
       "5:5:" + std::to_string(kReverse) + ":0:R 6:6:" + std::to_string(kWidth) + ":0 "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> file = {"KALDER", kIn, kArea, kOut};
    file.insert(file.end(), c.lines.begin(), c.lines.end());
    SCOPED_TRACE(c.told);
    writeSettings(file);
    Lines sink;
    RunSettings settings;
    // Opened here and not through read(), which builds its reader without a sink.
    auto opened = realFiles.open(kSettingsPath, OpenMode::Input);
    ConfigReader(&sink).readSettings(*opened, settings);
    // Cuts at the first "5:", taken as the start of the fifth line's record; this needs the first
    // four records to have no field ending in 5 before a colon. If no "5:" is found, firstFour is
    // the whole text and the comparison fails against an empty rest.
    const std::string firstFour = sink.told.substr(0, sink.told.find("5:"));
    EXPECT_EQ(sink.told.substr(firstFour.size()), c.told);
  }
}

}  // namespace
}  // namespace kalder
