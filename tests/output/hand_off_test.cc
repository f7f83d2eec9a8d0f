#include "output/hand_off.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "output/hand_off_journal.h"
#include "support/faulty_file_system.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"
#include "support/test_dos_paths.h"

namespace kalder {
namespace {

using Call = testing::FaultyFileSystem::Call;

// Two pairs in IN, an empty HAND beside it, and a HandOff over a file system that can be made to
// fail once the lookups before the moves are due.
class HandOffTest : public ::testing::Test {
 protected:
  HandOffTest() {
    dir.write("IN/ARCMAN.ZIP", "arcman");
    dir.write("IN/TK000001.TIC", "tic one");
    dir.write("IN/VIEWER.ZIP", "viewer");
    dir.write("IN/TK000002.TIC", "tic two");
    dir.mkdir("HAND");
    dir.mkdir("OUT");
    EXPECT_EQ(handOff.refusal("C:\\IN\\", "C:\\OUT"), "");
  }

  std::vector<HandOffMove> handOnBoth() {
    return handOff.handOn({{"C:\\IN\\TK000001.TIC", "C:\\IN\\ARCMAN.ZIP", "", -1},
                           {"C:\\IN\\TK000002.TIC", "C:\\IN\\VIEWER.ZIP", "", -1}});
  }

  std::optional<HandOffJournal> journal() {
    DirectoryNames names(posix);
    std::optional<HandOffJournal> found;
    EXPECT_FALSE(readHandOffJournal(names, dir.str(), found));
    return found;
  }

  testing::ScratchDirectory dir;
  HostFileSystem posix;
  testing::FaultyFileSystem faulty{posix};
  testing::TestDosPaths paths{dir.str(), dir.str(), &faulty};
  HandOff handOff{paths, "HAND", dir.host("HAND")};
};

#ifndef _WIN32  // links, FIFOs, devices or user ids: POSIX file system scenarios
// A failure never splits a pair: a lookup that fails otherwise than by finding nothing, in the
// inbound or in HAND, leaves the pair whole in the inbound with the failed-move line; a journal
// that cannot be made moves nothing. The other pair goes on as it would.
TEST_F(HandOffTest, AFailureBeforeTheMovesLeavesThePairWhole) {
  struct Case {
    const char* name;
    Call call;
    ErrorKind kind;
    int code;
    std::string pathPart;
    std::vector<std::string> stayed;  // names IN still holds
    std::string line;                 // the first pair's line
    bool linked = false;              // ARCMAN.ZIP is a link to the file
  };
  const Case cases[] = {
      // A file the reading names as a link is looked at through the link.
      {"the look at the file fails",
       Call::Stat,
       ErrorKind::DeviceError,
       EIO,
       "/IN/ARCMAN.ZIP",
       {"TK000001.TIC", "ARCMAN.ZIP"},
       "  ARCMAN.ZIP could not be moved to the hand-off directory: Input/output error",
       true},
      {"HAND cannot be read",
       Call::List,
       ErrorKind::DeviceError,
       EIO,
       "/HAND",
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP"},
       "  TK000001.TIC could not be moved to the hand-off directory: Input/output error"},
      {"the journal cannot be made",
       Call::Open,
       ErrorKind::NoRoom,
       ENOSPC,
       "kalder.hof",
       {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP"},
       "  TK000001.TIC could not be moved to the hand-off directory: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path() / "IN");
    std::filesystem::remove_all(dir.path() / "HAND");
    if (c.linked) {
      dir.write("ARCMAN.DATA", "arcman");
      std::filesystem::create_directories(dir.path() / "IN");
      std::filesystem::create_symlink("../ARCMAN.DATA", dir.path() / "IN/ARCMAN.ZIP");
    } else {
      dir.write("IN/ARCMAN.ZIP", "arcman");
    }
    dir.write("IN/TK000001.TIC", "tic one");
    dir.write("IN/VIEWER.ZIP", "viewer");
    dir.write("IN/TK000002.TIC", "tic two");
    dir.mkdir("HAND");
    paths.names().forgetAll();
    faulty.fail(c.call, c.kind, c.pathPart);

    const std::vector<HandOffMove> moves = handOnBoth();

    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].failureLine(), c.line);
    for (const std::string name : {"TK000001.TIC", "ARCMAN.ZIP", "TK000002.TIC", "VIEWER.ZIP"}) {
      const bool stays = std::find(c.stayed.begin(), c.stayed.end(), name) != c.stayed.end();
      EXPECT_EQ(dir.exists("IN/" + std::string(name)), stays) << name;
      EXPECT_EQ(dir.exists("HAND/" + std::string(name)), !stays) << name;
    }
    EXPECT_FALSE(journal().has_value());
    faulty.fail(Call::None, ErrorKind::None, "");
  }
}
#endif

// The journal is made and synced before the first rename, and removed after the renames and the
// syncs of both directories.
TEST_F(HandOffTest, TheJournalIsDurableBeforeTheFirstMoveAndGoesAfterTheLast) {
  faulty.trace.clear();
  const std::vector<HandOffMove> moves = handOnBoth();
  for (const HandOffMove& move : moves) EXPECT_EQ(move.result, HandOffMove::Result::Moved);
  const std::string in = dir.host("IN/");
  const std::string hand = dir.host("HAND");
  const std::vector<std::string>& t = faulty.trace;
  auto at = [&t](const std::string& event) {
    return std::find(t.begin(), t.end(), event) - t.begin();
  };
  const auto firstMove = at("rename " + in + "ARCMAN.ZIP " + dir.host("HAND/ARCMAN.ZIP"));
  ASSERT_LT(firstMove, static_cast<long>(t.size()));
  EXPECT_LT(at("sync " + dir.host("kalder.hof")), firstMove);
  EXPECT_LT(at("sync " + dir.str()), firstMove);
  EXPECT_GT(at("sync " + hand),
            at("rename " + in + "TK000002.TIC " + dir.host("HAND/TK000002.TIC")));
  EXPECT_FALSE(journal().has_value());
}

// A TIC file whose move fails after its file's leaves the pair in the journal, and the next run's
// completion moves the TIC file after its file; a listed TIC file whose file is in neither
// directory then waits as an ordinary one, and a pair wholly in the inbound is left to the run.
TEST_F(HandOffTest, APairCutInTwoIsFinishedByTheNextRun) {
  faulty.fail(Call::Rename, ErrorKind::DeviceError, "/IN/TK000002.TIC");
  const std::vector<HandOffMove> moves = handOnBoth();
  EXPECT_EQ(moves[0].result, HandOffMove::Result::Moved);
  EXPECT_EQ(moves[1].failureLine(),
            "  TK000002.TIC could not be moved to the hand-off directory: " +
                FileError::of(ErrorKind::DeviceError).text());
  EXPECT_TRUE(moves[1].split);
  EXPECT_TRUE(dir.exists("HAND/VIEWER.ZIP"));
  EXPECT_TRUE(dir.exists("IN/TK000002.TIC"));
  std::optional<HandOffJournal> left = journal();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->handOffDirectory, dir.host("HAND"));
  EXPECT_EQ(left->inboundDirectory, dir.host("IN"));
  ASSERT_EQ(left->pairs.size(), 1u);
  EXPECT_EQ(left->pairs[0].ticName, "TK000002.TIC");
  EXPECT_EQ(left->pairs[0].fileName, "VIEWER.ZIP");

  // Two more listed pairs: one whose file went, one still wholly in the inbound.
  dir.write("IN/TK000003.TIC", "tic three");
  dir.write("IN/TK000004.TIC", "tic four");
  dir.write("IN/LATER.ZIP", "later");
  left->pairs.push_back({"TK000003.TIC", "GONE.ZIP"});
  left->pairs.push_back({"TK000004.TIC", "LATER.ZIP"});
  DirectoryNames names(posix);
  ASSERT_FALSE(writeHandOffJournal(names, dir.str(), *left));

  std::ostringstream waits;
  const JournalCompletion done = completeHandOffJournal(posix, dir.str(), waits);
  EXPECT_TRUE(done.found);
  EXPECT_EQ(done.failures, 0);
  EXPECT_EQ(done.lines, (std::vector<std::string>{
                            "  TK000002.TIC handed on: a run cut short had moved its file",
                            "  TK000003.TIC waits: its file left the hand-off directory"}));
  EXPECT_TRUE(dir.exists("HAND/TK000002.TIC"));
  EXPECT_TRUE(dir.exists("IN/TK000003.TIC"));
  EXPECT_TRUE(dir.exists("IN/TK000004.TIC"));
  EXPECT_TRUE(dir.exists("IN/LATER.ZIP"));
  EXPECT_FALSE(journal().has_value());
  EXPECT_EQ(waits.str(), "");
}

// A TIC file whose file went with another pair moves after that pair, and only when it moved; the
// journal lists it with that file, so that a run cut short between the two finishes it.
TEST_F(HandOffTest, ATicFileSharingAFileGoesOnlyWithThePairThatTookIt) {
  dir.write("IN/TK000003.TIC", "the same file from another uplink");
  const std::vector<HandOff::Pair> pairs = {{"C:\\IN\\TK000001.TIC", "C:\\IN\\ARCMAN.ZIP", "", -1},
                                            {"C:\\IN\\TK000003.TIC", "", "C:\\IN\\ARCMAN.ZIP", 0}};

  // The pair that took the file cannot go: neither goes.
  faulty.fail(Call::Rename, ErrorKind::DeviceError, "/IN/ARCMAN.ZIP");
  std::vector<HandOffMove> moves = handOff.handOn(pairs);
  EXPECT_EQ(moves[1].result, HandOffMove::Result::StaysWith);
  EXPECT_EQ(moves[1].failureLine(),
            "  TK000003.TIC stays in the inbound with TK000001.TIC, whose file it names");
  EXPECT_TRUE(dir.exists("IN/TK000003.TIC"));
  EXPECT_FALSE(journal().has_value());

  // Its own move fails after the pair went: the journal keeps it with the file.
  paths.names().forgetAll();
  faulty.fail(Call::Rename, ErrorKind::DeviceError, "/IN/TK000003.TIC");
  moves = handOff.handOn(pairs);
  EXPECT_EQ(moves[0].result, HandOffMove::Result::Moved);
  EXPECT_TRUE(moves[1].split);
  const std::optional<HandOffJournal> left = journal();
  ASSERT_TRUE(left.has_value());
  ASSERT_EQ(left->pairs.size(), 1u);
  EXPECT_EQ(left->pairs[0].ticName, "TK000003.TIC");
  EXPECT_EQ(left->pairs[0].fileName, "ARCMAN.ZIP");
  std::ostringstream waits;
  const JournalCompletion done = completeHandOffJournal(posix, dir.str(), waits);
  EXPECT_EQ(
      done.lines,
      (std::vector<std::string>{"  TK000003.TIC handed on: a run cut short had moved its file"}));
  EXPECT_TRUE(dir.exists("HAND/TK000003.TIC"));
}

// A journal whose directories cannot be opened stays, and says why; a move that fails keeps its
// pair listed. A line cut short by a kill while the journal was written is passed over.
TEST_F(HandOffTest, AJournalThatCannotBeCompletedStays) {
  DirectoryNames names(posix);
  ASSERT_FALSE(writeHandOffJournal(names, dir.str(),
                                   {dir.host("GONE"), dir.host("IN"), {{"TK000001.TIC", "A"}}}));
  std::ostringstream waits;
  JournalCompletion done = completeHandOffJournal(posix, dir.str(), waits);
  EXPECT_EQ(done.failures, 1);
  EXPECT_EQ(done.lines,
            (std::vector<std::string>{"kalder: cannot complete kalder.hof: " + dir.host("GONE") +
                                      ": " + FileError::of(ErrorKind::NotFound).text()}));
  EXPECT_TRUE(journal().has_value());

  std::filesystem::rename(dir.path() / "IN/ARCMAN.ZIP", dir.path() / "HAND/ARCMAN.ZIP");
  dir.write("HAND/TK000001.TIC", "another one of the name");
  dir.write("kalder.hof", dir.host("HAND\n") + dir.host("IN\nTK000001.TIC\tARCMAN.ZIP\nTK0"));
  done = completeHandOffJournal(posix, dir.str(), waits);
  EXPECT_EQ(done.lines,
            (std::vector<std::string>{"  TK000001.TIC stays in the inbound: the hand-off "
                                      "directory holds a file of that name"}));
  EXPECT_EQ(done.failures, 1);
  const std::optional<HandOffJournal> left = journal();
  ASSERT_TRUE(left.has_value());
  ASSERT_EQ(left->pairs.size(), 1u);
  EXPECT_EQ(left->pairs[0].ticName, "TK000001.TIC");
}

}  // namespace
}  // namespace kalder
