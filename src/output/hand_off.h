#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_paths.h"
#include "platform/host/file_system.h"

namespace kalder {

// Why a TIC file whose file is already in the hand-off directory is handed on alone.
inline constexpr const char* kFileHandedOnBefore = "its file is in the hand-off directory already";

// How the move of one TIC file, and of the file it names, into the hand-off directory went.
struct HandOffMove {
  enum class Result {
    Moved,     // both are there now (the TIC file alone, where it names no file here)
    NameHeld,  // the hand-off directory holds heldName already: both stay
    Refused,   // the system refused the move of failedName
  };
  Result result = Result::Moved;
  std::string ticName;     // the TIC file's host name in the inbound
  std::string fileName;    // the named file's host name; empty when the TIC file moves alone
  std::string failedName;  // for NameHeld and Refused: the name that could not go
  FileError error;         // for Refused

  // "  NAME stays in the inbound: ..." or "  NAME could not be moved ...: REASON"; empty for a
  // move made.
  std::string failureLine() const;
};

// The directory the TIC processor tosses from, in front of which the run stands: the TIC files
// whose entries were delivered, and those that can never yield one, are moved there with their
// files, so the processor sees exactly those. Works through the run's DosPaths and its
// DirectoryNames, so that the inbound's names are found as the run finds them.
class HandOff {
 public:
  // given is the directory as the command line gave it (for the messages), hostDirectory its
  // absolute host path. paths must outlive this object.
  HandOff(DosPaths& paths, std::string given, std::string hostDirectory);

  const std::string& given() const { return given_; }

  // Why the run cannot hand on from inboundDirectory (a DOS directory ending in a separator):
  // "it is not on the inbound's file system", "it is the inbound" or "it is not writable";
  // empty when it can, or when the inbound cannot be looked at (the run then meets that itself).
  std::string refusal(const std::string& inboundDirectory);
  // "kalder: cannot use the hand-off directory DIR: " and the reason.
  std::string refusalLine(const std::string& reason) const;

  // Whether the hand-off directory holds a file under the last component of dosPath (any case):
  // the file of a move that was cut in two, after the file and before its TIC file.
  bool holdsFileOf(std::string_view dosPath);

  // Moves the file at filePath, where it is there and filePath is not empty, then the TIC file
  // at ticPath, each under its own host name, never replacing a name the directory holds. Both
  // stay when a name is held; a refusal leaves what was not yet moved.
  HandOffMove move(const std::string& ticPath, const std::string& filePath);

  // Makes the entries of the hand-off directory and of inboundDirectory durable. A failure is
  // passed over: the renames are made, and a run that was killed before the sync finds them.
  void sync(const std::string& inboundDirectory);

 private:
  // The host directory inboundDirectory stands for, as the run's listing finds it.
  DosPaths::Resolved inbound(const std::string& inboundDirectory);
  // Whether the hand-off directory holds name (exactly so, or in another case).
  bool holds(const std::string& name);
  // One rename from the inbound into the hand-off directory under the same name.
  FileError moveOne(const DosPaths::Resolved& from);

  DosPaths& paths_;
  std::string given_;
  std::string hostDirectory_;
};

}  // namespace kalder
