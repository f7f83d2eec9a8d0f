/*
 * Runs a TicReader over small written directory lists and checks which lines name a TIC file, what
 * is kept of that file's keyword lines, and when the record is handed on. The fixture writes the
 * list and the TIC files, fills the listing of program files in memory and builds a reader for
 * each run. What was read last is then in record, and what became an entry is in the sink. The
 * listing must be filled before a run, because the file line is looked up in it during the
 * reading. Later tests add a check that sees the record before the sink does.
 */
#include "input/tic_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos_listing.h"
#include "support/expect_run_error.h"
#include "support/platform_fixture.h"
#include "support/test_text_files.h"

namespace kalder {
namespace {

using testing::dosText;
using testing::expectRunError;

// Keeps a copy of every record the reader hands on as an entry.
class RecordingSink final : public TicEntrySink {
 public:
  void takeEntry(const TicRecord& record) override { entries.push_back(record); }
  std::vector<TicRecord> entries;
};

// Holds what a reader is built from and what it leaves behind. A test sets inbound and names
// before it calls takeTicList, because the reader gets them when it is built.
class TicReaderTest : public testing::PlatformFixture {
 protected:
  // Puts name (listing shape) into the next line of the program-file listing.
  void listProgram(const std::string& name, const std::string& size) {
    // The count goes up before the slot is filled, so it stays the number of the last slot in use.
    ++programs.ListingLineCount;
    programs.slot(programs.ListingLineCount) = {name, size};
  }

  void writeTic(const std::string& name, const std::vector<std::string>& lines) {
    dir.write("IN/" + name, dosText(lines));
  }

  // Writes the TIC list and takes it line by line to its end, as the TIC loop does; the number
  // of lines that named a TIC file.
  int takeTicList(const std::vector<std::string>& lines, TextFiles* files = nullptr) {
    dir.write("ticlist.txt", dosText(lines));
    TicReader reader(files != nullptr ? *files : realFiles, inbound, programs, sink, names);
    // The list is opened through realFiles even when the reader was given other files, so a
    // failure that a test plants there can hit the TIC file alone.
    std::unique_ptr<TextFile> list = realFiles.open(".\\ticlist.txt", OpenMode::Input);
    int named = 0;
    while (!list->atEnd()) named += reader.takeTicListLine(*list, record) ? 1 : 0;
    return named;
  }

  // Reads one TIC file of these lines as the only file of the list.
  void readOne(const std::vector<std::string>& lines) {
    // Each call writes over the same TIC file, so a table of cases can run within one test. The
    // program listing stays as it is, and so does record, which the reader must fill afresh.
    writeTic("TK000001.TIC", lines);
    // Without this, entries of an earlier case would be counted with those of this one.
    sink.entries.clear();
    takeTicList({"TK000001 TIC       100 05-01-93  10:00a"});
  }

  std::string inbound = "C:\\IN\\";
  TicNames names = TicNames::TkOnly;
  ProgramFileTable programs;
  RecordingSink sink;
  TicRecord record;
};

TEST_F(TicReaderTest, BuildsEntryNameAndLookupKeyFromTheFileLine) {
  struct Case {
    const char* line;
    const char* fileName;
    // Padded with blanks to 12 characters, so that a size column can follow directly; FOO.ZI gets
    // 6 of them.
    const char* entryName;
    // The shape of a listing line: the name padded to 8, a blank, the extension padded to 3.
    // FOO.ZI gives FOO, six blanks, ZI and one blank, 12 characters in all.
    const char* lookupKey;
  };
  // A name without a dot, or with its dot in front, goes into the key unsplit, as README and
  // .PROFILE show. A dot at the end is dropped from both padded forms. An extension longer than 3
  // is cut in both, FOO.ABCD to FOO.ABC, while FileName keeps the whole name.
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
    // No program file is listed in this test, so no name is found; the three forms of the name
    // must be filled in all the same.
    readOne({c.line, "Crc 0"});
    EXPECT_EQ(record.FileName, c.fileName);
    EXPECT_EQ(record.EntryName, c.entryName);
    EXPECT_EQ(record.LookupKey, c.lookupKey);
  }
}

// A name no listing can hold is never looked up, and is missing.
TEST_F(TicReaderTest, FileNameLongerThan12WithoutDotInPlaceIsMissingWithoutALookup) {
  programs.ListingLineCount = 301;
  // The names are longer than 12 characters, and a dot, where there is one, is not in place 9.
  // ABCDEFGHI.ZIP is the closest miss: 13 characters with the dot in place 10.
  for (const char* line : {"File LONGFILENAM.ZIP", "File ABCDEFGHI.ZIP", "File ABCDEFGHIJKLM",
                           "File mystic_a49_linux64.zip"}) {
    SCOPED_TRACE(line);
    readOne({"Area nodediff", line, "Desc after the file line", "Crc 0"});
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_TRUE(record.ProgramFileMissing);
    // The Desc line stands after the file line, so a count of 0 shows that the reading ended at
    // the name.
    EXPECT_EQ(record.descriptionLines, 0);
  }
}

TEST_F(TicReaderTest, HandsOnTheListedFileWithItsSizeColumn) {
  listProgram("NODEDIFF A23", "    18244");
  // The name is in small letters here and in capitals in the listing, so it is found only because
  // the reader raises it to capitals first.
  readOne({"File nodediff.a23", "Crc 0"});
  ASSERT_EQ(sink.entries.size(), 1u);
  // The size is handed on as the text of its column, leading blanks included, and not as a number.
  EXPECT_EQ(sink.entries[0].SizeColumn, "    18244");
  EXPECT_EQ(sink.entries[0].EntryName, "NODEDIFF.A23");

  readOne({"File MISSING.ZIP", "Crc 0"});
  EXPECT_TRUE(sink.entries.empty());
  EXPECT_TRUE(record.ProgramFileMissing);
}

// Each TIC file read says which file of the inbound it names and why it yields no entry: the
// facts a hand-off sorts it by, and the dry run's words for them.
TEST_F(TicReaderTest, TellsTheNamedFileAndWhyThereIsNoEntry) {
  listProgram("ARCMAN   ZIP", "      912");
  dir.write("IN/arcman.zip", std::string(912, 'a'));
  dir.write("IN/mystic_a49_linux64.zip", "long");
  dir.write("IN/BIG.ZIP", "");
  // Sets the length without writing the bytes one by one. BIG.ZIP gets 1000000000 bytes, the first
  // size of ten digits, and EDGE.ZIP one byte less, the last size that nine digits hold.
  std::filesystem::resize_file(dir.path() / "IN/BIG.ZIP", kListableSize);
  dir.write("IN/EDGE.ZIP", "");
  std::filesystem::resize_file(dir.path() / "IN/EDGE.ZIP", kListableSize - 1);
  // This lies one directory above IN, where the name ..\KALDER.CFG of the last case would lead if
  // it were joined to the inbound path.
  dir.write("kalder.cfg", "not the inbound's\r\n");
  // A directory that bears the name must not count as the named file.
  dir.mkdir("IN/SUBDIR.ZIP");
  struct Case {
    const char* fileLine;  // none when empty
    NoEntry noEntry;
    const char* namedFilePath;
    // Whether the named file was found on disk. It stays false for ARCMAN.ZIP, although that file
    // was written above, because its record became an entry.
    bool there;
    // True without a file line, and for an unlistable or too large file that is there. An absent
    // file gives false, since it may still come, and so does EDGE.ZIP, which is there but not in
    // the listing.
    bool never;
    const char* reason;
  };
  // ARCMAN.ZIPX has its extension cut to three characters before the lookup, so it finds the
  // listed ARCMAN.ZIP, and its path carries the short extension too.
  const Case cases[] = {
      {"File ARCMAN.ZIP", NoEntry::None, "C:\\IN\\ARCMAN.ZIP", false, false, ""},
      {"File ARCMAN.ZIPX", NoEntry::None, "C:\\IN\\ARCMAN.ZIP", false, false, ""},
      {"", NoEntry::NoFileLine, "", false, true, "no file line"},
      {"File mystic_a49_linux64.zip", NoEntry::UnlistableName, "C:\\IN\\MYSTIC_A49_LINUX64.ZIP",
       true, true, "a name no DOS listing holds"},
      {"File not_here_at_all.zip", NoEntry::UnlistableName, "C:\\IN\\NOT_HERE_AT_ALL.ZIP", false,
       false, "a name no DOS listing holds"},
      {"File BIG.ZIP", NoEntry::TooLarge, "C:\\IN\\BIG.ZIP", true, true,
       "its file is too large for a DOS listing (1000000000 bytes; 999999999 at most)"},
      {"File EDGE.ZIP", NoEntry::NotArrived, "C:\\IN\\EDGE.ZIP", true, false,
       "its file has not arrived"},
      {"File GONE.ZIP", NoEntry::NotArrived, "C:\\IN\\GONE.ZIP", false, false,
       "its file has not arrived"},
      {"File SUBDIR.ZIP", NoEntry::NotArrived, "C:\\IN\\SUBDIR.ZIP", false, false,
       "its file has not arrived"},
      {"File ..\\KALDER.CFG", NoEntry::UnlistableName, "", false, false,
       "a name no DOS listing holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileLine);
    std::vector<std::string> lines = {"Area UTILS"};
    if (*c.fileLine != '\0') lines.push_back(c.fileLine);
    lines.push_back("Crc 0");
    readOne(lines);

    EXPECT_EQ(record.TicPath, "C:\\IN\\TK000001.TIC");
    EXPECT_EQ(record.noEntry, c.noEntry);
    EXPECT_EQ(sink.entries.size(), c.noEntry == NoEntry::None ? 1u : 0u);
    EXPECT_EQ(record.NamedFilePath, c.namedFilePath);
    EXPECT_EQ(record.namedFileThere, c.there);
    EXPECT_EQ(yieldsNoEntryEver(record), c.never);
    if (c.noEntry != NoEntry::None) {
      EXPECT_EQ(noEntryReason(record), c.reason);
    }
  }
}

TEST_F(TicReaderTest, TakesTheAreaTagAndTheDescriptionFromCharacter6) {
  struct Case {
    const char* area;
    const char* tag;
    const char* desc;
    const char* description;
  };
  // The text starts at character 6 whatever stands there, so a second blank after Area becomes
  // part of the tag. Tags lose their trailing blanks and turn to capitals, while a description
  // keeps its blanks and its case. A line of the keyword alone gives an empty text.
  const Case cases[] = {
      {"Area fsx_info", "FSX_INFO", "Desc Fast viewer", "Fast viewer"},
      {"AREA NODEDIFF   ", "NODEDIFF", "Desc   two blanks  ", "  two blanks  "},
      {"Area  two", " TWO", "DESC abc", "abc"},
      {"Area", "", "Desc ", ""},
      {"Area x", "X", "Desc", ""},
  };
  listProgram("NODEDIFF A23", "    18244");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.area);
    readOne({c.area, "File NODEDIFF.A23", c.desc, "Crc 0"});
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].AreaTag, c.tag);
    EXPECT_EQ(sink.entries[0].DescriptionText, c.description);
    // A bare Desc line counts as well, which keeps an empty description apart from none at all.
    EXPECT_EQ(sink.entries[0].descriptionLines, 1);
  }
}

TEST_F(TicReaderTest, ReadsKeywordLinesInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // The entry is decided at the end of the reading and not at the file line: a found file
    // followed by a missing one yields none.
    bool entry;
    // The Desc lines read before the reading ended, whether or not an entry came of it. In the
    // first case Areadesc and LDesc are other keywords, so the count is 1.
    int processed;
    const char* areaTag;
  };
  // A checksum line ends the reading, and a missing file ends it sooner. Lines placed after either
  // must leave no trace: behind the checksum, Desc late leaves the count at 0 and Area LATE leaves
  // the tag empty.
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    readOne(c.lines);
    EXPECT_EQ(sink.entries.size(), c.entry ? 1u : 0u);
    EXPECT_EQ(record.descriptionLines, c.processed);
    EXPECT_EQ(record.AreaTag, c.areaTag);
  }
}

// The end of the file closes the reading as a checksum line would, so a listed file still yields
// its entry.
TEST_F(TicReaderTest, TicFileEndingWithoutChecksumLineEndsItsReadingThere) {
  listProgram("NODEDIFF A23", "    18244");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool entry;
  };
  const Case cases[] = {
      {"file present", {"Area nodediff", "File NODEDIFF.A23", "Desc no checksum"}, true},
      {"file missing", {"Area nodediff", "File MISSING.ZIP", "Desc no checksum"}, false},
      {"no file line", {"Area nodediff", "Desc no file line either"}, false},
      {"an empty TIC file", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    readOne(c.lines);
    EXPECT_EQ(sink.entries.size(), c.entry ? 1u : 0u);
  }
  // Read once more to see that a description taken before the end of the file reaches the sink.
  readOne({"File NODEDIFF.A23", "Desc no checksum"});
  ASSERT_EQ(sink.entries.size(), 1u);
  EXPECT_EQ(sink.entries[0].DescriptionText, "no checksum");
}

TEST_F(TicReaderTest, JoinsSeveralDescriptionLinesIntoOne) {
  struct Case {
    const char* name;
    std::vector<std::string> descs;
    const char* description;
  };
  // Joining drops trailing blanks, skips empty lines and puts one blank between the parts. In the
  // second case "Weekly nodelist", one blank and "  difference file" give three blanks in the
  // middle, and the empty line adds none. A single line is left alone, trailing blanks included.
  const Case cases[] = {
      {"one line stands as written", {"Desc   Fast viewer  "}, "  Fast viewer  "},
      {"three lines, an empty one and trailing blanks",
       {"Desc Weekly nodelist   ", "Desc ", "Desc   difference file  "},
       "Weekly nodelist   difference file"},
      {"all empty", {"Desc  ", "Desc"}, ""},
      {"the first empty", {"Desc", "Desc second"}, "second"},
  };
  listProgram("NODEDIFF A23", "    18244");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"File NODEDIFF.A23"};
    // The Desc lines must stand before the checksum line, as nothing after it would be read.
    lines.insert(lines.end(), c.descs.begin(), c.descs.end());
    lines.push_back("Crc 0");
    readOne(lines);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].DescriptionText, c.description);
    // Empty lines count although they add nothing to the text, so the case of three lines gives 3.
    EXPECT_EQ(sink.entries[0].descriptionLines, static_cast<int>(c.descs.size()));
  }
}

TEST_F(TicReaderTest, TakesEveryTicFileTheListNames) {
  listProgram("NODEDIFF A23", "    18244");
  listProgram("GO       BAT", "       11");
  writeTic("TK000001.TIC", {"Area nodediff", "File NODEDIFF.A23", "Desc nodelist", "CRC 0"});
  writeTic("TK000002.TIC", {"Area nodediff", "File MISSING.ZIP", "CRC 0"});
  writeTic("TK000003.TIC", {"Area nodediff", "File go.bat", "Desc batch", "CRC 0"});
  // The TIC lines differ in case and all three must be taken; the volume, directory, blank and
  // total lines around them must be passed over.
  const int named = takeTicList(
      {" Volume in drive C is BBS", " Directory of C:\\IN", "",
       "TK000001 TIC       100 05-01-93  10:00a", "tk000002 tic       100 05-01-93  10:00a",
       "Tk000003 TIC       100 05-01-93  10:00a", "      3 file(s)        300 bytes"});
  // This counts lines that named a TIC file, not entries: TK000002 is read too, but its program
  // file is missing, so two entries come from three lines.
  EXPECT_EQ(named, 3);
  ASSERT_EQ(sink.entries.size(), 2u);
  // The two fields are joined to show that they line up as columns of 12 and 9 characters: GO.BAT
  // has 6 blanks after it and 7 more before the 11.
  EXPECT_EQ(sink.entries[0].EntryName + sink.entries[0].SizeColumn, "NODEDIFF.A23    18244");
  EXPECT_EQ(sink.entries[1].EntryName + sink.entries[1].SizeColumn, "GO.BAT             11");
}

TEST_F(TicReaderTest, ListWithoutTicFilesFindsNone) {
  // No TIC file is on disk here, so a line taken by mistake would fail at the open instead of
  // passing unnoticed.
  EXPECT_EQ(takeTicList({" Volume in drive C is BBS", "File not found", "README   TXT"}), 0);
  EXPECT_TRUE(sink.entries.empty());
}

// A TIC file without an area or a description line gets none from the TIC file before it.
TEST_F(TicReaderTest, NothingOfOneTicFileCarriesIntoTheNext) {
  listProgram("NODEDIFF A23", "    18244");
  writeTic("TK000001.TIC", {"Area nodediff", "File NODEDIFF.A23", "Desc nodelist", "CRC 0"});
  writeTic("TK000002.TIC", {"File NODEDIFF.A23", "CRC 0"});
  // One reader and one record serve both lines, which is how values could be carried over. The
  // name and TIC are enough to take a line; size and date may be absent.
  takeTicList({"TK000001 TIC", "TK000002 TIC"});
  ASSERT_EQ(sink.entries.size(), 2u);
  EXPECT_EQ(sink.entries[1].AreaTag, "");
  EXPECT_EQ(sink.entries[1].descriptionLines, 0);
}

TEST_F(TicReaderTest, MissingTicFileIsError53) {
  // The directory must exist so that the TIC file itself is all that is missing.
  dir.mkdir("IN");
  expectRunError(53, [&] { takeTicList({"TK999999 TIC"}); });
}

TEST_F(TicReaderTest, OpensTheTicFileUnderItsUpperCasePath) {
  testing::TestTextFiles files(realFiles);
  // The failure is planted on the path in capitals, while the inbound path and the list line below
  // are in small letters. No TIC file is written, so 99 rather than 53 shows that the planted path
  // was the one opened.
  files.failOpen("C:\\IN\\TK000007.TIC", 99);
  inbound = "c:\\in\\";
  expectRunError(99, [&] { takeTicList({"tk000007 tic       100 05-01-93  10:00a"}, &files); });
}

// With --all-tic every *.TIC line of the list names a TIC file: htick's base-36 names, short
// names, lower case; TK names as before.
TEST_F(TicReaderTest, AnyTicNameWhenAllAreTaken) {
  listProgram("NODEDIFF A23", "    18244");
  // Each TIC file carries its own name as the description, so the entries later tell which files
  // were read and in what order.
  for (const char* name : {"V90R31K2.TIC", "AB.TIC", "TK000001.TIC", "x1.tic"})
    writeTic(name, {"Area nodediff", "File NODEDIFF.A23", "Desc " + std::string(name), "Crc 0"});
  const std::vector<std::string> list = {" Volume in drive C has no label",
                                         " Directory of C:\\IN",
                                         "",
                                         "V90R31K2 TIC       100 05-01-93  10:00a",
                                         "AB       TIC       100 05-01-93  10:00a",
                                         "TK000001 TIC       100 05-01-93  10:00a",
                                         "x1       tic       100 05-01-93  10:00a",
                                         "NODEDIFF A23     18244 05-01-93  10:00a",
                                         "        5 file(s)      18644 bytes"};
  // The same list gives 1 here, for TK000001 alone, and 4 once the other names are allowed.
  EXPECT_EQ(takeTicList(list), 1);
  names = TicNames::AnyTic;
  // The first run left an entry that would otherwise stand at the head of the descriptions.
  sink.entries.clear();
  EXPECT_EQ(takeTicList(list), 4);
  std::vector<std::string> descriptions;
  for (const TicRecord& entry : sink.entries) descriptions.push_back(entry.DescriptionText);
  EXPECT_EQ(descriptions,
            (std::vector<std::string>{"V90R31K2.TIC", "AB.TIC", "TK000001.TIC", "x1.tic"}));
}

TEST(NamesTicFile, TellsTicLinesByTheirName) {
  struct Case {
    const char* line;
    bool tk, any;
  };
  // Neither mode includes the other. TkOnly goes by the first two letters and so takes TKFILE ZIP,
  // while AnyTic goes by the extension and refuses it. AnyTic also needs a name: blanks followed
  // by TIC are no file.
  const Case cases[] = {
      {"TK000001 TIC       100 05-01-93  10:00a", true, true},
      {"tk000001 tic       100 05-01-93  10:00a", true, true},
      {"V90R31K2 TIC       100 05-01-93  10:00a", false, true},
      {"AB       TIC       100 05-01-93  10:00a", false, true},
      {"TKFILE   ZIP       100 05-01-93  10:00a", true, false},
      {" Directory of C:\\IN", false, false},
      {"         TIC", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(namesTicFile(c.line, TicNames::TkOnly), c.tk);
    EXPECT_EQ(namesTicFile(c.line, TicNames::AnyTic), c.any);
  }
}

// A check that keeps what the reader gave it and may hold every TIC file back.
class RecordingCheck final : public TicFileCheck {
 public:
  // The copy is taken before the record is changed, so checked shows what the reader passed in.
  // The change goes through the reference, which is how the reader learns that the file is held;
  // noEntryReason then gives holdReason as its text.
  void checkTicFile(TicRecord& record) override {
    checked.push_back(record);
    if (holds) {
      record.noEntry = NoEntry::HandOffHolds;
      record.holdReason = "held";
    }
  }
  std::vector<TicRecord> checked;
  bool holds = false;
};

// With a check (a run with a hand-off directory), the first Size and the first Crc line anywhere
// in the TIC file are read, also after the checksum line that ends the reading and after a file
// line whose file is missing; a value that is no number counts as no line.
TEST_F(TicReaderTest, ACheckGetsTheFirstSizeAndCrcLinesAnywhere) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<uint64_t> size;
    std::optional<uint32_t> crc;
  };
  // Crc is read as hexadecimal and Size as decimal, each from the first word after the keyword:
  // "12 bytes" is 12, but 1e3 is no number. Zero is a value like others. The first line decides
  // even when its value is unusable: 123456789 exceeds 32 bits, and the Crc 1 after it is not
  // taken instead.
  const Case cases[] = {
      {{"File ARCMAN.ZIP", "Desc x", "Size 18244", "Crc 5A0C93E1"}, 18244, 0x5A0C93E1u},
      {{"File ARCMAN.ZIP", "CRC 5a0c93e1", "Created by", "SIZE 7", "Size 8"}, 7, 0x5A0C93E1u},
      {{"File ARCMAN.ZIP", "crc 0", "Crc 1234"}, std::nullopt, 0u},
      {{"File ARCMAN.ZIP", "Crc   ABC  trailing", "Size  12 bytes"}, 12, 0xABCu},
      {{"File ARCMAN.ZIP", "Crc 123456789", "Crc 1", "Size -1", "Size 2"},
       std::nullopt,
       std::nullopt},
      {{"File ARCMAN.ZIP", "Crc XYZ", "Size 1e3"}, std::nullopt, std::nullopt},
      {{"File NOTHERE.ZIP", "Desc missing", "Crc 00000001", "Size 3"}, 3, 1u},
      {{"Area UTILS", "Desc no file line"}, std::nullopt, std::nullopt},
  };
  listProgram("ARCMAN   ZIP", "912");
  for (const Case& c : cases) {
    // The second line names the case, as the first is nearly the same throughout; a new case
    // therefore needs at least two lines.
    SCOPED_TRACE(c.lines[1]);
    // A new check for each case keeps the expected count below at 1.
    RecordingCheck check;
    writeTic("TK000001.TIC", c.lines);
    dir.write("ticlist.txt", dosText({"TK000001 TIC       100 05-01-93  10:00a"}));
    TicReader reader(realFiles, inbound, programs, sink, names, &check);
    std::unique_ptr<TextFile> list = realFiles.open(".\\ticlist.txt", OpenMode::Input);
    reader.takeTicListLine(*list, record);
    // The next case writes this list again, so it is closed first.
    list->close();
    // The check is called once per TIC file, also when the program file is missing or there is no
    // file line.
    ASSERT_EQ(check.checked.size(), 1u);
    EXPECT_EQ(check.checked[0].sizeLine, c.size);
    EXPECT_EQ(check.checked[0].crcLine, c.crc);
  }
}

// The check has its say before the entry is written: a TIC file it holds back yields none. Without
// a check, no Size or Crc line is read.
TEST_F(TicReaderTest, ATicFileTheCheckHoldsBackYieldsNoEntry) {
  listProgram("ARCMAN   ZIP", "912");
  RecordingCheck check;
  // ARCMAN.ZIP is listed, so the hold is all that can keep the entry back.
  check.holds = true;
  writeTic("TK000001.TIC", {"File ARCMAN.ZIP", "Desc x", "Crc 1", "Size 2"});
  dir.write("ticlist.txt", dosText({"TK000001 TIC       100 05-01-93  10:00a"}));
  TicReader reader(realFiles, inbound, programs, sink, names, &check);
  std::unique_ptr<TextFile> list = realFiles.open(".\\ticlist.txt", OpenMode::Input);
  reader.takeTicListLine(*list, record);
  list->close();
  EXPECT_TRUE(sink.entries.empty());
  EXPECT_EQ(record.noEntry, NoEntry::HandOffHolds);
  EXPECT_EQ(noEntryReason(record), "held");

  // The same TIC lines go through a reader without a check, which yields the entry and leaves both
  // values unset.
  readOne({"File ARCMAN.ZIP", "Desc x", "Crc 1", "Size 2"});
  ASSERT_EQ(sink.entries.size(), 1u);
  EXPECT_FALSE(sink.entries[0].sizeLine.has_value());
  EXPECT_FALSE(sink.entries[0].crcLine.has_value());
}

}  // namespace
}  // namespace kalder
