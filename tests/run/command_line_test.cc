/*
 * Checks how an argument list becomes a CommandLine, or a UsageError when it cannot be taken. Two
 * tests are tables whose rows are parsed independently, each with its arguments in the trace so
 * that a failure names them. Accepted rows pin the action, both switches and the optional
 * directory; refused rows pin the exact message.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalder {
namespace {

TEST(CommandLine, TakesTheRunOptionsInAnyOrder) {
  struct Case {
    std::vector<std::string> arguments;
    bool allTic, noWait;
    const char* directory;  // nullptr: none
  };
  // A repeated -C keeps the last value, so a then b gives b. The argument after -C is its value
  // whatever it looks like: --all-tic there becomes the directory and the switch stays off.
  const Case cases[] = {
      {{}, false, false, nullptr},
      {{"--all-tic"}, true, false, nullptr},
      {{"--no-wait", "--all-tic"}, true, true, nullptr},
      {{"-C", "/var/lib/ftn/kalder", "--no-wait"}, false, true, "/var/lib/ftn/kalder"},
      {{"--directory=/srv/bbs", "--all-tic"}, true, false, "/srv/bbs"},
      {{"-C", "a", "-C", "b"}, false, false, "b"},
      {{"-C", "--all-tic"}, false, false, "--all-tic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.allTic, c.allTic);
    EXPECT_EQ(line.noWait, c.noWait);
    EXPECT_EQ(line.directory.has_value(), c.directory != nullptr);
    // The second condition keeps an absent directory, already reported by the line above, from
    // being dereferenced.
    if (c.directory != nullptr && line.directory) {
      EXPECT_EQ(*line.directory, c.directory);
    }
  }
}

TEST(CommandLine, HelpAndVersionStandAlone) {
  EXPECT_EQ(parseCommandLine({"--help"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parseCommandLine({"-h"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parseCommandLine({"--version"}).action, CommandLine::Action::Version);
}

TEST(CommandLine, RefusesWhatItCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // The long form without = is no known argument, while the long form with nothing after = gets
  // the same message as a bare -C.
  const Case cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"kalder.cfg"}, "unknown argument 'kalder.cfg'"},
      {{"--all-tic", "-x"}, "unknown argument '-x'"},
      {{"--help", "--version"}, "--help takes no other argument"},
      {{"--all-tic", "--version"}, "--version takes no other argument"},
      {{"-C"}, "-C needs a directory"},
      {{"--directory="}, "-C needs a directory"},
      {{"--directory"}, "unknown argument '--directory'"},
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

}  // namespace
}  // namespace kalder
