#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "input/tic_reader.h"
#include "input/tic_record.h"
#include "platform/command_interpreter.h"
#include "platform/dos/dos_paths.h"

namespace kalder {

// How the move of one TIC file, and of the file it names, into the hand-off directory went.
struct HandOffMove {
  enum class Result {
    Moved,     // both are there now (the TIC file alone, where it names no file here)
    NameHeld,  // the hand-off directory holds failedName already: both stay
    Refused,   // the move of failedName failed, or a lookup for it did
    // A TIC file whose file went with another one stays, as that one did not move.
    StaysWith,
  };
  Result result = Result::Moved;
  std::string ticName;     // the TIC file's host name in the inbound
  std::string fileName;    // the named file's host name; empty when the TIC file moves alone
  std::string failedName;  // for NameHeld and Refused: the name that could not go
  FileError error;         // for Refused
  // For Refused: the file had moved already and stays in the hand-off directory, listed in the
  // journal for the next run to move its TIC file after it.
  bool split = false;
  // For a TIC file whose file went with another TIC file of the run: that TIC file's host name
  // and the file's, which the journal lists beside it.
  std::string withFileOf;
  std::string sharedFileName;

  // "  NAME stays in the inbound: ..." or "  NAME could not be moved ...: REASON"; empty for a
  // move made.
  std::string failureLine() const;
  // What the run tells of the move: its failure line, or, for a TIC file handed on without an
  // entry (reason not empty), "  NAME handed on without an entry: " and reason; empty for a
  // delivered TIC file moved.
  std::string line(const std::string& reason) const;
};

// The CRC-32s a process has read of files, by the file's id and size: what the pass of
// a run with --skip-empty read serves the run, so that no file is read twice.
using CrcMemo = std::map<std::tuple<uint64_t, uint64_t, uint64_t>, uint32_t>;

// "  NAME waits: REASON" for a TIC file a hand-off holds back (waitsForHandOff).
std::string waitingLine(const TicRecord& record);

// The directory the TIC processor tosses from, in front of which the run stands: the TIC files
// whose entries were delivered, and those that can never yield one, are moved there with their
// files, so the processor sees exactly those. Works through the run's DosPaths and its
// DirectoryNames, so that the inbound's names are found as the run finds them, and the hand-off
// directory is opened and read once for the run.
//
// As the run's TicFileCheck it holds back, when the TIC file is read, every TIC file whose own
// name or whose file's name the hand-off directory still holds (in any case: the processor has
// not yet tossed an earlier pair of that name), and every TIC file whose file is not the one its
// Size and Crc lines describe; and it lets a file go with one TIC file only.
class HandOff final : public TicFileCheck {
 public:
  // given is the directory as the command line gave it (for the messages), hostDirectory its
  // absolute host path. paths must outlive this object.
  HandOff(DosPaths& paths, std::string given, std::string hostDirectory, CrcMemo* memo = nullptr);

  const std::string& given() const { return given_; }

  // Why the run cannot hand on from inboundDirectory (a DOS directory ending in a separator)
  // with its series in outputDirectory: "it is not on the inbound's file system", "it is the
  // inbound", "it is the output directory" or "it is not writable"; empty when it can, or when
  // the inbound cannot be looked at (the run then meets that itself). Remembers the inbound for
  // the calls below.
  std::string refusal(const std::string& inboundDirectory, const std::string& outputDirectory);
  // "kalder: cannot use the hand-off directory DIR: " and the reason.
  std::string refusalLine(const std::string& reason) const;
  // "  N TIC file(s) handed on to DIR", told after the moves.
  std::string handedOnLine(int count) const;

  // The lock on the hand-off directory itself, held by the returned object for the rest of the
  // run, so that runs handing on into one directory take turns: Busy without it under
  // LockMode::NoWait while another run holds it, None where it cannot be taken. The names read
  // before it are read again.
  DirectoryLock lock(LockMode mode, std::unique_ptr<HeldLock>& held);

  void checkTicFile(TicRecord& record) override;

  // One pair to hand on: the DOS paths of the TIC file and of its file (empty: it moves alone).
  // A TIC file whose file went with an earlier pair of the list moves alone, after that pair and
  // only when it moved: goesWith is that pair's place, sharedFilePath the file, which the journal
  // lists with it so that a run cut short between the two moves finishes it.
  struct Pair {
    std::string ticPath;
    std::string filePath;
    std::string sharedFilePath;
    int goesWith = -1;
  };
  // Hands on the pairs in their order: each lookup made (a pair whose file cannot be looked up,
  // or whose name the hand-off directory holds, stays whole), then the journal written and made
  // durable in the run's directory, then each file and its TIC file moved, never replacing a
  // name, both directories synced and the journal removed, or kept with the pairs left split. A
  // journal that cannot be made moves nothing. Returns how each pair went, in order. Throws
  // RunError when the journal cannot be removed or made new at the end.
  std::vector<HandOffMove> handOn(const std::vector<Pair>& pairs);

 private:
  // The host directory the inbound stands for, as the run's listing finds it.
  DosPaths::Resolved inbound();
  // The spelling under which the hand-off directory holds name (exactly so, or in another
  // case): nothing when it holds none.
  FileError heldSpelling(const std::string& name, std::optional<std::string>& spelling);
  // Holds the TIC file back where the hand-off directory holds its name or fileName.
  bool heldByName(TicRecord& record, const std::string& fileName);
  // What the check learnt of a file: its size, and its CRC-32 once read.
  struct FileFacts {
    uint64_t size = 0;
    FileId id;
    std::optional<uint32_t> crc;
  };
  // Holds the TIC file back where file is not the one its Size and Crc lines describe, or cannot
  // be read.
  bool heldAsNotItsFile(TicRecord& record, const DosPaths::Resolved& file, FileFacts& facts);
  // Reads the CRC-32 of file into facts, where it is not there yet.
  FileError crcOf(const DosPaths::Resolved& file, FileFacts& facts);
  // Holds the TIC file back for a look or a read that failed (reason).
  static void holdForFailure(TicRecord& record, std::string reason);
  // The lookups of one pair before any move; a pair that cannot go has result set.
  HandOffMove prepare(const Pair& pair);
  // The two renames of a prepared pair.
  void moveBoth(HandOffMove& move);

  DosPaths& paths_;
  std::string given_;
  std::string hostDirectory_;
  std::string inboundDirectory_;
  std::string inboundHost_;
  // The host path of each file a TIC file of this run took (or was held back from for a
  // failure), with that TIC file's DOS path and host name.
  struct Taker {
    std::string ticPath;
    std::string ticName;
    std::optional<FileFacts> facts;  // none for one held back for a failure
  };
  std::map<std::string, Taker> takenFiles_;
  CrcMemo* memo_;
};

}  // namespace kalder
