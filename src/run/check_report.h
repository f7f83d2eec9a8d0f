#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/area_table.h"
#include "input/inbound_lister.h"
#include "output/hand_off.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos/directory_names.h"
#include "platform/dos/dos_command_interpreter.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/posix_text_files.h"
#include "platform/host/file_system.h"
#include "platform/host/shadow_file_system.h"
#include "platform/quiet_console.h"
#include "run/run_observer.h"

namespace kalder {

// The exit status of a dry run that finds a run would not end with the success form and a
// delivered fms1.app.
inline constexpr int kCheckFindsFaultStatus = 3;

// Text for the report, which is ASCII: bytes 32 to 126 stand as they are, every other byte is
// written as \xNN (two upper-case hex digits), so that "\xEF\xBB\xBF" is a byte-order mark and
// "\x09" a tab. A backslash stands for itself.
std::string asciiText(std::string_view bytes);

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

// Tries the lock a run takes on lockName in directory as the run does, and lets it go at once:
// the lock file is opened without being created and locked without waiting.
LockProbe probeRunLock(FileSystem& host, const std::string& directory, const std::string& lockName);

// What a dry run found, told by the run as it goes, and the report made of it: the settings, the
// area file, the series in the output directory, the inbound's TIC files, and the run's end.
class CheckReport final : public RunObserver {
 public:
  // hostPaths looks at the host as it is (the run's own changes are not on it); names are the
  // TIC names the run takes; skipEmpty: the run in question is one with --skip-empty.
  CheckReport(DosPaths& hostPaths, TicNames names, bool skipEmpty = false);

  // What the run lock, lockName in the current directory, would do to a run now.
  void lockProbed(const std::string& lockName, const LockProbe& probe);
  bool runEndsBeforeItStarts() const;
  // The dry run is made by root in a directory that belongs to the user `owner` (a login name,
  // or "#" and the user id).
  void madeByRootForOwner(const std::string& owner);
  // A run with --skip-empty, started now, changes nothing: the run ends with the end report and
  // writes no entry (and it starts).
  bool skipEmptyChangesNothing() const;
  // After the run: when it copied the entry work file, the size of the copy in the output
  // directory and the room on that directory's file system, looked up through runPaths (the
  // host with the run's changes).
  void measureDelivery(DosPaths& runPaths);

  void settingsLineRead(int number, const std::string& text, int kept,
                        SettingsLineUse use) override;
  void settingsRead(const RunSettings& settings) override;
  void areaTableLoaded(const AreaTable& areas) override;
  void ticListLineRead(const std::string& listLine, const TicRecord* record,
                       const std::vector<std::string>& entryLines) override;
  void handedOn(const HandOffMove& move, const std::string& reason) override;
  void runEnded(const RunOutcome& outcome) override;

  // A move into the hand-off directory the run made, and why the TIC file yields no entry (empty
  // for a delivered one).
  struct HandedOn {
    HandOffMove move;
    std::string reason;
  };
  const std::vector<HandedOn>& handedOn() const { return handedOn_; }
  // The inbound directory of the settings the run read; empty when it read none.
  std::string inboundDirectory() const { return settings_ ? settings_->InboundDirectory : ""; }

  // The run hands on into the hand-off directory given so on the command line.
  void handsOffTo(const std::string& given) { handOff_ = given; }
  // The run went no further than the settings: the hand-off directory cannot be used.
  bool handOffRefused() const {
    return outcome_ && outcome_->end == RunOutcome::End::HandOffRefused;
  }

  // Writes the report, given the run's changes and its last screen, and returns the exit status:
  // 0 when the run ends with the success form and delivers, or, for a run with --skip-empty, when
  // it changes nothing; else kCheckFindsFaultStatus.
  int write(std::ostream& out, const std::vector<ShadowFileSystem::Change>& changes,
            const std::vector<std::string>& lastScreen) const;

 private:
  struct SettingsLine {
    int number;
    std::string text;
    int kept;
    SettingsLineUse use;
  };
  struct TicFile {
    std::string listLine;
    std::optional<TicRecord> record;
    std::vector<std::string> entryLines;
    bool unknownTag = false;
  };

  void writeSettings(std::ostream& out) const;
  void writeSettingsWarnings(std::ostream& out) const;
  void writeAreas(std::ostream& out) const;
  void writeSeries(std::ostream& out, const std::vector<ShadowFileSystem::Change>& changes) const;
  void writeInbound(std::ostream& out) const;
  void writeEnd(std::ostream& out, const std::vector<std::string>& lastScreen) const;
  void writeLock(std::ostream& out) const;
  void writeHandOff(std::ostream& out) const;
  void addPathWarnings(const SettingsLine& line, std::vector<std::string>& warnings) const;
  void addRunWarnings(std::vector<std::string>& warnings) const;
  // The last line of the series section: whether the run delivers, as its outcome says.
  std::string deliveryLine(const std::vector<int>* members, const std::set<int>& moved) const;
  std::string verdict() const;
  std::string missingWidthCause() const;
  // What the host holds at dosPath, said against what it must be; fault receives how it falls
  // short of that ("does not exist", "is not a directory", "is not a file"), or nothing.
  std::string hostState(const std::string& dosPath, bool directory,
                        std::string* fault = nullptr) const;
  // The numbers n of the files fms<n>.app in the output directory, ascending; the failure to
  // read the directory.
  FileError seriesMembers(std::vector<int>& members) const;
  // The copy the run makes into the output directory does not fit in the room there.
  bool deliveryDoesNotFit() const;
  bool delivers() const;

  // The copy into the output directory and the room for it, as measureDelivery() found them.
  struct Delivery {
    uint64_t size = 0;
    uint64_t freeBytes = 0;
    FileError freeError;  // the room could not be found out
  };

  DosPaths& hostPaths_;
  TicNames names_;
  bool skipEmpty_;
  std::vector<SettingsLine> settingsLines_;
  std::optional<RunSettings> settings_;
  std::optional<AreaTable> areas_;
  std::vector<TicFile> ticFiles_;
  std::optional<RunOutcome> outcome_;
  std::string lockName_;
  LockProbe lock_;
  std::string rootInDirectoryOf_;  // the owner, when root makes the dry run in another's directory
  std::optional<Delivery> delivery_;
  std::optional<std::string> handOff_;  // the hand-off directory, as given
  std::vector<HandedOn> handedOn_;
};

// What a dry run is given besides the files and the clock.
struct CheckOptions {
  TicNames ticNames = TicNames::TkOnly;
  std::string lockName;  // the run lock in the current directory
  uint32_t user = 0;     // the effective user making the dry run
  // The login name of a user id, empty when it has none; nullptr names no one.
  std::string (*userName)(uint32_t user) = nullptr;
  bool skipEmpty = false;  // the run in question is one with --skip-empty
  // --hand-off: the directory as given, and its absolute host path.
  std::optional<std::string> handOff;
  std::string handOffHostPath;
};

// The hand-off directory of a run, as the command line gave it and as a host path.
struct HandOffSettings {
  std::optional<std::string> given;
  std::string hostPath;
};

// The run of a dry run: the whole run on a ShadowFileSystem over the real file system, which
// changes nothing, with a CheckReport as its observer and a QuietConsole as its screen. It has a
// reading of the disk of its own, which nothing outside it shares.
class DryRun {
 public:
  // host is the real file system, read and never changed, and hostRoot the host directory "C:\"
  // maps to; host and clock must outlive the dry run.
  DryRun(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
         Clock& clock, TicNames names, bool skipEmpty = false, const HandOffSettings& handOff = {});
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  // Makes the run, told to the report. With keepsLog false the run opens no log, so nothing it
  // does depends on kalder.log. Returns the run's exit status: 0, or 1 with the run's message on
  // errorOutput when the log could not be opened.
  int run(bool keepsLog, std::ostream& errorOutput);
  // The pass a run with --skip-empty makes once it holds the run lock: the run without the
  // lock's probe (the run holds the lock) and without a log. True when that run changes nothing.
  bool passBeforeSkipEmptyRun();

  CheckReport& report() { return report_; }
  // The run's file system, for what the report measures after the run.
  DosPaths& runPaths() { return paths_; }
  // Writes the report whole to out and returns its exit status, or 1 with
  // "kalder: cannot write the report: " and the system's text on errorOutput.
  int writeReport(File& out, std::ostream& errorOutput) const;

 private:
  ShadowFileSystem shadow_;
  DirectoryNames shadowNames_;
  DosPaths paths_;
  // The disk as it is, for what the report says of it before the run.
  DirectoryNames hostNames_;
  DosPaths hostPaths_;
  QuietConsole console_;
  Clock& clock_;
  PosixTextFiles files_;
  DosCommandInterpreter commands_;
  TicNames names_;
  CheckReport report_;
  std::optional<HandOff> handOff_;
};

// A dry run of KALDER in currentDirectory (hostRoot is the host directory "C:\" maps to): the
// run lock tried and let go, then the whole run on a ShadowFileSystem, with the report written
// whole to out. Keeps no lock and changes nothing. Returns the report's exit status, or 1 with a
// message on errorOutput when the log could not be opened (a run would stop there) or the report
// could not be written whole ("kalder: cannot write the report: " and the system's text).
// host is the real file system, read and never changed.
int checkKalder(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
                Clock& clock, const CheckOptions& options, File& out, std::ostream& errorOutput);

}  // namespace kalder
