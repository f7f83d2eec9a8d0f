#include "input/tic_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/expect_run_error.h"
#include "support/failing_text_files.h"
#include "support/platform_fixture.h"

namespace kalder {
namespace {

using testing::dosText;
using testing::expectRunError;
using testing::FailingTextFiles;

class TicReaderTest : public testing::PlatformFixture {
 protected:
  TicReaderTest() {
    settings.InboundDirectory = "C:\\IN\\";
    settings.DescriptionWidth = 40;
    areas.AreaCount = 1;
    areas.slot(1) = {"NODEDIFF", "NOD", true};
    log.openLog();
    entryFile = realFiles.open(kEntryFilePath, OpenMode::Output);
    writer = std::make_unique<EntryWriter>(settings, areas, clock, console, log, *entryFile);
    reader = std::make_unique<TicReader>(realFiles, settings, counters, programs, wrapper, *writer);
  }

  // Puts name (listing shape) into the next line of the program-file listing.
  void listProgram(const std::string& name, const std::string& size) {
    ++counters.ListingLineCount;
    programs.slot(counters.ListingLineCount) = {name, size};
  }

  void writeTic(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    dir.write("IN/" + name, text);
  }

  // Writes the TIC list and takes it line by line to its end, as the TIC loop does.
  void takeTicList(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    dir.write("ticlist.txt", text);
    std::unique_ptr<TextFile> list = realFiles.open(kTicListPath, OpenMode::Input);
    while (!list->atEnd()) reader->takeTicListLine(*list);
  }

  // The first lines of the entries written so far: name and size column of each.
  std::vector<std::string> entryHeads() const {
    std::vector<std::string> heads;
    const std::string text = dir.read("FMS1.APP");
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end - at);
      if (line.rfind(" .", 0) != 0) heads.push_back(line.substr(0, 21));
      at = end + 2;
    }
    return heads;
  }

  RunSettings settings;
  RunCounters counters;
  ProgramFileTable programs;
  AreaTable areas;
  RunLog log{realFiles, console, clock};
  DescriptionWrapper wrapper{settings, counters};
  std::unique_ptr<TextFile> entryFile;
  std::unique_ptr<EntryWriter> writer;
  std::unique_ptr<TicReader> reader;
};

TEST_F(TicReaderTest, BuildsEntryNameAndLookupKeyFromTheFileLine) {
  struct Case {
    const char* line;
    const char* fileName;
    const char* entryName;
    const char* lookupKey;
  };
  const Case cases[] = {
      {"File NODEDIFF.A23", "NODEDIFF.A23", "NODEDIFF.A23", "NODEDIFF A23"},
      {"File FOO.ZI", "FOO.ZI", "FOO.ZI      ", "FOO      ZI "},
      {"File FOO.Z", "FOO.Z", "FOO.Z       ", "FOO      Z  "},
      {"File GO.BAT", "GO.BAT", "GO.BAT      ", "GO       BAT"},
      {"File README", "README", "README      ", "README      "},
      {"File LONGNAMEXY", "LONGNAMEXY", "LONGNAMEXY  ", "LONGNAMEXY  "},
      {"File ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"File ABCDEFGH.ZIP", "ABCDEFGH.ZIP", "ABCDEFGH.ZIP", "ABCDEFGH ZIP"},
      {"File .PROFILE", ".PROFILE", ".PROFILE    ", ".PROFILE    "},
      {"File foo.z", "FOO.Z", "FOO.Z       ", "FOO      Z  "},
      {"File GO.BAT   ", "GO.BAT", "GO.BAT      ", "GO       BAT"},
      {"File FOO.", "FOO.", "FOO         ", "FOO         "},
      {"File FOO.ABCD", "FOO.ABCD", "FOO.ABC     ", "FOO      ABC"},
      {"File ", "", "            ", "            "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    reader->record().CurrentLine = c.line;
    reader->takeFileLine();
    EXPECT_EQ(reader->record().FileName, c.fileName);
    EXPECT_EQ(reader->record().EntryName, c.entryName);
    EXPECT_EQ(reader->record().LookupKey, c.lookupKey);
  }
}

TEST_F(TicReaderTest, FileNameLongerThan12WithoutDotInPlaceIsError5) {
  for (const char* line : {"File LONGFILENAM.ZIP", "File ABCDEFGHI.ZIP", "File ABCDEFGHIJKLM"}) {
    SCOPED_TRACE(line);
    reader->record().CurrentLine = line;
    expectRunError(5, [&] { reader->takeFileLine(); });
  }
}

TEST_F(TicReaderTest, FileLineLooksTheFileUp) {
  listProgram("NODEDIFF A23", "    18244");
  reader->record().CurrentLine = "File nodediff.a23";
  reader->takeFileLine();
  EXPECT_FALSE(reader->record().ProgramFileMissing);
  EXPECT_EQ(reader->record().SizeColumn, "    18244");

  reader->record().CurrentLine = "File MISSING.ZIP";
  reader->takeFileLine();
  EXPECT_TRUE(reader->record().ProgramFileMissing);
  EXPECT_EQ(reader->record().SizeColumn, "    18244");
}

TEST_F(TicReaderTest, AreaLineGivesTheTagFromCharacter6) {
  struct Case {
    const char* line;
    const char* tag;
  };
  const Case cases[] = {
      {"Area fsx_info", "FSX_INFO"},
      {"AREA NODEDIFF   ", "NODEDIFF"},
      {"Area  two", " TWO"},
      {"Area", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    reader->record().CurrentLine = c.line;
    reader->takeAreaLine();
    EXPECT_EQ(reader->record().AreaTag, c.tag);
  }
}

TEST_F(TicReaderTest, ReadsKeywordLinesInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool entry;
    int processed;
    const char* areaTag;
  };
  const Case cases[] = {
      {"a current processor's TIC file",
       {"Created by a TIC processor 1.9", "File nodediff.a23", "Area nodediff",
        "Areadesc Weekly nodelist differences", "Desc Weekly nodelist difference file",
        "LDesc for zone 1", "Replaces nodediff.a16", "Destination 1:123/45", "Crc 5A0C93E1",
        "Path 1:1/0", "Seenby 1:1/0"},
       true,
       1,
       "NODEDIFF"},
      {"an old DOS processor's TIC file",
       {"Area NODEDIFF", "Origin 1:1/0", "From 1:123/4", "File NODEDIFF.A23",
        "Desc Weekly nodelist difference file", "CRC 5A0C93E1", "Created by TICK", "Path 1:1/0"},
       true,
       1,
       "NODEDIFF"},
      {"keywords in capitals",
       {"AREA nodediff", "FILE NODEDIFF.A23", "DESC Weekly", "CRC 5A0C93E1"},
       true,
       1,
       "NODEDIFF"},
      {"keywords in small letters",
       {"area nodediff", "file nodediff.a23", "desc weekly", "crc 5a0c93e1"},
       true,
       1,
       "NODEDIFF"},
      {"a bare checksum keyword", {"File NODEDIFF.A23", "Crc"}, true, 0, ""},
      {"lines after the checksum line are never read",
       {"File NODEDIFF.A23", "Crc 5A0C93E1", "Desc late", "File MISSING.ZIP", "Area LATE"},
       true,
       0,
       ""},
      {"two descriptions count twice",
       {"Area nodediff", "Desc first", "File NODEDIFF.A23", "Desc second", "Crc 0"},
       true,
       2,
       "NODEDIFF"},
      {"a missing file ends the reading",
       {"Area nodediff", "Desc before", "File MISSING.ZIP", "Desc after", "Crc 0"},
       false,
       1,
       "NODEDIFF"},
      {"a missing file after a found one ends the reading",
       {"File NODEDIFF.A23", "File MISSING.ZIP", "Desc after", "Crc 0"},
       false,
       0,
       ""},
      {"a missing file ends the reading before a later file line",
       {"File MISSING.ZIP", "File NODEDIFF.A23", "Crc 0"},
       false,
       0,
       ""},
      {"no file line gives no entry",
       {"Area nodediff", "Desc orphan", "Crc 0"},
       false,
       1,
       "NODEDIFF"},
      {"the last area line decides",
       {"Area first", "File NODEDIFF.A23", "Area nodediff", "Crc 0"},
       true,
       0,
       "NODEDIFF"},
      {"keywords are whole words",
       {"Areas other", "Filename MISSING.ZIP", "File NODEDIFF.A23", "Description x", "Desc1 y",
        "CRC32 0", "Crc 0"},
       true,
       0,
       ""},
  };
  listProgram("NODEDIFF A23", "    18244");
  int entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeTic("TK000001.TIC", c.lines);
    counters.TicFilesProcessed = 0;
    takeTicList({"TK000001 TIC       100 05-01-93  10:00a"});
    entries += c.entry ? 1 : 0;
    EXPECT_EQ(entryHeads().size(), static_cast<size_t>(entries));
    EXPECT_EQ(counters.TicFilesProcessed, c.processed);
    EXPECT_EQ(reader->record().AreaTag, c.areaTag);
  }
  EXPECT_EQ(entryHeads().front(), "NODEDIFF.A23    18244");
}

TEST_F(TicReaderTest, TicFileWithoutChecksumLineIsError62) {
  listProgram("NODEDIFF A23", "    18244");
  for (const auto& lines : std::vector<std::vector<std::string>>{
           {"Area nodediff", "File NODEDIFF.A23", "Desc no checksum"},
           {"Area nodediff", "Desc no file line either"},
           {}}) {
    writeTic("TK000001.TIC", lines);
    expectRunError(62, [&] { takeTicList({"TK000001 TIC"}); });
  }
}

TEST_F(TicReaderTest, TakesEveryTicFileTheListNames) {
  listProgram("NODEDIFF A23", "    18244");
  listProgram("GO       BAT", "       11");
  writeTic("TK000001.TIC", {"Area nodediff", "File NODEDIFF.A23", "Desc nodelist", "CRC 0"});
  writeTic("TK000002.TIC", {"Area nodediff", "File MISSING.ZIP", "CRC 0"});
  writeTic("TK000003.TIC", {"Area nodediff", "File go.bat", "Desc batch", "CRC 0"});
  takeTicList({" Volume in drive C is BBS", " Directory of C:\\IN", "",
               "TK000001 TIC       100 05-01-93  10:00a", "tk000002 tic       100 05-01-93  10:00a",
               "Tk000003 TIC       100 05-01-93  10:00a", "      3 file(s)        300 bytes"});
  EXPECT_EQ(counters.TicFilesAvailable, 3);
  EXPECT_EQ(counters.TicFilesProcessed, 2);
  EXPECT_EQ(entryHeads(),
            (std::vector<std::string>{"NODEDIFF.A23    18244", "GO.BAT             11"}));
}

TEST_F(TicReaderTest, ListWithoutTicFilesFindsNone) {
  takeTicList({" Volume in drive C is BBS", "File not found", "README   TXT"});
  EXPECT_EQ(counters.TicFilesAvailable, 0);
  EXPECT_TRUE(entryHeads().empty());
}

TEST_F(TicReaderTest, ClearsTheRecordOnEveryTurn) {
  listProgram("NODEDIFF A23", "    18244");
  writeTic("TK000001.TIC", {"Area nodediff", "File NODEDIFF.A23", "Desc nodelist", "CRC 0"});
  takeTicList({"TK000001 TIC", " 1 file(s)"});
  const TicRecord& r = reader->record();
  EXPECT_EQ(r.AreaTag, "");
  EXPECT_EQ(r.FileName, "");
  EXPECT_EQ(r.CurrentLine, "");
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(reader->lines().slot(k), "") << k;
  // Kept from the last TIC file.
  EXPECT_EQ(r.EntryName, "NODEDIFF.A23");
  EXPECT_EQ(r.LookupKey, "NODEDIFF A23");
  EXPECT_EQ(r.SizeColumn, "    18244");
  EXPECT_EQ(r.DescriptionText, "nodelist");
}

TEST_F(TicReaderTest, MissingTicFileIsError53AfterItIsCounted) {
  dir.mkdir("IN");
  expectRunError(53, [&] { takeTicList({"TK999999 TIC"}); });
  EXPECT_EQ(counters.TicFilesAvailable, 1);
}

TEST_F(TicReaderTest, OpensTheTicFileUnderItsUpperCasePath) {
  FailingTextFiles files(realFiles);
  files.failOpen("C:\\IN\\TK000007.TIC", 99);
  settings.InboundDirectory = "c:\\in\\";
  TicReader failing(files, settings, counters, programs, wrapper, *writer);
  dir.write("ticlist.txt", dosText({"tk000007 tic       100 05-01-93  10:00a"}));
  std::unique_ptr<TextFile> list = realFiles.open(kTicListPath, OpenMode::Input);
  expectRunError(99, [&] { failing.takeTicListLine(*list); });
}

}  // namespace
}  // namespace kalder
