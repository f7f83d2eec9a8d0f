/*
 * Checks that the series fms1.app to fms51.app in an output directory moves up by one number and
 * that a new FMS1.APP then comes in as fms1.app. Two tests compare the command lines taken down by
 * a recorder; the others work on a scratch directory and compare the files left in it. Where both
 * steps are tested, rotation runs before delivery, because delivery copies only when fms1.app is
 * free. The steps of a test share one screen, log and command list, so these are emptied or
 * measured from a mark where a single step is to be judged.
 */
#include "output/output_rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/numbered.h"
#include "support/platform_fixture.h"

namespace kalder {
namespace {

using testing::dosText;

class OutputRotationTest : public testing::PlatformFixture {
 protected:
  OutputRotationTest() {
    log.openLog();
    // Whatever opening the log wrote lies before this mark, so logLines() starts out empty.
    logStart = logBytes().size();
  }

  std::string logBytes() const { return dir.read("kalder.log"); }
  std::string logLines() const { return logBytes().substr(logStart); }

  // A fresh output directory holding fmsN.app with the text N for each number given, the entry
  // file and both listings in the current directory, an empty screen and nothing new in the log.
  void prepare(const std::vector<int>& present) {
    // The run's directories are let go first: Windows removes no directory a process holds.
    newRun();
    std::filesystem::remove_all(dir.path() / "OUT");
    dir.mkdir("OUT");
    for (int n : present) dir.write(testing::numbered("OUT/fms", n) + ".app", std::to_string(n));
    dir.write("FMS1.APP", "new");
    dir.write("ticlist.txt", "");
    dir.write("ticpglst.txt", "");
    // The files above were written through dir and not by the run, so a new run begins on the
    // finished directory before the screen, the commands and the log mark are reset.
    newRun();
    console.events.clear();
    commands.lines.clear();
    logStart = logBytes().size();
  }

  // The output directory as "name=text ..." in the order of the series.
  std::string outputFiles() const {
    // The number is kept beside the text so that the sort goes by value; sorted as plain names,
    // fms10.app would come before fms2.app.
    std::vector<std::pair<int, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "OUT")) {
      const std::string name = entry.path().filename().string();
      // The number begins at the fourth character and stoi stops at the dot, so fms10.app gives
      // 10, and capitals make no difference. A name without a digit there would throw.
      const int number = std::stoi(name.substr(3));
      found.emplace_back(number, name + "=" + dir.read("OUT/" + name));
    }
    std::sort(found.begin(), found.end());
    std::string text;
    for (const auto& f : found) text += (text.empty() ? "" : " ") + f.second;
    return text;
  }

  std::string outputDirectory;
  // Members are made in the order of declaration, so log has to stand before rotation, whose
  // Reporting is built from it.
  RunLog log{realFiles, clock};
  OutputRotation rotation{commands, realFiles, Reporting{console, clock, log}};
  size_t logStart = 0;
};

TEST_F(OutputRotationTest, IssuesFiftyRenamesHighestFirst) {
  struct Case {
    const char* outputDirectory;
    size_t index;
    const char* line;
  };
  const Case cases[] = {
      {"C:\\BBS\\OUT", 0,
       "if exist C:\\BBS\\OUT\\fms50.app rename C:\\BBS\\OUT\\fms50.app fms51.app"},
      {"C:\\BBS\\OUT", 40,
       "if exist C:\\BBS\\OUT\\fms10.app rename C:\\BBS\\OUT\\fms10.app fms11.app"},
      {"C:\\BBS\\OUT", 41,
       "if exist C:\\BBS\\OUT\\fms9.app rename C:\\BBS\\OUT\\fms9.app fms10.app"},
      {"C:\\BBS\\OUT", 49,
       "if exist C:\\BBS\\OUT\\fms1.app rename C:\\BBS\\OUT\\fms1.app fms2.app"},
      {"", 0, "if exist \\fms50.app rename \\fms50.app fms51.app"},
      {"C:\\BBS\\OUT\\", 49,
       "if exist C:\\BBS\\OUT\\\\fms1.app rename C:\\BBS\\OUT\\\\fms1.app fms2.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outputDirectory) + testing::numbered(" line ", c.index));
    testing::RecordingCommandInterpreter recorder;
    // Even when the interpreter answers false to every command, all fifty lines are issued and the
    // screen stays empty.
    recorder.result = false;
    OutputRotation recorded(recorder, realFiles, Reporting{console, clock, log});
    outputDirectory = c.outputDirectory;
    recorded.rotateEntryFiles(outputDirectory);
    // An ASSERT, because the index below would run past the end of a shorter list.
    ASSERT_EQ(recorder.lines.size(), 50u);
    EXPECT_EQ(recorder.lines[c.index], c.line);
  }
  EXPECT_TRUE(console.events.empty());
}

// The copy comes first, and both listings are deleted whether or not it worked. The recorder's
// answer decides between Copied and CopyFailed, and a failure must be told on the screen and in
// the log alike.
TEST_F(OutputRotationTest, DeliversWithThreeCommandsAndTellsWhenNothingWasCopied) {
  struct Case {
    const char* outputDirectory;
    bool copyWorks;
    const char* copyLine;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"C:\\BBS\\OUT", true, "copy .\\FMS1.APP C:\\BBS\\OUT\\fms1.app", {}},
      {"C:\\BBS\\OUT",
       false,
       "copy .\\FMS1.APP C:\\BBS\\OUT\\fms1.app",
       {"  .\\FMS1.APP was not copied to C:\\BBS\\OUT"}},
      {".\\OUT\\", true, "copy .\\FMS1.APP .\\OUT\\\\fms1.app", {}},
      // No name behind an empty directory or a bare drive: it would name a file in the root.
      {"", false, "copy .\\FMS1.APP ", {"  .\\FMS1.APP was not copied to "}},
      {"D:", false, "copy .\\FMS1.APP D:", {"  .\\FMS1.APP was not copied to D:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputDirectory + std::string(c.copyWorks ? " copied" : " not copied"));
    prepare({});
    // The C:\\ of an empty or bare-drive output directory: no fms1.app there, in any case.
    std::filesystem::remove(dir.path() / "FMS1.APP");
    testing::RecordingCommandInterpreter recorder;
    recorder.result = c.copyWorks;
    OutputRotation recorded(recorder, realFiles, Reporting{console, clock, log});
    outputDirectory = c.outputDirectory;
    EXPECT_EQ(recorded.deliverEntryFile(outputDirectory),
              c.copyWorks ? Delivery::Copied : Delivery::CopyFailed);
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{c.copyLine, "del .\\ticlist.txt", "del .\\ticpglst.txt"}));
    EXPECT_EQ(console.lines(), c.told);
    EXPECT_EQ(logLines(), testing::dosText(c.told));
  }
}

// The members the rotation did not find absent, as "1 renamed, 48 taken".
std::string stepsText(const SeriesRotation& rotation) {
  std::string text;
  for (int n = 1; n <= SeriesRotation::kMovedMembers; ++n) {
    // Step n is the move of member n to n + 1, so fms51.app has no step and is missing from the
    // text even when it is present.
    const MemberStep step = rotation.step(n);
    if (step == MemberStep::Absent) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(n) +
            (step == MemberStep::Renamed     ? " renamed"
             : step == MemberStep::NextTaken ? " taken"
                                             : " refused");
  }
  return text;
}

// The text outputFiles() gives for a directory prepared with 1 to last in which nothing moved; for
// 2 it is "fms1.app=1 fms2.app=2".
std::string unmovedSeries(int last) {
  std::string text;
  for (int n = 1; n <= last; ++n)
    text += (n == 1 ? "" : " ") + (testing::numbered("fms", n) + testing::numbered(".app=", n));
  return text;
}

TEST_F(OutputRotationTest, MovesTheSeriesUpAndDeliversTheNewestFile) {
  struct Case {
    const char* name;
    std::vector<int> present;
    std::string rotated;
    std::string delivered;
    std::string steps;  // what the rotation says it did
  };
  // The text in a file is its old number, so fms6.app=5 shows that fms5.app moved up and the gap
  // was not closed. With 1 and 48 to 51 present, 50 finds fms51.app taken and stays, which holds
  // 49 and then 48 in place, while 1 moves because fms2.app is free.
  const Case cases[] = {
      {"empty directory", {}, "", "fms1.app=new", ""},
      {"1 to 3",
       {1, 2, 3},
       "fms2.app=1 fms3.app=2 fms4.app=3",
       "fms1.app=new fms2.app=1 fms3.app=2 fms4.app=3",
       "1 renamed, 2 renamed, 3 renamed"},
      {"gap",
       {1, 2, 5},
       "fms2.app=1 fms3.app=2 fms6.app=5",
       "fms1.app=new fms2.app=1 fms3.app=2 fms6.app=5",
       "1 renamed, 2 renamed, 5 renamed"},
      {"fms51 holds the run below it",
       {1, 48, 49, 50, 51},
       "fms2.app=1 fms48.app=48 fms49.app=49 fms50.app=50 fms51.app=51",
       "fms1.app=new fms2.app=1 fms48.app=48 fms49.app=49 fms50.app=50 fms51.app=51",
       "1 renamed, 48 taken, 49 taken, 50 taken"},
      {"fms52 is never touched",
       {51, 52},
       "fms51.app=51 fms52.app=52",
       "fms1.app=new fms51.app=51 fms52.app=52",
       ""},
  };
  outputDirectory = "C:\\OUT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.present);
    EXPECT_EQ(stepsText(rotation.rotateEntryFiles(outputDirectory)), c.steps);
    EXPECT_EQ(outputFiles(), c.rotated);
    EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::Copied);
    EXPECT_EQ(outputFiles(), c.delivered);
    EXPECT_TRUE(dir.exists("FMS1.APP"));
    EXPECT_FALSE(dir.exists("ticlist.txt"));
    EXPECT_FALSE(dir.exists("ticpglst.txt"));
    // A rotation and delivery that succeed leave no line in the log, not even for members that
    // found the next name taken.
    EXPECT_EQ(logLines(), "");
  }
}

// With all 51 present no member can move, so fms1.app still holds an older file when delivery
// begins. Delivery must then leave it alone instead of copying over it.
TEST_F(OutputRotationTest, KeepsTheNewestFileWhenTheSeriesIsFull) {
  std::vector<int> all;
  for (int n = 1; n <= 51; ++n) all.push_back(n);
  prepare(all);
  outputDirectory = "C:\\OUT";
  rotation.rotateEntryFiles(outputDirectory);
  EXPECT_EQ(outputFiles(), unmovedSeries(51));
  // Drops the rotation's commands and screen lines, so that the comparisons below see those of the
  // delivery alone.
  commands.lines.clear();
  console.events.clear();

  EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::SeriesFull);
  EXPECT_EQ(outputFiles(), unmovedSeries(51));
  // There is no copy command, yet the listings are deleted as after a successful delivery.
  EXPECT_EQ(commands.lines,
            (std::vector<std::string>{"del .\\ticlist.txt", "del .\\ticpglst.txt"}));
  const std::string told = "  C:\\OUT\\fms1.app still exists; .\\FMS1.APP was not copied";
  EXPECT_EQ(console.lines(), std::vector<std::string>{told});
  EXPECT_EQ(logLines(), dosText({told}));
  EXPECT_TRUE(dir.exists("FMS1.APP"));
  EXPECT_FALSE(dir.exists("ticlist.txt"));
  EXPECT_FALSE(dir.exists("ticpglst.txt"));
}

// fms1.app left in place names its cause: a full series when fms51.app exists too, else a
// rename of the rotation that was refused.
TEST_F(OutputRotationTest, TellsWhyTheNewestFileIsStillThere) {
  struct Case {
    const char* name;
    std::vector<int> present;
    const char* blocker;  // a directory put in the place of a series name
    const char* told;
    Delivery delivery;
  };
  const char* const kFull = "  C:\\OUT\\fms1.app still exists; .\\FMS1.APP was not copied";
  const char* const kRefused =
      "  C:\\OUT\\fms1.app could not be renamed; .\\FMS1.APP was not copied";
  // In the second case the directory blocks 3, which then blocks 2 and 1, so a refusal higher up
  // still shows at fms1.app. In the third the directory at fms2.app is the obstacle, but an
  // existing fms51.app file settles the answer as SeriesFull. In the last, fms51.app is a
  // directory and does not count as a full series.
  const Case cases[] = {
      {"fms2.app a directory", {1}, "OUT/fms2.app", kRefused, Delivery::NotRenamed},
      {"fms4.app a directory", {1, 2, 3}, "OUT/fms4.app", kRefused, Delivery::NotRenamed},
      {"fms2.app a directory, fms51.app there",
       {1, 51},
       "OUT/fms2.app",
       kFull,
       Delivery::SeriesFull},
      {"fms1.app to fms50.app, fms51.app a directory",
       {},
       "OUT/fms51.app",
       kRefused,
       Delivery::NotRenamed},
  };
  outputDirectory = "C:\\OUT";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> present = c.present;
    // An empty list stands for fms1.app to fms50.app here, not for an empty directory.
    if (present.empty())
      for (int n = 1; n <= 50; ++n) present.push_back(n);
    prepare(present);
    // Comes after prepare(), which removes the whole output directory.
    dir.mkdir(c.blocker);
    rotation.rotateEntryFiles(outputDirectory);
    // Only the screen is cleared. The log mark still dates from prepare(), so the log check below
    // also proves that the rotation logged nothing of its own.
    console.events.clear();

    EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), c.delivery);

    EXPECT_EQ(dir.read("OUT/fms1.app"), "1");
    EXPECT_EQ(console.lines(), std::vector<std::string>{c.told});
    EXPECT_EQ(logLines(), dosText({c.told}));
    EXPECT_FALSE(dir.exists("ticlist.txt"));
    EXPECT_FALSE(dir.exists("ticpglst.txt"));
  }
}

// The file delivered first holds "new" and the second "newer", so the texts show which delivery
// each member came from.
TEST_F(OutputRotationTest, MovesTheDeliveredFileUpOnTheNextRun) {
  outputDirectory = "C:\\OUT";
  prepare({});
  EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::Copied);
  EXPECT_EQ(outputFiles(), "fms1.app=new");
  dir.write("FMS1.APP", "newer");
  rotation.rotateEntryFiles(outputDirectory);
  EXPECT_EQ(outputFiles(), "fms2.app=new");
  EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::Copied);
  EXPECT_EQ(outputFiles(), "fms1.app=newer fms2.app=new");
}

// A newest member spelled FMS1.APP, as an earlier version delivered it, moves up as fms2.app,
// and the new one comes in as fms1.app.
TEST_F(OutputRotationTest, MovesANewestFileInCapitalsUp) {
  outputDirectory = "C:\\OUT";
  prepare({});
  dir.write("OUT/FMS1.APP", "old");
  rotation.rotateEntryFiles(outputDirectory);
  EXPECT_EQ(outputFiles(), "fms2.app=old");
  EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::Copied);
  EXPECT_EQ(outputFiles(), "fms1.app=new fms2.app=old");
}

TEST_F(OutputRotationTest, TellsAfterTheCopyMessagesWhenTheCopyFails) {
  // The missing directory holds no fms1.app, so delivery goes on to the copy and the failure comes
  // from there.
  outputDirectory = "C:\\MISSING";
  prepare({});
  EXPECT_EQ(rotation.deliverEntryFile(outputDirectory), Delivery::CopyFailed);
  EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                 "Invalid directory",
                                 "        0 file(s) copied",
                                 "  .\\FMS1.APP was not copied to C:\\MISSING",
                             }));
  // The two lines of the copy command itself appear on the screen only; the log gets just the line
  // naming the file and the directory.
  EXPECT_EQ(logLines(), dosText({"  .\\FMS1.APP was not copied to C:\\MISSING"}));
  EXPECT_FALSE(dir.exists("ticlist.txt"));
  EXPECT_FALSE(dir.exists("ticpglst.txt"));
}

}  // namespace
}  // namespace kalder
