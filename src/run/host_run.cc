#include "run/host_run.h"

#include <sstream>
#include <utility>

#include "output/hand_off_journal.h"
#include "platform/dos/cp437_console.h"
#include "run/check_text.h"

namespace kalder {

namespace {

// The one line of a run with --skip-empty that has nothing to do.
constexpr const char* kNothingToDoLine =
    "kalder: no TIC file with its file in the inbound; nothing done\n";

// The one change a run with --skip-empty and nothing to do makes: the TIC files that can never
// yield an entry, which the pass handed on in its own file system, are handed on for real by
// handOff (the run's, under its lock), with their lines on the screen only (a failed move also on
// errorOutput). Returns the number of failed moves.
int handOnNeverTicFiles(HandOff* handOff, const CheckFacts& pass, File& screen,
                        std::ostream& errorOutput, bool screenIsErrorOutput) {
  if (handOff == nullptr || pass.handedOn.empty() || !pass.settings) return 0;
  const RunSettings& settings = *pass.settings;
  const std::string& inbound = settings.InboundDirectory;
  std::vector<HandOff::Pair> pairs;
  for (const CheckFacts::HandedOn& handed : pass.handedOn) {
    const HandOffMove& move = handed.move;
    HandOff::Pair pair{inbound + move.ticName, move.fileName.empty() ? "" : inbound + move.fileName,
                       move.sharedFileName.empty() ? "" : inbound + move.sharedFileName, -1};
    for (size_t i = 0; i < pairs.size() && !move.withFileOf.empty(); ++i)
      if (pass.handedOn[i].move.ticName == move.withFileOf) pair.goesWith = static_cast<int>(i);
    pairs.push_back(std::move(pair));
  }
  int failures = 0;
  int moved = 0;
  const std::vector<HandOffMove> moves = handOff->handOn(pairs);
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::string line = moves[i].line(pass.handedOn[i].reason);
    if (moves[i].result != HandOffMove::Result::Moved) {
      ++failures;
      if (!screenIsErrorOutput) errorOutput << line << "\n";
    } else {
      ++moved;
    }
    if (!line.empty()) writeAll(screen, line + "\n");
  }
  if (moved > 0) writeAll(screen, handOff->handedOnLine(moved) + "\n");
  errorOutput.flush();
  return failures;
}

// A run with --skip-empty whose inbound setting cannot be right: it is no idle run, though it
// changes nothing else. The log gets its date lines, the completion's lines and lineText, standard
// error lineText. Returns the run's exit status.
int tellSetUpFault(FileSystem& fs, const std::string& currentDirectory, Clock& clock,
                   const HostRunOptions& options, const JournalCompletion& completion,
                   const std::string& lineText, std::ostream& errorOutput) {
  errorOutput << lineText << "\n";
  errorOutput.flush();
  QuietConsole quiet;
  HostPlatform host(fs, options.hostRoot, currentDirectory, quiet, clock);
  RunOptions run;
  run.exitStatus = options.exitStatus;
  run.completionLines = completion.lines;
  run.setUpFault = lineText;
  return runKalder(host.platform(), errorOutput, run);
}

// What the pass of a run with --skip-empty found.
enum class PassFinds { Work, NothingToDo, SetUpFault };

// The pass of a run with --skip-empty, made once the run holds the lock: the dry run's whole run,
// which changes nothing and reads the disk for itself. NothingToDo when the run has nothing to do
// and has said so on the screen, SetUpFault when the inbound setting cannot be right and the log
// and standard error have said so; it has then changed nothing else.
PassFinds passBeforeRun(FileSystem& fs, const std::string& currentDirectory, Clock& clock,
                        const HostRunOptions& options, const JournalCompletion& completion,
                        HandOff* handOff, CrcMemo& memo, File& screen, std::ostream& errorOutput,
                        int& failures, int& setUpStatus) {
  DryRun pass(fs, options.hostRoot, currentDirectory, clock, options.ticNames, false,
              options.handOff, &memo);
  if (!pass.passBeforeSkipEmptyRun()) return PassFinds::Work;
  pass.lookAtDisk();
  // Standard error had them at once; a screen that is standard error needs them no more.
  if (!options.screenIsErrorOutput)
    for (const std::string& line : completion.lines) writeAll(screen, line + "\n");
  if (const std::string fault = inboundSetUpFault(pass.facts()); !fault.empty()) {
    setUpStatus = tellSetUpFault(fs, currentDirectory, clock, options, completion,
                                 "kalder: " + fault + "; nothing done", errorOutput);
    return PassFinds::SetUpFault;
  }
  // A line that cannot be written changes nothing either: the status stays that of a run that
  // did nothing.
  for (const CheckFacts::TicFile& tic : pass.facts().ticFiles)
    if (tic.record && waitsForHandOff(*tic.record))
      writeAll(screen, waitingLine(*tic.record) + "\n");
  failures +=
      handOnNeverTicFiles(handOff, pass.facts(), screen, errorOutput, options.screenIsErrorOutput);
  writeAll(screen, kNothingToDoLine);
  return PassFinds::NothingToDo;
}

}  // namespace

HostPlatform::HostPlatform(FileSystem& fs, const std::string& hostRoot,
                           const std::string& currentDirectory, Console& console, Clock& clock)
    : names_(fs),
      paths_(hostRoot, currentDirectory, names_),
      files_(paths_),
      commands_(paths_, console),
      platform_{console, clock, files_, commands_} {}

void HostPlatform::anchor(std::shared_ptr<Directory> currentDirectory) {
  names_.anchor(paths_.currentDirectory(), std::move(currentDirectory));
}

FileError lockRun(FileSystem& fs, const std::string& directory, const std::string& lockName,
                  LockMode mode, std::unique_ptr<HeldLock>& held) {
  std::unique_ptr<Directory> here;
  if (FileError error = fs.openDirectory(directory, here)) return error;
  return here->lock(lockName, mode, held);
}

LockProbe probeRunLock(FileSystem& host, const std::string& directory,
                       const std::string& lockName) {
  std::unique_ptr<HeldLock> none;
  const FileError error = lockRun(host, directory, lockName, LockMode::Probe, none);
  if (!error) return {LockProbe::Found::Free, {}};
  if (error.kind() == ErrorKind::WouldBlock) return {LockProbe::Found::Held, {}};
  if (error.kind() != ErrorKind::NotFound) return {LockProbe::Found::Refused, error};
  // A run creates the missing lock file, where the directory lets it.
  std::unique_ptr<Directory> here;
  FileError refused = host.openDirectory(directory, here);
  if (!refused) refused = here->mayChange();
  if (refused) return {LockProbe::Found::Refused, refused};
  return {LockProbe::Found::Missing, {}};
}

DryRun::DryRun(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
               Clock& clock, TicNames names, bool skipEmpty, const HandOffSettings& handOff,
               CrcMemo* memo)
    : shadow_(host),
      run_(shadow_, hostRoot, currentDirectory, console_, clock),
      hostNames_(host),
      hostPaths_(hostRoot, currentDirectory, hostNames_),
      names_(names),
      report_(facts_) {
  std::unique_ptr<Directory> here;
  if (!shadow_.openDirectory(currentDirectory, here)) {
    opened_ = std::move(here);
    run_.anchor(opened_);
  }
  facts_.currentDirectory = currentDirectory;
  facts_.skipEmpty = skipEmpty;
  if (handOff.given) {
    handOff_.emplace(run_.paths(), *handOff.given, handOff.hostPath, memo);
    facts_.handOff = handOff.given;
  }
}

void DryRun::completeJournal() {
  // What a run would say of its wait goes nowhere: the lock is only tried here.
  std::ostringstream waits;
  facts_.completion = completeHandOffJournal(shadow_, facts_.currentDirectory, waits, opened_);
}

int DryRun::run(bool keepsLog, std::ostream& errorOutput) {
  RunOptions options;
  options.locksTaken = locksHeld_;
  options.endsAtFirstEntry = endsAtFirstEntry_;
  options.ticNames = names_;
  options.completionLines = facts_.completion.lines;
  options.completionFailures = facts_.completion.failures;
  options.observer = &report_;
  options.keepsLog = keepsLog;
  if (handOff_) options.handOff = &*handOff_;
  // What the run says on standard error (its wait for the output directory, which the dry run's
  // file system only tries) reaches the user only when the run could not start. A run that
  // cannot use its hand-off directory ends with status 1 too: that is the report's verdict.
  std::ostringstream runErrors;
  if (runKalder(run_.platform(), runErrors, options) == 0 || facts_.handOffRefused()) return 0;
  errorOutput << runErrors.str();
  return 1;
}

bool DryRun::passBeforeSkipEmptyRun() {
  facts_.keepsEveryTicFile = false;
  // Once a TIC file yields an entry the run has work: the pass goes no further.
  endsAtFirstEntry_ = true;
  // A run without a log cannot fail to start, so nothing is said on standard error.
  std::ostringstream none;
  run(false, none);
  return facts_.skipEmptyChangesNothing();
}

int DryRun::writeReport(File& out, std::ostream& errorOutput) const {
  std::ostringstream text;
  const int status = writeCheckText(text, facts_, console_.lines());
  if (FileError error = writeAll(out, text.str())) {
    errorOutput << "kalder: cannot write the report: " << error.text() << "\n";
    return 1;
  }
  return status;
}

LockProbe shareRunLock(FileSystem& host, const std::string& directory, const std::string& lockName,
                       bool noWait, std::ostream& errorOutput, std::unique_ptr<HeldLock>& held,
                       bool& waited) {
  waited = false;
  // The probe opens the lock file as a run does, to write: a file the run could not open, or
  // none at all, is answered by the probe alone.
  const LockProbe probe = probeRunLock(host, directory, lockName);
  if (probe.found == LockProbe::Found::Refused || probe.found == LockProbe::Found::Missing)
    return probe;
  std::unique_ptr<Directory> here;
  if (FileError error = host.openDirectory(directory, here))
    return {LockProbe::Found::Refused, error};
  FileError error = here->lock(lockName, LockMode::SharedNoWait, held);
  if (error.kind() == ErrorKind::WouldBlock) {
    if (noWait) return {LockProbe::Found::Held, {}};
    errorOutput << "kalder: waiting for another run to end (" << lockName << ")\n";
    errorOutput.flush();
    error = here->lock(lockName, LockMode::SharedWait, held);
    waited = !error;
  }
  // A lock file that cannot be opened to read is reported as the probe found it.
  if (error) return probe;
  return {LockProbe::Found::Free, {}};
}

namespace {

// The shared lock of the hand-off directory a journal in directory lists, as a run completing it
// would lock it exclusively, waiting with the run's line.
void shareJournalDirectory(FileSystem& host, const std::string& directory,
                           std::ostream& errorOutput, std::unique_ptr<HeldLock>& held) {
  DirectoryNames names(host);
  std::optional<HandOffJournal> journal;
  if (readHandOffJournal(names, directory, journal) || !journal ||
      journal->handOffDirectory.empty())
    return;
  Directory* listed = nullptr;
  if (names.directory(journal->handOffDirectory, listed)) return;
  if (listed->lockDirectory(DirectoryRole::HandOff, LockMode::SharedNoWait, held).kind() !=
      ErrorKind::WouldBlock)
    return;
  errorOutput << kHandOffWaitLine << "\n";
  errorOutput.flush();
  listed->lockDirectory(DirectoryRole::HandOff, LockMode::SharedWait, held);
}

}  // namespace

int checkKalder(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
                Clock& clock, const CheckOptions& options, File& out, std::ostream& errorOutput) {
  DryRun dry(host, hostRoot, currentDirectory, clock, options.ticNames, options.skipEmpty,
             options.handOff);
  CheckFacts& facts = dry.facts();
  facts.lockName = options.lockName;
  // The dry run holds shared locks where a run holds exclusive ones, so that it never reports on
  // a run half done; it waits for a run going now as a run would.
  std::unique_ptr<HeldLock> runLock;
  std::unique_ptr<HeldLock> journalLock;
  std::unique_ptr<HeldLock> handOffLock;
  std::unique_ptr<HeldLock> outputLock;
  facts.lock = shareRunLock(host, currentDirectory, options.lockName, options.noWait, errorOutput,
                            runLock, facts.lockWaited);
  if (options.otherOwner) facts.rootInDirectoryOf = options.otherOwner(currentDirectory);
  // A run that cannot take the lock ends before it reads anything.
  if (!facts.runEndsBeforeItStarts()) {
    shareJournalDirectory(host, currentDirectory, errorOutput, journalLock);
    QuietConsole quiet;
    HostPlatform real(host, hostRoot, currentDirectory, quiet, clock);
    std::optional<HandOff> handOff;
    if (options.handOff.given)
      handOff.emplace(real.paths(), *options.handOff.given, options.handOff.hostPath);
    if (lockBeforeRun(real.platform(), handOff ? &*handOff : nullptr, errorOutput, handOffLock,
                      outputLock, true))
      dry.underHeldLocks();
    dry.completeJournal();
    if (dry.run(true, errorOutput) != 0) return 1;
  }
  dry.lookAtDisk();
  return dry.writeReport(out, errorOutput);
}

int runOnHost(FileSystem& fs, const std::string& currentDirectory, Clock& clock,
              const HostRunOptions& options, File& screen, std::ostream& errorOutput) {
  // The run's directory is opened once: its lock is taken there, and every directory below it is
  // opened from it, so that a tree swapped under its path meanwhile is not followed.
  std::shared_ptr<Directory> here;
  FileError lockError;
  {
    std::unique_ptr<Directory> opened;
    lockError = fs.openDirectory(currentDirectory, opened);
    here = std::move(opened);
  }
  // The lock is tried once without waiting first, so that a run that has to wait says so once.
  std::unique_ptr<HeldLock> lock;
  if (!lockError) lockError = here->lock(kRunLockName, LockMode::NoWait, lock);
  if (lockError.kind() == ErrorKind::WouldBlock && !options.noWait) {
    errorOutput << "kalder: waiting for another run to end (" << kRunLockName << ")\n";
    errorOutput.flush();
    lockError = here->lock(kRunLockName, LockMode::Wait, lock);
  }
  if (lockError.kind() == ErrorKind::WouldBlock) {
    errorOutput << "kalder: another run holds " << kRunLockName << "; nothing done\n";
    return kLockBusyStatus;
  }
  if (lockError) {
    errorOutput << "kalder: cannot lock " << kRunLockName << ": " << runLockRefusal(lockError)
                << "\n";
    return 1;
  }

  // A hand-on an earlier run left cut in two is finished first, in every run.
  const JournalCompletion completion =
      completeHandOffJournal(fs, currentDirectory, errorOutput, here);
  for (const std::string& line : completion.lines) errorOutput << line << "\n";
  errorOutput.flush();

  Cp437Console console(screen);
  HostPlatform host(fs, options.hostRoot, currentDirectory, console, clock);
  host.anchor(here);
  RunOptions run;
  run.ticNames = options.ticNames;
  run.exitStatus = options.exitStatus;
  run.completionLines = completion.lines;
  run.completionFailures = completion.failures;
  run.screenIsErrorOutput = options.screenIsErrorOutput;
  // The CRC-32s the pass reads serve the run.
  CrcMemo memo;
  std::optional<HandOff> handOff;
  if (options.handOff.given) {
    handOff.emplace(host.paths(), *options.handOff.given, options.handOff.hostPath, &memo);
    run.handOff = &*handOff;
  }

  // A run with --skip-empty makes its pass under the locks the run takes, so that no other run's
  // hand-on or rotation is half done in what the pass reads; the run then keeps them.
  std::unique_ptr<HeldLock> handOffLock;
  std::unique_ptr<HeldLock> outputLock;
  if (options.skipEmpty) {
    run.locksTaken =
        lockBeforeRun(host.platform(), run.handOff, errorOutput, handOffLock, outputLock);
    int failures = completion.failures;
    int setUpStatus = 0;
    const PassFinds finds = passBeforeRun(fs, currentDirectory, clock, options, completion,
                                          run.locksTaken ? run.handOff : nullptr, memo, screen,
                                          errorOutput, failures, setUpStatus);
    if (finds == PassFinds::SetUpFault) return setUpStatus;
    if (finds == PassFinds::NothingToDo)
      return options.exitStatus && failures > 0 ? kUndeliveredRunStatus : 0;
  }
  return runKalder(host.platform(), errorOutput, run);
}

}  // namespace kalder
