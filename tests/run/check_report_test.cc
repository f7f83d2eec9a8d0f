#include "run/check_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/posix_file_system.h"
#include "support/fixed_clock.h"
#include "support/scratch_directory.h"

namespace kalder {
namespace {

using testing::dosText;
using Lines = std::vector<std::string>;

class CheckReportTest : public ::testing::Test {
 protected:
  // One TIC file and its program file, an area file and an empty output directory.
  void writeTree(const Lines& settings) {
    dir.write("kalder.cfg", dosText(settings));
    dir.write("TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"}));
    dir.write("IN/TK000001.TIC",
              dosText({"Area UTILS", "File ARCMAN.ZIP", "Desc Archive manager", "Crc 0"}));
    dir.write("IN/ARCMAN.ZIP", std::string(912, 'z'));
    dir.mkdir("OUT");
  }

  int check(TicNames names = TicNames::TkOnly) {
    out.str("");
    errors.str("");
    PosixFileSystem fs;
    return checkKalder(fs, dir.str(), dir.str(), clock, names, out, errors);
  }

  bool hasLine(const std::string& line) const {
    std::istringstream lines(out.str());
    for (std::string got; std::getline(lines, got);)
      if (got == line) return true;
    return false;
  }

  testing::ScratchDirectory dir;
  testing::FixedClock clock;
  std::ostringstream out;
  std::ostringstream errors;
};

TEST_F(CheckReportTest, WarnsOfEachSettingsTrap) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    Lines settings;
    std::string warning;  // after "  warning: "
    int status;
  };
  const Case cases[] = {
      {"a # line",
       {"# my settings", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: begins with \"#\" and is taken as kept line 1 (the title): only \";\" starts a "
       "comment",
       3},
      {"an empty kept line",
       {"My BBS", "", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: is empty and is taken as kept line 2 (the inbound directory)",
       3},
      {"an inbound directory without its separator",
       {"My BBS", ".\\IN", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: the inbound directory \".\\IN\" does not end with \"\\\": file names are put "
       "right behind it, as in \".\\INTK000001.TIC\"",
       3},
      {"a title beginning with END",
       {"ENDLESS FILES BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: the title begins with \"END\", which ends the reading: no setting is taken",
       3},
      {"END before the width",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", "END", ".\\OUT", "DL44"},
       "line 4: kept line 4 (the output directory) begins with \"END\", which ends the reading "
       "before the width",
       3},
      {"a tab in a path",
       {"My BBS", ".\\IN\\\t", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 2: a tab in the inbound directory \".\\IN\\\\x09\"",
       3},
      {"a blank in a path",
       {"My BBS", ".\\IN\\", ".\\ TICK.CFG", ".\\OUT", "DL44"},
       "line 3: a blank in the area file \".\\ TICK.CFG\"",
       3},
      {"a byte-order mark before a comment",
       {bom + "; settings", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"},
       "line 1: holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of kept line 1 (the "
       "title); save the file without it",
       3},
      {"a byte-order mark in a path",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", bom + ".\\OUT", "DL44"},
       "line 4: holds a byte-order mark (\\xEF\\xBB\\xBF), taken as part of kept line 4 (the "
       "output directory); save the file without it",
       3},
      {"a width in lower case",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "dl44"},
       "line 5: \"dl44\" is not exactly REVERSE or DL40 to DL46 (upper case, no blank): it is "
       "passed over",
       3},
      {"a width with a blank",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL 44"},
       "line 5: \"DL 44\" is not DL40 to DL46 (upper case, no blank)",
       3},
      {"a width out of range on line 6",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "REVERSE", "DL47"},
       "line 6: \"DL47\" is not DL40 to DL46 (upper case, no blank)",
       3},
      {"REVERSE misspelt",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "REVERSED", "DL44"},
       "line 5: \"REVERSED\" is not exactly REVERSE: the order stays normal",
       0},
      {"REVERSE in mixed case",
       {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "Reverse", "DL44"},
       "line 5: \"Reverse\" is not exactly REVERSE or DL40 to DL46 (upper case, no blank): it is "
       "passed over",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTree(c.settings);
    EXPECT_EQ(check(), c.status) << out.str();
    EXPECT_TRUE(hasLine("  warning: " + c.warning)) << out.str();
  }
}

TEST_F(CheckReportTest, CleanSettingsGiveNoWarningAndDeliver) {
  writeTree({"; comment", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44", "after"});
  EXPECT_EQ(check(), 0) << out.str();
  EXPECT_TRUE(hasLine("  no warnings")) << out.str();
  EXPECT_TRUE(hasLine("  line 7, ignored: \"after\" after the last setting: not used"))
      << out.str();
  EXPECT_TRUE(hasLine("  line 4, kept 3: \".\\TICK.CFG\" the area file -> " + dir.str() +
                      "/TICK.CFG (a file)"))
      << out.str();
  EXPECT_TRUE(
      hasLine("    |ARCMAN.ZIP        912  03-15-94  Archive manager                   "
              "          UTL"))
      << out.str();
  EXPECT_TRUE(hasLine("Verdict: a run now delivers 1 entry to .\\OUT as fms1.app")) << out.str();
  EXPECT_EQ(errors.str(), "");
  EXPECT_FALSE(dir.exists("kalder.log"));
  EXPECT_FALSE(dir.exists("OUT/fms1.app"));
  EXPECT_FALSE(dir.exists("OUT/FMS1.APP"));
}

TEST_F(CheckReportTest, NamesTheAreaFilesFaults) {
  writeTree({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"});
  dir.write("TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL",
                                 "AREA C:\\FILES\\NEWS NEWS", "AREA C:\\FILES\\U2 UTILS", "x",
                                 "Code UT2", "AREA", "AREA C:\\FILES\\LAST LAST"}));
  EXPECT_EQ(check(), 0) << out.str();
  for (const char* line :
       {"  5 area(s), 2 with a code", "  warning: area 2 (NEWS): an AREA line without a code line",
        "  warning: area 4: an AREA line without a blank, no tag",
        "  warning: area 5 (LAST): an AREA line without a code line",
        "  warning: the tag UTILS appears 2 times (areas 1, 3); the first with a code is used"})
    EXPECT_TRUE(hasLine(line)) << line << "\n" << out.str();
}

TEST(AsciiText, EscapesEveryByteOutsidePrintableAscii) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"C:\\BBS\\IN\\", "C:\\BBS\\IN\\"},
      {"tab\there", "tab\\x09here"},
      {"\xEF\xBB\xBF;", "\\xEF\\xBB\\xBF;"},
      {std::string("\0\x7F\x80\xFF", 4), "\\x00\\x7F\\x80\\xFF"},
      {" ~", " ~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(asciiText(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace kalder
