#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {
namespace {

TEST(CommandLine, TakesTheRunOptionsInAnyOrder) {
  struct Case {
    std::vector<std::string> arguments;
    bool allTic, noWait;
    const char* directory;  // nullptr: none
  };
  const Case cases[] = {
      {{}, false, false, nullptr},
      {{"--all-tic"}, true, false, nullptr},
      {{"--no-wait", "--all-tic"}, true, true, nullptr},
      {{"-C", "/var/lib/ftn/kalder", "--no-wait"}, false, true, "/var/lib/ftn/kalder"},
      {{"--directory=/srv/bbs", "--all-tic"}, true, false, "/srv/bbs"},
      {{"-C", "a", "-C", "b"}, false, false, "a/b"},
      {{"--directory=--all-tic"}, false, false, "--all-tic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.allTic, c.allTic);
    EXPECT_EQ(line.noWait, c.noWait);
    EXPECT_EQ(line.directory.has_value(), c.directory != nullptr);
    if (c.directory != nullptr && line.directory) {
      // -C after -C joins them with the host's separator.
      std::string directory = *line.directory;
      for (char& ch : directory)
        if (ch == '\\') ch = '/';
      EXPECT_EQ(directory, c.directory);
    }
  }
}

// The forms getopt_long takes: an option's argument in its own word or joined to the option,
// several -C leading on from each other as make -C and git -C take them, "--" ending the
// options, long options cut short.
TEST(CommandLine, TakesTheUsualForms) {
  struct Case {
    std::vector<std::string> arguments;
    const char* directory;  // nullptr: none
    const char* handOff;    // nullptr: none
    bool check = false, allTic = false, noWait = false, exitStatus = false, skipEmpty = false;
  };
  const Case cases[] = {
      {{"-C", "dir"}, "dir", nullptr},
      {{"-Cdir"}, "dir", nullptr},
      {{"--directory", "dir"}, "dir", nullptr},
      {{"--directory=dir"}, "dir", nullptr},
      {{"--dir=dir"}, "dir", nullptr},
      {{"-C", "a", "-Cb", "--directory", "c", "--directory=d"}, "a/b/c/d", nullptr},
      {{"-C", "a/", "-C", "b"}, "a/b", nullptr},
      {{"-C", "a", "-C", "/srv/bbs", "-C", "b"}, "/srv/bbs/b", nullptr},
      {{"-C", "/", "-C", "srv"}, "/srv", nullptr},
      {{"-C", ".", "-C", ".."}, "./..", nullptr},
      // An empty directory cannot be entered, and nothing after it leads out of it.
      {{"-C", ""}, "", nullptr},
      {{"--directory="}, "", nullptr},
      {{"-C", "a", "-C", ""}, "", nullptr},
      {{"-C", "", "-C", "/srv/bbs"}, "", nullptr},
      {{"--hand-off", "/srv/a", "--hand-off=/srv/b"}, nullptr, "/srv/b"},
      {{"--exit-status"}, nullptr, nullptr, false, false, false, true},
      {{"--exit-status", "-C", "d", "--check", "--no-wait", "--all-tic"},
       "d",
       nullptr,
       true,
       true,
       true,
       true},
      {{"--all-tic", "--"}, nullptr, nullptr, false, true},
      {{"--"}, nullptr, nullptr},
      {{"--ex", "--no", "--che"}, nullptr, nullptr, true, false, true, true},
      {{"--skip-empty", "--check"}, nullptr, nullptr, true, false, false, false, true},
      {{"--sk", "--exit-status"}, nullptr, nullptr, false, false, false, true, true},
  };
  // The chained directories of the cases are POSIX paths.
  if (!isAbsoluteHostPath("/srv")) GTEST_SKIP() << "the cases' directories are POSIX paths";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.directory, c.directory ? std::optional<std::string>(c.directory) : std::nullopt);
    EXPECT_EQ(line.handOff, c.handOff ? std::optional<std::string>(c.handOff) : std::nullopt);
    EXPECT_EQ(line.check, c.check);
    EXPECT_EQ(line.allTic, c.allTic);
    EXPECT_EQ(line.noWait, c.noWait);
    EXPECT_EQ(line.exitStatus, c.exitStatus);
    EXPECT_EQ(line.skipEmpty, c.skipEmpty);
  }
}

TEST(CommandLine, HelpAndVersionStandAlone) {
  EXPECT_EQ(parseCommandLine({"--help"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parseCommandLine({"-h"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parseCommandLine({"--version"}).action, CommandLine::Action::Version);
  EXPECT_EQ(parseCommandLine({"--vers"}).action, CommandLine::Action::Version);
}

TEST(CommandLine, RefusesWhatItCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"kalder.cfg"}, "unknown argument 'kalder.cfg'"},
      {{"--all-tic", "-x"}, "unknown argument '-x'"},
      {{"--help", "--version"}, "--help takes no other argument"},
      {{"--all-tic", "--version"}, "--version takes no other argument"},
      {{"-C"}, "-C needs a directory"},
      {{"--directory"}, "--directory needs a directory"},
      {{"--all-tic", "--hand-off"}, "--hand-off needs a directory"},
      // The next word is an option: the directory was forgotten.
      {{"--hand-off", "-C", "ok"}, "--hand-off needs a directory, not the option '-C'"},
      {{"-C", "--all-tic"}, "-C needs a directory, not the option '--all-tic'"},
      // Operands are refused wherever they stand, also after "--".
      {{"--all-tic", "kalder.cfg", "--no-wait"}, "unknown argument 'kalder.cfg'"},
      {{"--", "--check"}, "unknown argument '--check'"},
      {{"--", "-C", "dir"}, "unknown argument '-C'"},
      {{"-"}, "unknown argument '-'"},
      {{"kalder.cfg", "--bogus"}, "unknown argument 'kalder.cfg'"},
      {{"--bogus", "kalder.cfg"}, "unknown argument '--bogus'"},
      // A letter is named alone, as it may stand among others in a word.
      {{"-xC", "dir"}, "unknown argument '-x'"},
      {{"--check=yes"}, "unknown argument '--check=yes'"},
      // --h is the beginning of both --help and --hand-off.
      {{"--h"}, "unknown argument '--h'"},
      {{"-h", "--all-tic"}, "-h takes no other argument"},
      {{"-hC", "dir"}, "-h takes no other argument"},
      {{"-hCdir"}, "-h takes no other argument"},
      {{"--check", "-h"}, "-h takes no other argument"},
      {{"--", "--help"}, "unknown argument '--help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    try {
      parseCommandLine(c.arguments);
      ADD_FAILURE() << "taken";
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The parser keeps no state between calls: a refusal in the middle of a word of letters does not
// leak into the next command line.
TEST(CommandLine, StartsAfreshEveryTime) {
  EXPECT_THROW(parseCommandLine({"-Cx", "-yz"}), UsageError);
  const CommandLine line = parseCommandLine({"-Cdir"});
  EXPECT_EQ(line.directory, std::optional<std::string>("dir"));
}

}  // namespace
}  // namespace kalder
