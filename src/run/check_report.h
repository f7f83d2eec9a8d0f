#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/area_table.h"
#include "input/tic_record.h"
#include "output/hand_off.h"
#include "output/hand_off_journal.h"
#include "output/output_rotation.h"
#include "platform/dos/dos_paths.h"
#include "platform/host/file_system.h"
#include "run/config_reader.h"
#include "run/run_observer.h"
#include "run/run_settings.h"

namespace kalder {

// Text for the report, which is ASCII: bytes 32 to 126 stand as they are, every other byte is
// written as \xNN (two upper-case hex digits), so that "\xEF\xBB\xBF" is a byte-order mark and
// "\x09" a tab. A backslash stands for itself.
std::string asciiText(std::string_view bytes);

// Why a run cannot lock its run lock, in its words: the system's reason, said more plainly for a
// link, which a run never follows.
std::string runLockRefusal(const FileError& error);

// What the run lock would do to a run started now, tried without keeping it.
struct LockProbe {
  enum class Found {
    Free,     // a run takes it at once
    Missing,  // a run creates it and takes it
    Held,     // a run that is going now holds it: a run waits for it
    Refused,  // a run cannot open, create or lock it and ends before it starts
  };
  Found found = Found::Free;
  FileError error;  // for Refused: the failure the run meets
};

// What the host holds under a path of the settings, as the dry run found it.
struct PathState {
  enum class Kind { Missing, Directory, Regular, Other };
  std::string hostPath;  // empty when the path leads nowhere on the host
  Kind kind = Kind::Missing;
  FileError lookFailed;  // for Missing: the look failed otherwise than by finding nothing
};

// Everything a dry run learnt: what the run's parts told it as the run went (the settings
// reader, the rotation, the area table, the TIC reader, the delivery, the hand-off, the end),
// what the run lock would do, and what the disk holds under the paths the run used. The report
// is made of these facts alone.
struct CheckFacts {
  // Before the run.
  std::string currentDirectory;        // the host directory the run works in
  bool skipEmpty = false;              // the run in question is one with --skip-empty
  std::optional<std::string> handOff;  // the hand-off directory, as given
  std::string lockName;                // the run lock, in the current directory
  LockProbe lock;                      // what the lock would do to a run now
  bool lockWaited = false;             // the dry run waited for a run that held it
  std::string rootInDirectoryOf;       // the owner, when root checks another user's directory

  // Whether every TIC file is kept with its entry for the report; the pass of a --skip-empty
  // run, which prints no report, keeps only those a hand-off holds back.
  bool keepsEveryTicFile = true;

  // Told by the run.
  std::vector<SettingsLine> settingsLines;
  std::optional<RunSettings> settings;
  std::optional<SeriesRotation> rotation;
  std::optional<AreaTable> areas;
  struct TicFile {
    std::string listLine;
    std::optional<TicRecord> record;  // the TIC file read, when the line names one
    std::vector<std::string> entryLines;
    bool areaTagFound = false;
  };
  std::vector<TicFile> ticFiles;
  struct HandedOn {
    HandOffMove move;
    std::string reason;  // why the TIC file yields no entry; empty for a delivered one
  };
  std::vector<HandedOn> handedOn;
  std::optional<RunOutcome> outcome;
  // What completing the hand-off journal of a run cut short did first, where there was one.
  JournalCompletion completion;

  // The disk under the run's paths, looked at as it is (the dry run changes nothing).
  PathState settingsFile;
  std::vector<PathState> settingsPaths;  // by settingsLines, for the path lines
  PathState listedDirectory;             // the directory the inbound's listing lists
  FileError inboundUnreadable;           // the names of that directory cannot be read
  FileError outputUnwritable;            // the user cannot make files in the output directory
  FileError outputUnreadable;            // the output directory cannot be read
  // *.tic names in the listed directory that no DOS listing holds, sorted.
  std::vector<std::string> unlistableTicNames;
  // The copy the run makes into the output directory, and the room for it.
  struct Room {
    uint64_t copySize = 0;
    uint64_t freeBytes = 0;
    FileError unknown;  // the room could not be found out
  };
  std::optional<Room> room;

  // A run now ends before it starts: it cannot take its lock.
  bool runEndsBeforeItStarts() const { return lock.found == LockProbe::Found::Refused; }
  bool handOffRefused() const { return outcome && outcome->end == RunOutcome::End::HandOffRefused; }
  // The copy into the output directory does not fit in the room there.
  bool copyDoesNotFit() const { return room && !room->unknown && room->copySize > room->freeBytes; }
  // A run started now ends with the success form and delivers.
  bool delivers() const {
    return !runEndsBeforeItStarts() && outcome && outcome->delivered() && !copyDoesNotFit();
  }
  // A run with --skip-empty, started now, changes nothing: it starts and writes no entry.
  bool skipEmptyChangesNothing() const {
    return !runEndsBeforeItStarts() && outcome && outcome->yieldsNoEntry();
  }
};

// Gathers a dry run's facts: told by the run as it goes, then what the disk holds under the
// paths it used.
class CheckReport final : public RunObserver {
 public:
  explicit CheckReport(CheckFacts& facts) : facts_(facts) {}

  void settingsLineRead(const SettingsLine& line) override;
  void settingsRead(const RunSettings& settings) override;
  void seriesRotated(const SeriesRotation& rotation) override;
  void areaTableLoaded(const AreaTable& areas) override;
  void ticListLineRead(const TicListLine& line) override;
  void handedOn(const HandOffMove& move, const std::string& reason) override;
  void runEnded(const RunOutcome& outcome) override;

  // After the run: what the untouched disk holds under the run's paths, through hostPaths, and
  // the size of the copy and the room for it through runPaths (the disk with the run's changes).
  void lookAtDisk(DosPaths& hostPaths, DosPaths& runPaths);

 private:
  CheckFacts& facts_;
};

}  // namespace kalder
