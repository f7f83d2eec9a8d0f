#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input/inbound_lister.h"
#include "output/hand_off.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos/directory_names.h"
#include "platform/dos/dos_command_interpreter.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/dos_text_files.h"
#include "platform/host/file_system.h"
#include "platform/host/shadow_file_system.h"
#include "platform/platform.h"
#include "platform/quiet_console.h"
#include "run/check_report.h"
#include "run/run_driver.h"

namespace kalder {

// The lock that keeps two runs in one directory apart, in that directory.
inline constexpr const char* kRunLockName = "kalder.lck";

// The exit status of a run that found the run lock taken and did nothing (EX_TEMPFAIL).
inline constexpr int kLockBusyStatus = 75;

// The program's parts over one file system: its reading of the directories, the DOS paths, the
// text files and the command interpreter, with a screen and a clock, as the run's platform.
// hostRoot is the host directory "C:\" maps to. fs, console and clock must outlive it.
class HostPlatform {
 public:
  HostPlatform(FileSystem& fs, const std::string& hostRoot, const std::string& currentDirectory,
               Console& console, Clock& clock);
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform() { return platform_; }
  DosPaths& paths() { return paths_; }
  // The current directory as the run opened it first: every directory below it is opened from it.
  void anchor(std::shared_ptr<Directory> currentDirectory);

 private:
  DirectoryNames names_;
  DosPaths paths_;
  DosTextFiles files_;
  DosCommandInterpreter commands_;
  Platform platform_;
};

// Takes the run lock lockName in directory as a run does (mode Wait or NoWait), or tries it
// without keeping it (Probe). The lock file is never created through a link.
FileError lockRun(FileSystem& fs, const std::string& directory, const std::string& lockName,
                  LockMode mode, std::unique_ptr<HeldLock>& held);

// Tries the lock a run takes on lockName in directory as the run does, and lets it go at once:
// the lock file is opened without being created and locked without waiting.
LockProbe probeRunLock(FileSystem& host, const std::string& directory, const std::string& lockName);

// Takes a shared lock on the run lock lockName in directory, for a dry run that must not report
// on a run half done: without waiting first, then, unless noWait, waiting with the run's waiting
// line on errorOutput while a run holds it (waited tells). A lock file that is missing, that a
// run could not open to write, or that cannot be opened to read gets no lock and the probe's
// answer.
LockProbe shareRunLock(FileSystem& host, const std::string& directory, const std::string& lockName,
                       bool noWait, std::ostream& errorOutput, std::unique_ptr<HeldLock>& held,
                       bool& waited);

// The hand-off directory of a run, as the command line gave it and as a host path.
struct HandOffSettings {
  std::optional<std::string> given;
  std::string hostPath;
};

// What a dry run is given besides the files and the clock.
struct CheckOptions {
  TicNames ticNames = TicNames::TkOnly;
  std::string lockName = kRunLockName;  // the run lock in the current directory
  // The owner of a host directory when the superuser makes the dry run there and another user
  // owns it (otherOwnerForSuperuser()), empty otherwise; nothing asks no one.
  std::function<std::string(const std::string& hostDirectory)> otherOwner;
  bool skipEmpty = false;  // the run in question is one with --skip-empty
  HandOffSettings handOff;
  // --no-wait: a run going now is reported as such at once, not waited for.
  bool noWait = false;
};

// The run of a dry run: the whole run on a ShadowFileSystem over the real file system, which
// changes nothing, with a CheckReport as its observer and a QuietConsole as its screen. It has a
// reading of the disk of its own, which nothing outside it shares.
class DryRun {
 public:
  // host is the real file system, read and never changed, and hostRoot the host directory "C:\"
  // maps to; host and clock must outlive the dry run.
  // memo, where given, keeps the CRC-32s the dry run reads, for a run that follows.
  DryRun(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
         Clock& clock, TicNames names, bool skipEmpty = false, const HandOffSettings& handOff = {},
         CrcMemo* memo = nullptr);
  DryRun(const DryRun&) = delete;
  DryRun& operator=(const DryRun&) = delete;

  // Makes the run, told to the report. With keepsLog false the run opens no log, so nothing it
  // does depends on kalder.log. Returns the run's exit status: 0, or 1 with the run's message on
  // errorOutput when the log could not be opened.
  int run(bool keepsLog, std::ostream& errorOutput);
  // The run takes no lock of the hand-off or the output directory: the caller holds them.
  void underHeldLocks() { locksHeld_ = true; }
  // Completes, in the dry run's own file system, the hand-off journal a run cut short left, as a
  // run does before anything else; the run then goes on from there.
  void completeJournal();
  // The pass a run with --skip-empty makes once it holds the run lock: the run without the
  // lock's probe (the run holds the lock) and without a log. True when that run changes nothing.
  bool passBeforeSkipEmptyRun();

  CheckFacts& facts() { return facts_; }
  // After the run: what the disk holds under the run's paths.
  void lookAtDisk() { report_.lookAtDisk(hostPaths_, run_.paths()); }
  // Writes the report whole to out and returns its exit status, or 1 with
  // "kalder: cannot write the report: " and the system's text on errorOutput.
  int writeReport(File& out, std::ostream& errorOutput) const;

 private:
  ShadowFileSystem shadow_;
  std::shared_ptr<Directory> opened_;  // the current directory in the shadow, opened first
  QuietConsole console_;
  HostPlatform run_;
  // The disk as it is, for what the report says of it.
  DirectoryNames hostNames_;
  DosPaths hostPaths_;
  TicNames names_;
  CheckFacts facts_;
  CheckReport report_;
  std::optional<HandOff> handOff_;
  bool locksHeld_ = false;
  bool endsAtFirstEntry_ = false;  // the pass of a --skip-empty run
};

// A dry run of KALDER in currentDirectory (hostRoot is the host directory "C:\" maps to): the
// run lock tried and let go, then the whole run on a ShadowFileSystem, with the report written
// whole to out. Keeps no lock and changes nothing. Returns the report's exit status, or 1 with a
// message on errorOutput when the log could not be opened (a run would stop there) or the report
// could not be written whole ("kalder: cannot write the report: " and the system's text).
// host is the real file system, read and never changed.
int checkKalder(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
                Clock& clock, const CheckOptions& options, File& out, std::ostream& errorOutput);

// How a run on the host is to go, from the command line.
struct HostRunOptions {
  TicNames ticNames = TicNames::TkOnly;
  bool exitStatus = false;  // --exit-status
  bool noWait = false;      // --no-wait: a run that finds the run lock taken does nothing
  bool skipEmpty = false;   // --skip-empty: a run with no entry to write changes nothing
  HandOffSettings handOff;  // --hand-off
  // The host directory "C:\" maps to; empty for the root of the current directory.
  std::string hostRoot;
  // Standard output and standard error are one file: a line is written to it once.
  bool screenIsErrorOutput = false;
};

// A run of KALDER in currentDirectory on the host file system fs, its screen on screen: takes
// the run lock (waiting for it, and saying so once on errorOutput, unless options.noWait), then
// makes the run. Returns the exit status: kLockBusyStatus when the lock is taken and the run may
// not wait, 1 when the lock cannot be taken, else that of the run.
int runOnHost(FileSystem& fs, const std::string& currentDirectory, Clock& clock,
              const HostRunOptions& options, File& screen, std::ostream& errorOutput);

}  // namespace kalder
