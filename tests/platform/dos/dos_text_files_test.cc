#include "platform/dos/dos_text_files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos_text.h"
#include "support/expect_run_error.h"
#include "support/faulty_file_system.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"

namespace kalder {
namespace {

using testing::expectRunError;
using testing::FaultyFileSystem;
using testing::ScratchDirectory;
using testing::TestDosPaths;

// The temp dir is both "C:\" and the current directory.
class DosTextFilesTest : public ::testing::Test {
 protected:
  DosTextFilesTest() : paths(dir.str(), dir.str()), files(paths) {}

  std::vector<std::string> readAll(const std::string& dosPath) {
    auto file = files.open(dosPath, OpenMode::Input);
    std::vector<std::string> lines;
    while (!file->atEnd()) lines.push_back(file->readLine());
    return lines;
  }
  // The same with readLineInto(), one string taking every line in turn.
  std::vector<std::string> readAllInto(const std::string& dosPath) {
    auto file = files.open(dosPath, OpenMode::Input);
    std::vector<std::string> lines;
    std::string line = "left from before";
    while (!file->atEnd()) {
      file->readLineInto(line);
      lines.push_back(line);
    }
    return lines;
  }

  ScratchDirectory dir;
  TestDosPaths paths;
  DosTextFiles files;
};

TEST_F(DosTextFilesTest, LinesEndAtCrLfLoneLfOrLoneCrAndCtrlZEndsTheFile) {
  const std::string longLine(40000, 'x');
  const std::string blockLine(16383, 'y');  // its CR ends the first block, its LF begins the next
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\x1a", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"one\r\r\ntwo\n\rthree", {"one", "", "two", "", "three"}},
      {"one\r\n\r\n", {"one", ""}},
      {"one\r\ntwo\x1athree\r\n", {"one", "two"}},
      {"one\r\x1a\r\nlater", {"one"}},
      {"tab\there\x01\x7f\xb0\xff  \r\n", {"tab\there\x01\x7f\xb0\xff  "}},
      {longLine + "\r\nend", {longLine, "end"}},
      {blockLine + "\r\nnext\r\n", {blockLine, "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    dir.write("in.txt", c.bytes);
    EXPECT_EQ(readAll("IN.TXT"), c.lines);
    EXPECT_EQ(readAllInto("IN.TXT"), c.lines);
  }
}

// Line ends at every position of a word of eight bytes, among control bytes that end no line
// (tab, 27 to 31, DEL) and bytes with the top bit set.
TEST_F(DosTextFilesTest, FindsEveryLineEndWhereverItFalls) {
  std::string bytes;
  std::vector<std::string> lines;
  for (const std::string& fillers :
       {std::string("plain text"), std::string("\t\x1b\x1f\x7f\x80\x9a\xff ab", 10)}) {
    for (size_t length = 0; length <= 24; ++length) {
      for (const char* end : {"\r\n", "\n", "\r"}) {
        std::string line;
        for (size_t i = 0; i < length; ++i) line += fillers[(length + i) % fillers.size()];
        bytes += line + end;
        lines.push_back(line);
      }
    }
  }
  dir.write("in.txt", bytes + "tail\x1a\r\nnever read");
  lines.push_back("tail");
  EXPECT_EQ(readAll("IN.TXT"), lines);
}

// Each stop, a line end or Ctrl-Z, at each of the sixteen places of the file's first two words of
// eight bytes, after control bytes that end no line (1, 25, 27), bytes with the top bit set, and
// with more stops after it in the same word. The reader tests eight bytes at once, so a word
// read in the wrong byte order (s390x is big-endian) would find a later stop first.
TEST_F(DosTextFilesTest, FindsTheFirstStopAtEachPlaceOfAWord) {
  const std::string fillers = {'\x01', '\x19', '\x1b', '\x80', '\xfe', 'a', 'b'};
  struct Case {
    const char* stop;
    bool endsFile;
  } cases[] = {{"\r\n", false}, {"\n", false}, {"\r", false}, {"\x1a", true}};
  for (const Case& c : cases) {
    for (size_t at = 0; at < 16; ++at) {
      std::string line;
      for (size_t i = 0; i < at; ++i) line += fillers[(at + i) % fillers.size()];
      SCOPED_TRACE(::testing::Message() << "stop " << int(c.stop[0]) << " at " << at);
      dir.write("in.txt", line + c.stop + "x\rnext\r\n");
      // A Ctrl-Z ends the file; one at its very start leaves no line.
      std::vector<std::string> want;
      if (!c.endsFile) want = {line, "x", "next"};
      if (c.endsFile && at > 0) want = {line};
      EXPECT_EQ(readAll("IN.TXT"), want);
    }
  }
}

TEST_F(DosTextFilesTest, ReadingPastTheEndIsError62) {
  for (const std::string bytes : {"", "\x1a", "last\r\n", "last\r\n\x1a more"}) {
    SCOPED_TRACE(bytes);
    dir.write("in.txt", bytes);
    auto file = files.open("in.txt", OpenMode::Input);
    if (!file->atEnd()) {
      EXPECT_EQ(file->readLine(), "last");
    }
    EXPECT_TRUE(file->atEnd());
    expectRunError(62, [&] { file->readLine(); });
    std::string line;
    expectRunError(62, [&] { file->readLineInto(line); });
  }
}

TEST_F(DosTextFilesTest, EachLineReachesTheFileWithCrLfBeforeWriteLineReturns) {
  auto file = files.open("out.txt", OpenMode::Output);
  file->writeLine("first");
  EXPECT_EQ(dir.read("out.txt"), "first\r\n");
  file->writeLine("");
  file->writeLine("\xdb\xdf\x1a\tend ");
  EXPECT_EQ(dir.read("out.txt"), "first\r\n\r\n\xdb\xdf\x1a\tend \r\n");
  file->close();
  file->close();
}

// An OutputInBlocks file hands its lines over in blocks of at most kOutputBlockSize bytes: when
// the next line would overfill the block, and at the close.
TEST_F(DosTextFilesTest, OutputInBlocksReachesTheFileInBlocksAndAtTheClose) {
  dir.write("entries.app", "old entries\r\n");
  const std::string line(99, 'e');  // 101 bytes with CR LF
  const size_t perBlock = kOutputBlockSize / 101;
  auto file = files.open("ENTRIES.APP", OpenMode::OutputInBlocks);
  EXPECT_EQ(dir.read("entries.app"), "");
  for (size_t i = 0; i < perBlock; ++i) file->writeLine(line);
  EXPECT_EQ(dir.read("entries.app"), "");
  file->writeLine(line);
  EXPECT_EQ(dir.read("entries.app").size(), perBlock * 101);
  // A line longer than a block goes on its own, after what was kept.
  file->writeLine(std::string(kOutputBlockSize + 5, 'x'));
  file->writeLine("last");
  file->close();
  const std::string text = dir.read("entries.app");
  EXPECT_EQ(text.size(), (perBlock + 1) * 101 + kOutputBlockSize + 7 + 6);
  EXPECT_EQ(text.substr(text.size() - 9), "x\r\nlast\r\n");
  file->close();
}

TEST_F(DosTextFilesTest, AClosedFileOrTheWrongDirectionIsError52) {
  dir.write("in.txt", "line\r\n");
  auto in = files.open("in.txt", OpenMode::Input);
  auto out = files.open("out.txt", OpenMode::Output);
  expectRunError(52, [&] { in->writeLine("x"); });
  expectRunError(52, [&] { out->readLine(); });
  in->close();
  expectRunError(52, [&] { in->readLine(); });
  EXPECT_EQ(dir.read("in.txt"), "line\r\n");
}

TEST_F(DosTextFilesTest, OutputStartsEmptyAndAppendKeepsOrCreates) {
  dir.write("log.txt", "old\r\n");
  files.open("LOG.TXT", OpenMode::Append)->writeLine("more");
  EXPECT_EQ(dir.read("log.txt"), "old\r\nmore\r\n");

  files.open("log.txt", OpenMode::Output)->writeLine("new");
  EXPECT_EQ(dir.read("log.txt"), "new\r\n");

  files.open("fresh.log", OpenMode::Append)->writeLine("one");
  EXPECT_EQ(dir.read("fresh.log"), "one\r\n");

  files.open("empty.txt", OpenMode::Output);
  EXPECT_EQ(dir.read("empty.txt"), "");
}

TEST_F(DosTextFilesTest, ReplacesAFileOfAnotherCaseInPlace) {
  dir.write("fms1.app", "old entries\r\n");
  files.open(".\\FMS1.APP", OpenMode::Output)->writeLine("new entry");
#ifdef _WIN32  // a host that folds case holds the one file under the spelling written last
  int named = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    named += equalIgnoringCase(entry.path().filename().string(), "fms1.app") ? 1 : 0;
  EXPECT_EQ(named, 1);
#else
  EXPECT_FALSE(dir.exists("FMS1.APP"));
#endif
  EXPECT_EQ(dir.read("fms1.app"), "new entry\r\n");

  files.open("NEW.APP", OpenMode::Output)->writeLine("x");
  EXPECT_TRUE(dir.exists("NEW.APP"));
}

TEST_F(DosTextFilesTest, ReadsTheExactNameFirstElseAnotherCase) {
  dir.write("In/tkcd.Tic", "mixed\r\n");
#ifndef _WIN32  // a case-sensitive host's spellings: two names that differ in case only
  dir.write("In/tkab.tic", "lower\r\n");
  dir.write("In/TKAB.TIC", "upper\r\n");
#endif
  EXPECT_EQ(readAll("IN\\TKCD.TIC"), std::vector<std::string>{"mixed"});
#ifndef _WIN32  // a case-sensitive host's spellings
  EXPECT_EQ(readAll("In\\tkab.tic"), std::vector<std::string>{"lower"});
  EXPECT_EQ(readAll("In\\TKAB.TIC"), std::vector<std::string>{"upper"});
  EXPECT_EQ(readAll("in\\Tkab    .tic"), std::vector<std::string>{"upper"});
#endif
}

TEST_F(DosTextFilesTest, FailedOpensGiveTheirDosErrorNumbers) {
  dir.write("file.txt", "x\r\n");
  dir.mkdir("SUB");
  std::string longPath;  // longer than any host path, through directories that do not exist
  for (int i = 0; i < 25; ++i) longPath += std::string(200, 'D') + "\\";
  longPath += "FILE.TXT";
  struct Case {
    std::string path;
    OpenMode mode;
    int number;
  } cases[] = {
      {"MISSING.TXT", OpenMode::Input, 53},
      {"SUB\\MISSING.TXT", OpenMode::Input, 53},
      {"NODIR\\FILE.TXT", OpenMode::Input, 76},
      {"NODIR\\FILE.TXT", OpenMode::Output, 76},
      {"C:\\NODIR\\FILE.TXT", OpenMode::Append, 76},
      {"FILE.TXT\\X.TXT", OpenMode::Input, 76},
      {"FILE.TXT\\X.TXT", OpenMode::Output, 76},
      {"SUB", OpenMode::Input, 75},
      {"sub", OpenMode::Output, 75},
      {".\\SUB\\", OpenMode::Append, 75},
      {"", OpenMode::Input, 64},
#ifndef _WIN32  // wine takes a name too long for the host for a name that is not there (53, 76)
      {std::string(300, 'N'), OpenMode::Output, 64},
      // A name too long for the host, even where no file of that name could exist.
      {std::string(300, 'N'), OpenMode::Input, 64},
      {"SUB\\" + std::string(300, 'N'), OpenMode::Input, 64},
      {"NODIR\\" + longPath, OpenMode::Append, 64},
#endif
      // A byte 0 names nothing, wherever the file is opened.
      {std::string("FILE.TXT\0", 9), OpenMode::Input, 64},
      {std::string("FILE.TXT\0X", 10), OpenMode::Output, 64},
      {std::string("SUB\0\\NEW.TXT", 12), OpenMode::Append, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    expectRunError(c.number, [&] { files.open(c.path, c.mode); });
  }
  EXPECT_EQ(dir.read("file.txt"), "x\r\n");
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosTextFilesTest, AFileAlreadyOpenIsError55UntilClosed) {
  dir.write("FMS1.APP", "kept\r\n");
  std::filesystem::create_symlink(dir.path() / "FMS1.APP", dir.path() / "link.app");
  auto first = files.open(".\\FMS1.APP", OpenMode::Input);
  expectRunError(55, [&] { files.open("fms1.app", OpenMode::Input); });
  expectRunError(55, [&] { files.open("C:\\FMS1.APP", OpenMode::Output); });
  expectRunError(55, [&] { files.open("LINK.APP", OpenMode::Append); });
  EXPECT_EQ(dir.read("FMS1.APP"), "kept\r\n");

  first->close();
  auto second = files.open("FMS1.APP", OpenMode::Input);
  second.reset();
  EXPECT_EQ(readAll("FMS1.APP"), std::vector<std::string>{"kept"});
}
#endif

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosTextFilesTest, AFullDiskSurfacesAtTheWriteAsError61) {
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.app");
  auto file = files.open("FULL.APP", OpenMode::Append);
  expectRunError(61, [&] { file->writeLine("entry"); });
  TestDosPaths hostRoot("/", dir.str());
  DosTextFiles hostFiles(hostRoot);
  auto device = hostFiles.open("C:\\dev\\full", OpenMode::Append);
  expectRunError(61, [&] { device->writeLine("x"); });
}
#endif

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// Output makes its file new: whatever stands under the name is removed (a link, never what it
// leads to), so no file linked there is ever written through or emptied.
TEST_F(DosTextFilesTest, OutputNeverWritesThroughALink) {
  dir.write("OUT/fms2.app", "an older member\r\n");
  std::filesystem::create_hard_link(dir.path() / "OUT/fms2.app", dir.path() / "FMS1.APP");
  std::filesystem::create_symlink("OUT/fms2.app", dir.path() / "soft.app");
  std::filesystem::create_symlink("/dev/full", dir.path() / "full.app");
  struct Case {
    const char* dosName;
    const char* hostName;  // the name already there, which the new file keeps
  } cases[] = {{"FMS1.APP", "FMS1.APP"}, {"SOFT.APP", "soft.app"}, {"FULL.APP", "full.app"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dosName);
    for (OpenMode mode : {OpenMode::Output, OpenMode::OutputInBlocks}) {
      auto file = files.open(c.dosName, mode);
      file->writeLine("new entry");
      file->close();
      EXPECT_TRUE(std::filesystem::is_regular_file(
          std::filesystem::symlink_status(dir.path() / c.hostName)));
    }
  }
  EXPECT_EQ(dir.read("FMS1.APP"), "new entry\r\n");
  EXPECT_EQ(dir.read("soft.app"), "new entry\r\n");
  EXPECT_EQ(dir.read("full.app"), "new entry\r\n");
  EXPECT_EQ(dir.read("OUT/fms2.app"), "an older member\r\n");
}
#endif

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosTextFilesTest, IsRegularFileFollowsLinksAndIgnoresCase) {
  dir.write("Data.Txt", "");
  dir.mkdir("SUB");
  std::filesystem::create_symlink(dir.path() / "Data.Txt", dir.path() / "link.txt");
  std::filesystem::create_symlink(dir.path() / "gone.txt", dir.path() / "dangling.txt");
  std::filesystem::create_directory_symlink(dir.path() / "SUB", dir.path() / "linkdir");
  struct Case {
    std::string path;
    bool regular;
  } cases[] = {
      {"DATA.TXT", true},
      {"c:\\data.txt", true},
      {"LINK.TXT", true},
      {"DANGLING.TXT", false},
      {"SUB", false},
      {"MISSING.TXT", false},
      {"", false},
      {"LINKDIR", false},
      {std::string("DATA.TXT\0", 9), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(files.isRegularFile(c.path), c.regular);
  }
}
#endif

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// The open does not wait for a writer (it would hang on a FIFO nobody writes), but the reads do:
// the lines come when the writer sends them, and the end when it closes.
TEST_F(DosTextFilesTest, AFifoIsReadAsItsWriterWritesIt) {
  const std::string fifo = dir.host("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading and writing, a FIFO opens at once and has a writer from the start.
  int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto file = files.open("PIPE.TXT", OpenMode::Input);
  std::jthread later([writer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const char text[] = "first\r\nsecond\r\n";
    EXPECT_EQ(::write(writer, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    ::close(writer);
  });
  std::vector<std::string> lines;
  while (!file->atEnd()) lines.push_back(file->readLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}
#endif

// The host file system under the text files, with faults.
class DosTextFilesFaultTest : public ::testing::Test {
 protected:
  DosTextFilesFaultTest() : faults(host), paths(dir.str(), dir.str(), &faults), files(paths) {}

  ScratchDirectory dir;
  HostFileSystem host;
  FaultyFileSystem faults;
  TestDosPaths paths;
  DosTextFiles files;
};

TEST_F(DosTextFilesFaultTest, WritesCutShortStillWriteTheWholeLine) {
  faults.writeLimit = 3;
  auto file = files.open("out.txt", OpenMode::Output);
  file->writeLine("a longer line");
  EXPECT_EQ(dir.read("out.txt"), "a longer line\r\n");
  // A write that takes nothing at all is a device error, not a loop without end.
  faults.writeLimit = 0;
  expectRunError(57, [&] { file->writeLine("x"); });
}

// A failing hand-over of an OutputInBlocks file is the error of the write or the close that met
// it; the file closes all the same.
TEST_F(DosTextFilesFaultTest, AFailingBlockIsTheErrorOfTheWriteOrCloseThatMetIt) {
  struct Case {
    ErrorKind kind;
    int error;
    int number;
  } cases[] = {{ErrorKind::DeviceError, EIO, 57}, {ErrorKind::NoRoom, ENOSPC, 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    faults.fail(FaultyFileSystem::Call::Write, c.kind, "out.app");
    auto atClose = files.open("out.app", OpenMode::OutputInBlocks);
    atClose->writeLine("entry");
    expectRunError(c.number, [&] { atClose->close(); });
    atClose->close();

    auto atWrite = files.open("out.app", OpenMode::OutputInBlocks);
    const std::string line(1000, 'e');
    int written = 0;
    expectRunError(c.number, [&] {
      for (;; ++written) atWrite->writeLine(line);
    });
    EXPECT_EQ(static_cast<size_t>(written), kOutputBlockSize / 1002);
    atWrite->close();  // the failed block is gone: nothing is left to fail
    faults.fail(FaultyFileSystem::Call::None, ErrorKind::None, "");
    files.open("out.app", OpenMode::Input)->close();
  }
}

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
TEST_F(DosTextFilesFaultTest, AFailingCloseIsReportedAndTheFileIsClosedAllTheSame) {
  struct Case {
    ErrorKind kind;
    int error;
    int number;
  } cases[] = {{ErrorKind::DeviceError, EIO, 57},
               {ErrorKind::NoRoom, ENOSPC, 61},
               {ErrorKind::NoRoom, EDQUOT, 61}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    faults.fail(FaultyFileSystem::Call::Close, c.kind, "out.txt");
    auto file = files.open("out.txt", OpenMode::Output);
    file->writeLine("x");
    expectRunError(c.number, [&] { file->close(); });
    file->close();  // already closed: nothing more to report
    faults.fail(FaultyFileSystem::Call::None, ErrorKind::None, "");
    // No longer counted as open: it opens again.
    files.open("out.txt", OpenMode::Input)->close();
  }
}
#endif

}  // namespace
}  // namespace kalder
