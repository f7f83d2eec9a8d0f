#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos/directory_names.h"

namespace kalder {

// The hand-off's journal, in the run's directory: what a run is about to move from the inbound
// into the hand-off directory. A pair moves in two renames, the file first; a run killed between
// the two leaves the file in the hand-off directory and its TIC file in the inbound, and only
// the journal tells the next run that the two belong together.
//
// The file, lines ending in LF:
//   the hand-off directory's absolute host path
//   the inbound's absolute host path
//   one line per pair: the TIC file's host name, a TAB, its file's host name (nothing after the
//   TAB for a TIC file that moves alone)
// It is written and made durable (the file synced, then the run's directory) before the first
// move, and removed after the moves and their syncs, or made new with just the pairs the run
// left split. A line that does not end in LF was cut short by a kill while the journal was
// written, before any move: it is passed over.
inline constexpr const char* kHandOffJournalName = "kalder.hof";

struct HandOffJournal {
  struct Pair {
    std::string ticName;
    std::string fileName;  // empty: the TIC file moves alone
  };
  std::string handOffDirectory;
  std::string inboundDirectory;
  std::vector<Pair> pairs;
};

// Makes kalder.hof new in runDirectory (whatever stands under the name, a link included, is
// removed first and never written through), writes journal into it, syncs it and runDirectory.
FileError writeHandOffJournal(DirectoryNames& names, const std::string& runDirectory,
                              const HandOffJournal& journal);

// Reads kalder.hof in runDirectory into found; found stays empty when there is none. A journal
// without both directory lines gives empty directories and no pairs.
FileError readHandOffJournal(DirectoryNames& names, const std::string& runDirectory,
                             std::optional<HandOffJournal>& found);

// Removes kalder.hof from runDirectory and syncs the directory (a failed sync is passed over).
FileError removeHandOffJournal(DirectoryNames& names, const std::string& runDirectory);

// What the completion of a journal left by an earlier run did.
struct JournalCompletion {
  bool found = false;              // there was a journal to complete
  std::vector<std::string> lines;  // what the run tells of it, in order
  int failures = 0;                // moves that failed, and a journal that could not be used
};

// Completes the journal in runDirectory, where there is one, under the lock of the hand-off
// directory it lists (waiting for it, with a line on waitOutput, as for the run's own lock of
// that directory; a lock the directory refuses is done without): each listed TIC file still in
// the listed inbound whose file is in the listed hand-off directory is moved after it ("  NAME
// handed on: a run cut short had moved its file"); one whose file is in neither directory is an
// ordinary TIC file from then on ("  NAME waits: its file left the hand-off directory"); a pair
// wholly in the inbound is left to the run. The journal is then removed, or made new with the
// pairs whose move failed. A journal whose directories cannot be opened stays ("kalder: cannot
// complete kalder.hof: " and the reason).
// runOpened, where given, is the run's directory as the run opened it first.
JournalCompletion completeHandOffJournal(FileSystem& fs, const std::string& runDirectory,
                                         std::ostream& waitOutput,
                                         std::shared_ptr<Directory> runOpened = nullptr);

// The line of a TIC file that could not be moved into the hand-off directory.
std::string failedMoveLine(const std::string& name, const FileError& error);
// The line of a name that stays in the inbound because the hand-off directory holds it.
std::string nameHeldLine(const std::string& name);

// The line a run says once before it waits for the lock of the hand-off directory.
inline constexpr const char* kHandOffWaitLine =
    "kalder: waiting for another run to end (the hand-off directory)";

}  // namespace kalder
