// The dry run against the run: each set-up is made twice, the dry run reports on one copy, a real
// run (with --exit-status) works on the other, and what the report says must be what the run
// did: the verdict and exit status against the delivery, the entries against those the run
// wrote, the rotation's renames against the series the run left.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/dos_text.h"
#include "run/host_run.h"
#include "support/fixed_clock.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"

namespace kalder {
namespace {

namespace fs = std::filesystem;
using testing::dosText;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // name -> contents

// The paths are relative to the directory of the settings file, so the same text serves both
// copies and neither run reaches into the other's tree.
const Lines kSettings = {"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL44"};

// Makes the set-up that yields exactly one entry: the tag UTILS is in both the area file and the
// TIC file, and ARCMAN.ZIP is there with 912 bytes. Cases start from this and spoil one thing. A
// plain run takes the entry with the Crc 0 given here; the hand-off cases write a TIC file with
// the true values instead.
void writeTree(const fs::path& root, const Lines& settings) {
  testing::ScratchDirectory::writeAt(root / "kalder.cfg", dosText(settings));
  testing::ScratchDirectory::writeAt(
      root / "TICK.CFG", dosText({"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"}));
  testing::ScratchDirectory::writeAt(
      root / "IN/TK000001.TIC",
      dosText({"Area UTILS", "File ARCMAN.ZIP", "Desc Archive manager", "Crc 0"}));
  testing::ScratchDirectory::writeAt(root / "IN/ARCMAN.ZIP", std::string(912, 'z'));
  fs::create_directories(root / "OUT");
}

// Each member's contents carry its original number, so after the rotation the comparison shows
// which file went where and not just which names exist.
void writeMembers(const fs::path& root, const std::vector<int>& numbers) {
  for (int n : numbers)
    testing::ScratchDirectory::writeAt(root / ("OUT/fms" + std::to_string(n) + ".app"),
                                       "member " + std::to_string(n));
}

// The regular files of a directory, by name, the host's directory lock file left out; none when
// it is missing.
Files filesIn(const fs::path& directory) {
  Files files;
  // With an error code the iterator does not throw for a missing directory but equals the end, so
  // the loop is skipped and the result is empty. The case that removes OUT relies on this.
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(directory, missing))
    if (entry.is_regular_file() && !isDirectoryLockFile(entry.path().filename().string()))
      files[entry.path().filename().string()] = testing::ScratchDirectory::readAt(entry.path());
  return files;
}

// Every file and directory under root with its contents, for "nothing has changed".
Files treeOf(const fs::path& root) {
  Files tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Names are relative to root, and directories are recorded too, so a new empty directory
    // counts as a change just as a new file does.
    const std::string name = fs::relative(entry.path(), root).string();
    // A sparse file of a gigabyte is known by its size.
    if (entry.is_regular_file() && entry.file_size() > 65536)
      tree[name] = "<" + std::to_string(entry.file_size()) + " bytes>";
    else
      tree[name] = entry.is_regular_file() ? testing::ScratchDirectory::readAt(entry.path())
                   : entry.is_directory()  ? "<dir>"
                                           : "<other>";
  }
  return tree;
}

Lines linesOf(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Drops the CR of DOS line ends, so that text from the report and from the work file compare
    // equal whichever line end they use.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The numbers of "fms1.app to fms3.app, fms5.app" (or "none").
std::vector<int> membersOf(const std::string& ranges) {
  // Turns the report's ranges back into numbers: "fms1.app to fms3.app, fms5.app" splits at the
  // comma into a range, giving 1, 2, 3, and a single name, giving 5. "none" gives an empty list,
  // so no rename is then expected.
  std::vector<int> numbers;
  if (ranges == "none") return numbers;
  // Skips the three letters "fms"; stoi then stops at the dot, so "fms51.app" gives 51.
  auto number = [](const std::string& name) { return std::stoi(name.substr(3)); };
  std::istringstream in(ranges);
  for (std::string part; std::getline(in, part, ',');) {
    if (part.front() == ' ') part.erase(0, 1);
    // Looks for " to " with its blanks, four characters, which is why the second name starts at to
    // + 4. Without it the part is a single name and first and last are the same.
    const size_t to = part.find(" to ");
    const int first = number(part.substr(0, to));
    const int last = to == std::string::npos ? first : number(part.substr(to + 4));
    for (int n = first; n <= last; ++n) numbers.push_back(n);
  }
  return numbers;
}

// The name of files that is name in another case, or name.
std::string spellingIn(const Files& files, const std::string& name) {
  // The report writes members in lower case while the directory may hold FMS1.APP, and the map's
  // keys are exact. A name that is not there comes back as given, and the caller's lookup with
  // at() then throws, which fails the test.
  for (const auto& [held, contents] : files)
    if (equalIgnoringCase(held, name)) return held;
  return name;
}

// One set-up and what the dry run must say of it. Nothing is written down for the real run: its
// status, entries and series are compared with what the report claims. The members with defaults
// come last so that most cases can leave them out.
struct Case {
  const char* name;
  // Called once for each copy with that copy's root, after the default tree is in place, so it has
  // to make the same change both times.
  std::function<void(const fs::path&)> plant;  // made on both copies of the tree
  int status;                                  // of the dry run
  std::string verdict;                         // the start of the report's last line
  Lines present = {};     // lines the report must hold; "{root}" is the dry run's directory
  Lines absentText = {};  // texts no line may hold
  bool skipEmpty = false;
  bool handOff = false;  // --hand-off HAND, a directory beside IN
};

class DryRunAgreesTest : public ::testing::Test {
 protected:
  // A new file in the outputs directory, for what a program writes on its standard output.
  std::unique_ptr<File> newOutput(const std::string& name) {
    // Removes the file of an earlier case first, since CreateNew asks for a name not yet in use. A
    // failure throws because gtest's fatal assertions cannot be used in a function that returns a
    // value.
    std::unique_ptr<Directory> directory;
    std::unique_ptr<File> file;
    fs::remove(outputs.path() / name);
    if (host.openDirectory(outputs.str(), directory) ||
        directory->open(name, FileAccess::CreateNew, file))
      throw std::runtime_error("cannot make " + name);
    return file;
  }

  // Runs the dry run on root and returns its report. The report goes to the outputs directory,
  // outside both trees, so that it cannot itself count as a change to the tree.
  std::string reportOf(const fs::path& root, const Case& c, int& status) {
    std::unique_ptr<File> report = newOutput("report");
    CheckOptions options;
    options.skipEmpty = c.skipEmpty;
    if (c.handOff) {
      // These options must match those in run(); otherwise the dry run and the real run would be
      // asked different questions and the comparison would mean nothing.
      options.ticNames = TicNames::AnyTic;
      options.handOff = {"HAND", (root / "HAND").string()};
    }
    std::ostringstream errors;
    status = checkKalder(host, root.string(), root.string(), clock, options, *report, errors);
    // Closed before it is read back below, so that the text returned is the whole report.
    report->close();
    // Even a verdict of failure belongs in the report: the error stream has to stay empty in all
    // cases, including those with status 3.
    EXPECT_EQ(errors.str(), "");
    return outputs.read("report");
  }

  // Does the real work on root. The screen output and the error text are not compared; what counts
  // is the returned status and the files left behind.
  int run(const fs::path& root, const Case& c) {
    std::unique_ptr<File> screen = newOutput("screen");
    HostRunOptions options;
    // Asks for a status that reflects the outcome, which the tests then hold against the dry run's
    // status.
    options.exitStatus = true;
    options.skipEmpty = c.skipEmpty;
    options.hostRoot = root.string();
    if (c.handOff) {
      options.ticNames = TicNames::AnyTic;
      options.handOff = {"HAND", (root / "HAND").string()};
    }
    std::ostringstream errors;
    const int status = runOnHost(host, root.string(), clock, options, *screen, errors);
    screen->close();
    return status;
  }

  // Both copies of the tree, made afresh and changed as the case says.
  void plantBoth(const Case& c) {
    // The two scratch directories serve all cases of a test, so each is emptied first; a member or
    // work file left by the previous case would falsify the series. The plant comes after
    // writeTree because many cases remove or replace parts of the default tree.
    for (const testing::ScratchDirectory* copy : {&dryCopy, &runCopy}) {
      fs::remove_all(copy->path());
      fs::create_directories(copy->path());
      writeTree(copy->path(), kSettings);
      c.plant(copy->path());
    }
  }

  // text with "{root}" as the dry run's copy, and "{root}/NAME" (NAME up to a blank or a ')') as
  // the host path of NAME in it, with the host's separator.
  std::string withRoot(std::string text) const {
    // Example: in "({root}/TICK.CFG) was" the name runs from behind the slash to the ")", so
    // TICK.CFG is turned into its host path and the bracket stays. With no blank or bracket after
    // it, the name reaches to the end of the text. A bare "{root}" becomes the directory itself.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) {
      size_t end = at + 6;
      std::string path = dryCopy.str();
      if (end < text.size() && text[end] == '/') {
        const size_t nameEnd = std::min(text.find_first_of(" )", end), text.size());
        path = dryCopy.host(text.substr(end + 1, nameEnd - end - 1));
        end = nameEnd;
      }
      text.replace(at, end - at, path);
    }
    // The system's own words for the failures the cases meet, as this host gives them.
    const std::pair<const char*, ErrorKind> reasons[] = {
        {"No such file or directory", ErrorKind::NotFound},
        {"Is a directory", ErrorKind::IsDirectory},
        {"Not a directory", ErrorKind::NotDirectory},
        {"Permission denied", ErrorKind::AccessDenied}};
    // Only the exact wording is exchanged, and once per reason. The report's own "is not a
    // directory" begins with a small n, so it does not match "Not a directory" and stays as the
    // case has it.
    for (const auto& [posix, kind] : reasons)
      if (const size_t at = text.find(posix); at != std::string::npos)
        text.replace(at, std::string_view(posix).size(), FileError::of(kind).text());
    return text;
  }

  // The dry run on its copy, held against the case: its status, its verdict (the whole last
  // line, or its start), the lines it must hold and the texts it must not; and its copy left as
  // it was. Returns the report's lines.
  Lines reportAsTheCaseHasIt(const Case& c, bool wholeVerdict, int& dryStatus,
                             std::string& report) {
    // Taken after the planting and before the dry run, so that the comparison at the end shows
    // only what the dry run itself did.
    const Files before = treeOf(dryCopy.path());
    report = reportOf(dryCopy.path(), c, dryStatus);
    const Lines lines = linesOf(report);
    EXPECT_EQ(dryStatus, c.status) << report;
    // The verdict is read with lines.back(), which needs at least one line. Hence the early
    // return, with a failure recorded so that an empty report cannot pass.
    if (lines.empty()) {
      ADD_FAILURE() << "no report";
      return lines;
    }
    const std::string verdict = "Verdict: " + withRoot(c.verdict);
    // A start is enough where the verdict ends in words that depend on the host, as after "cannot
    // lock kalder.lck: ". The search from position 0 accepts the text at the start of the line
    // only.
    if (wholeVerdict)
      EXPECT_EQ(lines.back(), verdict) << report;
    else
      EXPECT_EQ(lines.back().rfind(verdict, 0), 0u) << report;
    // A required line has to equal a whole line of the report, with its leading blanks, whereas a
    // forbidden text below may not occur even as part of a line.
    for (const std::string& line : c.present)
      EXPECT_NE(std::find(lines.begin(), lines.end(), withRoot(line)), lines.end())
          << "missing: " << withRoot(line) << "\n"
          << report;
    for (const std::string& text : c.absentText)
      EXPECT_EQ(report.find(text), std::string::npos) << "present: " << text << "\n" << report;
    EXPECT_EQ(treeOf(dryCopy.path()), before) << "the dry run changed the tree";
    return lines;
  }

  HostFileSystem host;
  // The dry run gets one tree and the real run the other: the real run changes its tree, so a
  // shared one could not also show that the dry run left everything alone.
  testing::ScratchDirectory dryCopy;
  testing::ScratchDirectory runCopy;
  testing::ScratchDirectory outputs;
  // Shared by both runs, so an entry that depends on the time cannot differ between the report and
  // the work file.
  testing::FixedClock clock;
};

TEST_F(DryRunAgreesTest, TheReportSaysWhatTheRunDoes) {
  auto settings = [](const Lines& lines) {
    // Holds the lines by value: the returned function is called later, from plantBoth, when the
    // list passed in is gone.
    return [lines](const fs::path& root) {
      testing::ScratchDirectory::writeAt(root / "kalder.cfg", dosText(lines));
    };
  };
  auto members = [](std::vector<int> numbers) {
    return [numbers](const fs::path& root) { writeMembers(root, numbers); };
  };
  // 299 areas, then the tag of the TIC file in area 300, then what follows.
  auto areas = [](const Lines& after) {
    return [after](const fs::path& root) {
      Lines lines;
      // Three lines for each of 299 areas. The codes repeat, since k % 100 gives A1 to A99 and
      // then A0, so "300 with a code" counts areas and not different codes. UTILS follows as area
      // 300, and the after lines can add a 301st.
      for (int k = 1; k < 300; ++k) {
        lines.push_back("AREA C:\\FILES\\A" + std::to_string(k) + " AREA" + std::to_string(k));
        lines.push_back("Files of group " + std::to_string(k));
        lines.push_back("Code A" + std::to_string(k % 100));
      }
      for (const char* line : {"AREA C:\\FILES\\UTIL UTILS", "Utility programs", "Code UTL"})
        lines.push_back(line);
      lines.insert(lines.end(), after.begin(), after.end());
      testing::ScratchDirectory::writeAt(root / "TICK.CFG", dosText(lines));
    };
  };
  const std::string delivers = "a run now delivers 1 entry to .\\OUT as fms1.app";
  const std::string delivered =
      "  the series has room: .\\FMS1.APP is delivered as the new fms1.app";
  // Status 0 goes with a run that delivers, or that has nothing to do under --skip-empty; status 3
  // goes with one that fails. The series cases follow one rule: a member moves up by one only if
  // the next number is free by then. So 1, 2, 3, 5, 8, 9 become 2, 3, 4, 6, 9, 10, and fms1.app is
  // free for the new file.
  const Case cases[] = {
      {"one TIC file with its file",
       [](const fs::path&) {},
       0,
       delivers,
       {"  no warnings", "  present: none", delivered, "  1 TIC file(s) read",
        "  TK000001.TIC  area UTILS  file ARCMAN.ZIP: an entry"},
       {"skipped", "warning:", "stays", "comment line(s)x"}},
      {"the output directory holds only fms1.app",
       members({1}),
       0,
       delivers,
       {"  present: fms1.app", "  the rotation renames, each to the next number: fms1.app",
        delivered},
       {"stays", "gaps:", "not renamed"}},
      {"two members",
       members({1, 2}),
       0,
       delivers,
       {"  present: fms1.app, fms2.app",
        "  the rotation renames, each to the next number: fms1.app, fms2.app"}},
      {"a series with gaps",
       members({1, 2, 3, 5, 8, 9}),
       0,
       delivers,
       {"  present: fms1.app to fms3.app, fms5.app, fms8.app, fms9.app",
        "  gaps: fms4.app, fms6.app, fms7.app"}},
      {"a member spelled in upper case",
       [](const fs::path& root) {
         // The member has to be found although its name is in capitals, and the rename gives it
         // the lower-case name fms2.app.
         testing::ScratchDirectory::writeAt(root / "OUT/FMS1.APP", "upper");
       },
       0,
       delivers,
       {"  present: fms1.app", "  the rotation renames, each to the next number: fms1.app"}},
      {"a full series",
       [](const fs::path& root) {
         std::vector<int> all;
         // With 51 members the last cannot move, so 50 finds its next number taken, and so on down
         // to 1. Nothing is renamed, fms1.app stays and the new file has no place.
         for (int n = 1; n <= 51; ++n) all.push_back(n);
         writeMembers(root, all);
       },
       3,
       "a run now writes 1 entry but does not deliver them to .\\OUT",
       {"  present: fms1.app to fms51.app", "  the rotation renames, each to the next number: none",
        "  not renamed, the next number is taken: fms1.app to fms50.app",
        "  the series is full (fms1.app to fms51.app): fms1.app stays and nothing is delivered"}},
      {"a directory in the place of fms2.app",
       [](const fs::path& root) {
         writeMembers(root, {1});
         // A directory takes the number 2 just as a file would, so fms1.app cannot move. filesIn
         // lists regular files only, so the directory does not show in the series comparison.
         fs::create_directories(root / "OUT/fms2.app");
       },
       3,
       "a run now writes 1 entry but does not deliver them to .\\OUT",
       {"  not renamed, the next number is taken: fms1.app",
        "  fms1.app stays: nothing is delivered"},
       {"is delivered as the new fms1.app"}},
      {"a missing area file",
       [](const fs::path& root) {
         writeMembers(root, {1, 2});
         // The rotation comes before the area file is needed: the series still moves to fms2.app
         // and fms3.app, but the run ends before the delivery and leaves no fms1.app.
         fs::remove(root / "TICK.CFG");
       },
       3,
       "a run now ends with the report of error 53: the area file .\\TICK.CFG ({root}/TICK.CFG) "
       "was not found",
       {"  the rotation renames, each to the next number: fms1.app, fms2.app",
        "  nothing is delivered: the run ends before the delivery (see the verdict)",
        "  warning: line 3: the area file \".\\TICK.CFG\" does not exist: {root}/TICK.CFG "
        "(missing)"},
       {"is delivered as the new fms1.app", "no warnings"}},
      {"a missing output directory",
       [](const fs::path& root) { fs::remove_all(root / "OUT"); },
       3,
       "a run now writes 1 entry but does not deliver them to .\\OUT",
       {"  the output directory cannot be read: No such file or directory",
        "  nothing is delivered: .\\FMS1.APP is not copied (see the end of the run)",
        "  warning: line 4: the output directory \".\\OUT\" does not exist: {root}/OUT "
        "(missing)"},
       {"is delivered as the new fms1.app", "present:", "no warnings"}},
      {"a missing inbound",
       [](const fs::path& root) { fs::remove_all(root / "IN"); },
       3,
       "a run now ends with the failure report: the inbound's listing names no TIC file",
       {"  warning: line 2: the inbound directory \".\\IN\\\" does not exist: {root}/IN "
        "(missing)"},
       {"no warnings"}},
#ifndef _WIN32  // a FIFO: a POSIX file system scenario
      {"a FIFO as the inbound",
       [](const fs::path& root) {
         // The directory has to go first, since mkfifo fails on a name that exists. A FIFO opened
         // for reading normally waits for a writer, so it has to be recognised by its type; treeOf
         // likewise notes it as "<other>" without reading it.
         fs::remove_all(root / "IN");
         // A failed assertion leaves only this function and not the test, so the case would go on
         // without a FIFO, with the failure recorded.
         ASSERT_EQ(mkfifo((root / "IN").c_str(), 0600), 0);
       },
       3,
       "a run now ends with the failure report: the inbound's listing names no TIC file",
       {"  warning: line 2: the inbound directory \".\\IN\\\" is not a directory: {root}/IN "
        "(not a directory)"},
       {"()"}},
#endif
      {"an inbound without its separator, on a drive",
       settings({"My BBS", "C:\\IN", ".\\TICK.CFG", ".\\OUT", "DL44"}),
       3,
       "a run now ends with the failure report: the inbound's listing names no TIC file",
       {"  warning: line 2: the inbound directory \"C:\\IN\" does not end with \"\\\": file names "
        "are put right behind it, as in \"C:\\INTK000001.TIC\""}},
      {"a TIC file whose file has not arrived",
       [](const fs::path& root) { fs::remove(root / "IN/ARCMAN.ZIP"); },
       3,
       "a run now ends with the failure report: none of the 1 TIC file(s) yields an entry",
       {"  TK000001.TIC  area UTILS  file ARCMAN.ZIP: no entry: its file has not arrived"}},
      {"a program file too large for a listing",
       [](const fs::path& root) { fs::resize_file(root / "IN/ARCMAN.ZIP", 1000000000); },
       3,
       "a run now ends with the failure report: none of the 1 TIC file(s) yields an entry",
       {"  TK000001.TIC  area UTILS  file ARCMAN.ZIP: no entry: its file is too large for a DOS "
        "listing (1000000000 bytes; 999999999 at most)"},
       {"has not arrived"}},
      {"a TIC file named as no listing can show",
       [](const fs::path& root) {
         // The name before the dot has nine letters, one more than a DOS name allows. The report
         // must name the file as skipped while TK000001.TIC beside it still gives its entry.
         testing::ScratchDirectory::writeAt(root / "IN/longname1.tic", "Area UTILS\r\n");
       },
       0,
       delivers,
       {"  longname1.tic  skipped: a name no DOS listing holds",
        "  TK000001.TIC  area UTILS  file ARCMAN.ZIP: an entry"},
       {"TK000001.TIC  skipped"}},
      {"an area tag the area file lacks",
       [](const fs::path& root) {
         // An unknown tag does not cost the entry: the run still delivers, with "..." in the place
         // of the code.
         testing::ScratchDirectory::writeAt(
             root / "IN/TK000001.TIC",
             dosText({"Area NOPE", "File ARCMAN.ZIP", "Desc Archive manager"}));
       },
       0,
       delivers,
       {"  TK000001.TIC  area NOPE  file ARCMAN.ZIP: an entry; the area tag \"NOPE\" is not in "
        "the area file: code ..."}},
      {"300 areas, the tag in the last",
       areas({}),
       0,
       delivers,
       {"  300 area(s), 300 with a code"},
       {"more than 300 areas"}},
      {"a 301st AREA line without a tag",
       areas({"AREA"}),
       0,
       delivers,
       {"  301 area(s), 300 with a code",
        "  warning: area 301: an AREA line without a blank, no tag"},
       {"more than 300"}},
      {"a 301st area",
       areas({"AREA C:\\FILES\\LAST LAST", "Last area", "Code LST"}),
       0,
       delivers,
       {"  301 area(s), 301 with a code"},
       {"error 9", "more than 300"}},
      {"a width out of range",
       settings({"My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "DL47"}),
       3,
       "a run now ends with the Dlerror report: line 5 \"DL47\" is not DL40 to DL46",
       {"  not rotated: the run ends before it (see the verdict)"}},
      {"END before the width",
       settings({"; my settings", "My BBS", ".\\IN\\", ".\\TICK.CFG", "END", "DL44"}),
       3,
       "a run now ends with the Dlerror report: line 5 begins with END before any DL "
       "option",
       {"  1 comment line(s) (starting with \";\")"}},
      {"a line that is no option, and no width after it",
       settings({"; one", "; two", "My BBS", ".\\IN\\", ".\\TICK.CFG", ".\\OUT", "XYZ"}),
       3,
       "a run now ends with the Dlerror report: line 7 \"XYZ\" is neither REVERSE "
       "nor a DL option, and no DL option follows it",
       {"  2 comment line(s) (starting with \";\")"}},
      {"an empty kept line before the area file",
       settings({"My BBS", ".\\IN\\", "", ".\\TICK.CFG", ".\\OUT", "DL44"}),
       3,
       "a run now ends with the report of error 64: the area file's path is empty",
       {"  warning: line 3: is empty and is taken as kept line 3 (the area file)"}},
      {"a directory as the run lock",
       [](const fs::path& root) { fs::create_directories(root / "kalder.lck"); },
       3,
       "a run now ends before it starts: cannot lock kalder.lck: ",
       {"  not read: the run ends before it starts (see the verdict)"}},
      {"an idle inbound, with --skip-empty",
       [](const fs::path& root) {
         writeMembers(root, {1});
         // ARCMAN.ZIP stays in the inbound, but without a TIC file it yields nothing. The planted
         // fms1.app shows that the rotation is left out as well, since it must keep its name.
         fs::remove(root / "IN/TK000001.TIC");
       },
       0,
       "with --skip-empty a run now changes nothing: the inbound's listing names no TIC file",
       {"  with --skip-empty a run now changes nothing",
        "  not rotated: with --skip-empty a run that writes no entry changes nothing"},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plantBoth(c);
    // Taken from the run's copy before the real run; the report's renames are applied to it
    // further down to work out the series that should be left.
    const Files seriesBefore = filesIn(runCopy.path() / "OUT");

    int dryStatus = -1;
    std::string report;
    const Lines lines = reportAsTheCaseHasIt(c, false, dryStatus, report);
    const int runStatus = run(runCopy.path(), c);

    // The verdict against the run: the run delivers exactly when the dry run says so.
    EXPECT_EQ(dryStatus == 0, runStatus == 0) << "the run's status: " << runStatus << "\n"
                                              << report;

    // The entries against those the run wrote.
    const fs::path workFile = runCopy.path() / "FMS1.APP";
    // The work file is new if it exists at all, because plantBoth empties the tree. With
    // --skip-empty its contents are not looked at and the report must show no entries.
    const std::string written = fs::exists(workFile) && !c.skipEmpty
                                    ? testing::ScratchDirectory::readAt(workFile)
                                    : std::string();
    Lines shown;
    // The report shows each line of an entry behind four blanks and a bar, five characters, which
    // are cut off here. The comparison then covers the text, the order and the number of lines;
    // when the run ends early both sides are empty.
    for (const std::string& line : lines)
      if (line.rfind("    |", 0) == 0) shown.push_back(line.substr(5));
    EXPECT_EQ(shown, linesOf(written)) << report;

    // The series against the one the run left.
    Files expected = seriesBefore;
    const std::string renamesLine = "  the rotation renames, each to the next number: ";
    for (const std::string& line : lines) {
      if (line.rfind(renamesLine, 0) != 0) continue;
      std::vector<int> renamed = membersOf(line.substr(renamesLine.size()));
      // Sorting through reverse iterators puts the highest number first. With 1 and 2 present, 2
      // goes to 3 before 1 goes to 2; the other way round, the contents of fms2.app would be
      // overwritten.
      std::sort(renamed.rbegin(), renamed.rend());
      for (int n : renamed) {
        const std::string from = spellingIn(expected, "fms" + std::to_string(n) + ".app");
        // at() throws when the report names a member that was not there, so an invented rename
        // cannot pass unnoticed.
        expected["fms" + std::to_string(n + 1) + ".app"] = expected.at(from);
        expected.erase(from);
      }
    }
    // True only when the report says the file is delivered. A line that also says "nothing is
    // delivered" does not count, even if it mentions the new fms1.app.
    const bool copied = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("as the new fms1.app") != std::string::npos &&
             line.find("nothing is delivered") == std::string::npos;
    });
    if (copied) expected["fms1.app"] = written;
    // Compares names and contents of the whole directory: a member lost, renamed to the wrong
    // number or left behind shows up, as does a delivered file that differs from the work file.
    EXPECT_EQ(filesIn(runCopy.path() / "OUT"), expected) << report;
  }
}

// With a hand-off directory and with --skip-empty: a pair that waits, a journal that a run cut
// short left, and an inbound setting that cannot be right. The report says what the run does,
// and the hand-off directory and the inbound end as it says.
TEST_F(DryRunAgreesTest, TheReportSaysWhatAHandOffRunDoes) {
  // The TIC file with its file's true Size and Crc, and an empty HAND.
  auto handOff = [](std::function<void(const fs::path&)> more) {
    // Puts the matching TIC file and the empty HAND in place first and the case's own change last,
    // so that a case can break just one of them. Size 912 is the length writeTree gives
    // ARCMAN.ZIP.
    return [more](const fs::path& root) {
      testing::ScratchDirectory::writeAt(
          root / "IN/TK000001.TIC", dosText({"Area UTILS", "File ARCMAN.ZIP",
                                             "Desc Archive manager", "Size 912", "Crc E983377F"}));
      fs::create_directories(root / "HAND");
      more(root);
    };
  };
  const std::string none =
      "a run now ends with the failure report: none of the 1 TIC file(s) "
      "yields an entry";
  // The last two values of a case are skipEmpty and handOff. The missing inbound case leaves out
  // the second and is planted without the helper, so it runs with no hand-off directory.
  const Case cases[] = {
      {"a pair with its true Size and Crc",
       handOff([](const fs::path&) {}),
       0,
       "a run now delivers 1 entry to .\\OUT as fms1.app",
       {"    TK000001.TIC and ARCMAN.ZIP are moved there"},
       {"waits", "no entry"},
       false,
       true},
      {"a name the hand-off directory still holds",
       handOff([](const fs::path& root) {
         // The name is in lower case on purpose: it must block ARCMAN.ZIP all the same. The pair
         // then waits in the inbound, and as it was the only one, the run has no entry and fails.
         testing::ScratchDirectory::writeAt(root / "HAND/arcman.zip", "not yet tossed");
       }),
       3,
       none,
       {"  TK000001.TIC  area UTILS  file ARCMAN.ZIP: no entry: the hand-off directory still "
        "holds arcman.zip",
        "  the hand-off to HAND: nothing is moved"},
       {"are moved there"},
       false,
       true},
      {"a file that is not its TIC file's",
       handOff([](const fs::path& root) {
         // 900 bytes against the 912 of the TIC file: the size alone shows that the file does not
         // belong to it, so neither of the two is moved.
         testing::ScratchDirectory::writeAt(root / "IN/ARCMAN.ZIP", std::string(900, 'z'));
       }),
       3,
       none,
       {"  TK000001.TIC  area UTILS  file ARCMAN.ZIP: no entry: ARCMAN.ZIP is not its file (its "
        "size is 900 bytes, the TIC file says 912)"},
       {"are moved there"},
       false,
       true},
      {"a journal of a run cut short, with --skip-empty",
       handOff([](const fs::path& root) {
         // Builds the state between the two moves: the file is already in HAND, its TIC file still
         // in IN, and the journal names the target, the source and the pair split by a tab.
         // Completing it empties the inbound of TIC files, so the run then finds nothing to do and
         // ends with status 0.
         fs::rename(root / "IN/ARCMAN.ZIP", root / "HAND/ARCMAN.ZIP");
         testing::ScratchDirectory::writeAt(
             root / "kalder.hof", (root / "HAND").string() + "\n" + (root / "IN").string() +
                                      "\nTK000001.TIC\tARCMAN.ZIP\n");
       }),
       0,
       "with --skip-empty a run now changes nothing: the inbound's listing names no TIC file",
       {"  kalder.hof, left by a run cut short, is completed first:",
        "    TK000001.TIC handed on: a run cut short had moved its file"},
       {},
       true,
       true},
      {"a missing inbound, with --skip-empty",
       [](const fs::path& root) { fs::remove_all(root / "IN"); },
       3,
       "with --skip-empty a run now changes nothing but its log, and ends with status 3 with "
       "--exit-status: kalder: the inbound directory \".\\IN\\\" does not exist: {root}/IN "
       "(missing); nothing done",
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plantBoth(c);
    int dryStatus = -1;
    std::string report;
    // Here the whole last line must match, not just its start, so each verdict in this table is
    // written out in full.
    const Lines lines = reportAsTheCaseHasIt(c, true, dryStatus, report);
    const int runStatus = run(runCopy.path(), c);
    EXPECT_EQ(dryStatus == 0, runStatus == 0) << "the run's status: " << runStatus << "\n"
                                              << report;
    // Where the TIC file ended: in HAND when the report moves it or hands it on, else in IN.
    const bool goes = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("TK000001.TIC and ARCMAN.ZIP are moved there") != std::string::npos ||
             line.find("TK000001.TIC handed on") != std::string::npos;
    });
    if (c.handOff) {
      // The two checks are opposites, so the TIC file must be in exactly one of the two
      // directories, and in the one the report implies.
      EXPECT_EQ(fs::exists(runCopy.path() / "HAND/TK000001.TIC"), goes) << report;
      EXPECT_EQ(fs::exists(runCopy.path() / "IN/TK000001.TIC"), !goes) << report;
      // No journal may be left when the run ends, whether the pair was moved, had to wait, or an
      // old journal was completed.
      EXPECT_FALSE(fs::exists(runCopy.path() / "kalder.hof"));
    }
  }
}

}  // namespace
}  // namespace kalder
