#include "run/run_driver.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/area_file_reader.h"
#include "input/inbound_lister.h"
#include "output/description_lines.h"
#include "output/description_wrapper.h"
#include "output/entry_writer.h"
#include "output/hand_off_journal.h"
#include "platform/run_error.h"
#include "run/config_reader.h"
#include "run/failure_text.h"

namespace kalder {

namespace {

constexpr const char* kSettingUpLine = "                  KALDER is setting up, please hold....";
constexpr const char* kProcessingLine = "                 Processing now, please hold..........";
// After the count of the *.TIC files passed over for their names.
constexpr const char* kOtherTicFilesTail =
    " TIC file(s) not read: their names do not begin with TK (kalder --all-tic reads them)";

// The title drawn in four text lines of two pixel rows each: '#' full block, '^' upper half
// block, '_' lower half block, '.' middle dot (the shadow right of each stroke).
constexpr std::array<std::string_view, 4> kTitleArt = {
    "##. _#^.  _#^#_.  ##.      ##^^#_.  ##^^^^^. ##^^^#_.  ",
    "##_#^.   ##.  ##. ##.      ##.  ##. ##____.  ##___#^.  ",
    "##^#_.   ##^^^##. ##.      ##.  ##. ##.      ##.^#_.   ",
    "##. ^#_. ##.  ##. ##_____. ##__#^.  ##_____. ##.  ##.  ",
};
constexpr const char* kTitleIndent = "         ";

// The code page 437 byte a title placeholder stands for.
char titleByte(char placeholder) {
  switch (placeholder) {
    case '#':
      return '\xDB';
    case '^':
      return '\xDF';
    case '_':
      return '\xDC';
    case '.':
      return '\xFA';
    default:
      return ' ';
  }
}

// A file closed on the way out of a run that has ended: a failing close can change nothing any
// more, so it is passed over.
void closeQuietly(std::unique_ptr<TextFile>& file) {
  std::unique_ptr<TextFile> closing = std::move(file);
  if (closing == nullptr) return;
  try {
    closing->close();
  } catch (const RunError&) {
  }
}

// Closes file for good: it counts as closed even when the system reports a failure.
void closeFile(std::unique_ptr<TextFile>& file) {
  std::unique_ptr<TextFile> closing = std::move(file);
  if (closing != nullptr) closing->close();
}

}  // namespace

RunDriver::RunDriver(Platform& platform, std::ostream& errorOutput, RunOptions options)
    : platform_(platform),
      errorOutput_(errorOutput),
      options_(options),
      log_(platform.files, platform.clock),
      reporting_{platform.console, platform.clock, log_},
      reporter_(reporting_) {}

RunOutcome RunDriver::run() {
  settings_ = RunSettings{};
  counters_ = RunCounters{};
  openPhase_ = OpenPhase::None;
  outcome_ = RunOutcome{};
  outcome_.handOffFailures = options_.completionFailures;
  listedTics_.clear();
  showSettingUpScreen();
  // The reporter writes into the log, so a log that cannot be opened is not its to report.
  if (options_.keepsLog)
    log_.openLog();
  else
    log_.openNowhere();
  try {
    processRun();
  } catch (const RunError& e) {
    outcome_.errorNumber = e.number();
    outcome_.errorPath = e.path();
    outcome_.systemError = e.systemError();
  } catch (const std::bad_alloc&) {
    outcome_.errorNumber = dos_error::kOutOfMemory;
    outcome_.systemError = FileError::of(ErrorKind::OutOfMemory);
  }
  if (outcome_.errorNumber != 0) {
    outcome_.end = RunOutcome::End::Error;
    reporter_.reportRunError(
        outcome_.errorNumber, openPhase_,
        "  kalder: " + failureText(outcome_.errorNumber, openPhase_, outcome_.errorPath,
                                   outcome_.systemError, settings_));
  }
  endRun();
  outcome_.counters = counters_;
  outcome_.openPhase = openPhase_;
  outcome_.exitStatus = exitStatus();
  if (options_.observer != nullptr) options_.observer->runEnded(outcome_);
  return outcome_;
}

int RunDriver::exitStatus() const {
  // A hand-off directory that cannot be used stops the run before it starts, whatever it is asked.
  if (outcome_.end == RunOutcome::End::HandOffRefused) return kHandOffRefusedStatus;
  // Otherwise, without --exit-status every run ends with 0, whatever its report: a mailer's batch
  // may stop at any other status.
  if (!options_.exitStatus) return 0;
  // Each way a run can fall short of the success form and a delivered fms1.app gives the same
  // status: an error report, the description-length report, the failure form, a copy not made.
  // A move into the hand-off directory that fails belongs with them.
  return outcome_.delivered() && outcome_.handOffFailures == 0 ? 0 : kUndeliveredRunStatus;
}

void RunDriver::endRun() {
  closeQuietly(settingsFile_);
  closeQuietly(entryFile_);
  closeQuietly(ticList_);
  try {
    log_.close();
  } catch (const RunError&) {
    // The log is the last file of the run: nothing is left to tell of its failure.
  }
  outputLock_.reset();
  handOffLock_.reset();
}

void RunDriver::alsoOnErrorOutput(const std::string& line) {
  if (options_.screenIsErrorOutput) return;
  platform_.console.flush();
  errorOutput_ << line << "\n";
  errorOutput_.flush();
}

void RunDriver::showSettingUpScreen() {
  Console& console = platform_.console;
  console.clearScreen();
  writeEmptyLines(console, 3);
  console.writeLine(kSettingUpLine);
}

void RunDriver::showTitleScreen() {
  Console& console = platform_.console;
  console.clearScreen();
  writeEmptyLines(console, 5);
  for (const std::string& line : titleLines()) console.writeLine(line);
  writeEmptyLines(console, 5);
  console.writeLine(kProcessingLine);
  writeEmptyLines(console, 2);
}

void RunDriver::processRun() {
  for (const std::string& line : options_.completionLines) log_.writeLogLine(line);
  if (!options_.setUpFault.empty()) {
    log_.writeLogLine(options_.setUpFault);
    outcome_.end = RunOutcome::End::SetUpFault;
    return;
  }
  if (!readSettings()) return;
  if (!handOffUsable()) return;

  // The series moves up before anything is known about the inbound files, and only once no
  // other run works in the output directory. Every run takes the two locks in this order.
  lockHandOffDirectory();
  lockOutputDirectory();
  OutputRotation rotation(platform_.commands, platform_.files, reporting_);
  const SeriesRotation rotated = rotation.rotateEntryFiles(settings_.OutputDirectory);
  if (options_.observer != nullptr) options_.observer->seriesRotated(rotated);
  showTitleScreen();
  // Standard error had them at once; a screen that is standard error needs them no more.
  if (!options_.screenIsErrorOutput)
    for (const std::string& line : options_.completionLines) platform_.console.writeLine(line);

  InboundLister lister(platform_.commands, platform_.files, options_.ticNames);
  lister.runListingCommands(settings_.InboundDirectory);
  // The entry file is written in many short lines: they reach the system in blocks.
  entryFile_ = platform_.files.open(kEntryFilePath, OpenMode::OutputInBlocks);
  auto programs = std::make_unique<ProgramFileTable>();
  lister.loadProgramFileTable(*programs);
  auto areas = std::make_unique<AreaTable>();
  loadAreaTable(*areas);

  runTicLoop(*programs, *areas);
  // The pass of a --skip-empty run has its answer: the run has work.
  if (options_.endsAtFirstEntry && counters_.TicFilesProcessed > 0) return;
  tellOtherTicFiles(programs->OtherTicFileCount);
  finishRun(rotation);
}

// Runs of other KALDER directories may deliver into the same output directory; they take
// turns, so that none moves or replaces a member another one is moving or delivering.
namespace {

void lockHandOff(HandOff& handOff, std::ostream& errorOutput, std::unique_ptr<HeldLock>& held,
                 bool shared = false) {
  if (handOff.lock(shared ? LockMode::SharedNoWait : LockMode::NoWait, held) != DirectoryLock::Busy)
    return;
  errorOutput << kHandOffWaitLine << "\n";
  errorOutput.flush();
  handOff.lock(shared ? LockMode::SharedWait : LockMode::Wait, held);
}

void lockOutput(CommandInterpreter& commands, const std::string& out, std::ostream& errorOutput,
                std::unique_ptr<HeldLock>& held, bool shared = false) {
  if (lockOutputDirectory(commands, out, shared ? LockMode::SharedNoWait : LockMode::NoWait,
                          held) != DirectoryLock::Busy)
    return;
  errorOutput << "kalder: waiting for another run to end (the output directory)\n";
  errorOutput.flush();
  lockOutputDirectory(commands, out, shared ? LockMode::SharedWait : LockMode::Wait, held);
}

}  // namespace

void RunDriver::lockHandOffDirectory() {
  if (options_.handOff == nullptr || options_.locksTaken) return;
  lockHandOff(*options_.handOff, errorOutput_, handOffLock_);
}

void RunDriver::lockOutputDirectory() {
  if (options_.locksTaken) return;
  lockOutput(platform_.commands, settings_.OutputDirectory, errorOutput_, outputLock_);
}

bool lockBeforeRun(Platform& platform, HandOff* handOff, std::ostream& errorOutput,
                   std::unique_ptr<HeldLock>& handOffLock, std::unique_ptr<HeldLock>& outputLock,
                   bool shared) {
  RunSettings settings;
  try {
    std::unique_ptr<TextFile> file = platform.files.open(kSettingsPath, OpenMode::Input);
    ConfigReader().readSettings(*file, settings);
    file->close();
  } catch (const RunError&) {
    // The run reads them again and reports what fails.
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (settings.DescriptionWidth == 0) return false;
  if (handOff != nullptr) {
    if (!handOff->refusal(settings.InboundDirectory, settings.OutputDirectory).empty())
      return false;
    lockHandOff(*handOff, errorOutput, handOffLock, shared);
  }
  lockOutput(platform.commands, settings.OutputDirectory, errorOutput, outputLock, shared);
  return true;
}

bool RunDriver::readSettings() {
  openPhase_ = OpenPhase::SettingsFile;
  settingsFile_ = platform_.files.open(kSettingsPath, OpenMode::Input);
  openPhase_ = OpenPhase::None;
  const SettingsOutcome outcome =
      ConfigReader(options_.observer).readSettings(*settingsFile_, settings_);
  if (outcome == SettingsOutcome::BadWidthOption) {
    // The run ends with the description-length report, which a failing close must not replace.
    closeQuietly(settingsFile_);
  } else {
    closeFile(settingsFile_);
  }
  if (options_.observer != nullptr) options_.observer->settingsRead(settings_);
  // Without a width the first description could not be cut; the run stops here instead.
  if (settings_.DescriptionWidth != 0) return true;
  reporter_.reportMissingWidth();
  outcome_.end = RunOutcome::End::MissingWidth;
  return false;
}

bool RunDriver::handOffUsable() {
  if (options_.handOff == nullptr) return true;
  const std::string reason =
      options_.handOff->refusal(settings_.InboundDirectory, settings_.OutputDirectory);
  if (reason.empty()) return true;
  const std::string line = options_.handOff->refusalLine(reason);
  platform_.console.writeLine(line);
  platform_.console.flush();
  alsoOnErrorOutput(line);
  log_.writeLogLine(line);
  outcome_.end = RunOutcome::End::HandOffRefused;
  outcome_.handOffRefusal = line;
  return false;
}

void RunDriver::loadAreaTable(AreaTable& areas) {
  openPhase_ = OpenPhase::AreaFile;
  std::unique_ptr<TextFile> areaFile =
      platform_.files.open(settings_.AreaFilePath, OpenMode::Input);
  openPhase_ = OpenPhase::None;
  AreaFileReader().loadAreaTable(*areaFile, areas);
  if (options_.observer != nullptr) options_.observer->areaTableLoaded(areas);
}

namespace {

// The TIC loop's side of the reader: wraps the description of a TIC file that yields an entry,
// has the entry written and counts it.
class EntrySink final : public TicEntrySink {
 public:
  EntrySink(const DescriptionWrapper& wrapper, EntryWriter& writer, RunCounters& counters)
      : wrapper_(wrapper), writer_(writer), counters_(counters) {}

  void takeEntry(const TicRecord& record) override {
    lines_.clear();
    if (record.descriptionLines > 0) wrapper_.wrapDescription(record.DescriptionText, lines_);
    areaTagFound_ = writer_.writeEntry(record, lines_);
    ++counters_.TicFilesProcessed;
  }

  // Whether the area file held the tag of the last entry written.
  bool areaTagFound() const { return areaTagFound_; }

 private:
  const DescriptionWrapper& wrapper_;
  EntryWriter& writer_;
  RunCounters& counters_;
  DescriptionLines lines_;
  bool areaTagFound_ = false;
};

// An open text file seen by an observer: every call goes on to the file, and the last line
// read and the lines written since the last take are kept.
class WatchedTextFile final : public TextFile {
 public:
  explicit WatchedTextFile(TextFile& file) : file_(file) {}

  std::string readLine() override { return lastRead_ = file_.readLine(); }
  void readLineInto(std::string& line) override {
    file_.readLineInto(line);
    lastRead_ = line;
  }
  bool atEnd() override { return file_.atEnd(); }
  void writeLine(std::string_view text) override {
    file_.writeLine(text);
    written_.emplace_back(text);
  }
  void close() override { file_.close(); }

  const std::string& lastRead() const { return lastRead_; }
  std::vector<std::string> takeWritten() { return std::exchange(written_, {}); }

 private:
  TextFile& file_;
  std::string lastRead_;
  std::vector<std::string> written_;
};

}  // namespace

void RunDriver::runTicLoop(const ProgramFileTable& programs, const AreaTable& areas) {
  RunObserver* observer = options_.observer;
  // Without an observer the loop works on the files themselves.
  std::optional<WatchedTextFile> watchedEntries;
  if (observer != nullptr) watchedEntries.emplace(*entryFile_);
  TextFile& entries = watchedEntries ? *watchedEntries : *entryFile_;

  const DescriptionWrapper wrapper(settings_.DescriptionWidth);
  EntryWriter writer(settings_.DescriptionWidth, settings_.ReverseOrder, areas, reporting_,
                     entries);
  EntrySink sink(wrapper, writer, counters_);
  TicReader reader(platform_.files, settings_.InboundDirectory, programs, sink, options_.ticNames,
                   options_.handOff);

  counters_.TicFilesAvailable = 0;
  ticList_ = platform_.files.open(kTicListPath, OpenMode::Input);
  std::optional<WatchedTextFile> watchedList;
  if (observer != nullptr) watchedList.emplace(*ticList_);
  TextFile& list = watchedList ? *watchedList : *ticList_;
  TicRecord record;
  while (!list.atEnd()) {
    const bool named = reader.takeTicListLine(list, record);
    if (named) ++counters_.TicFilesAvailable;
    if (named && options_.handOff != nullptr) {
      tellHeldTicFile(record);
      // A TIC file whose file went with another one moves alone, after that one.
      const bool taken = record.noEntry == NoEntry::FileTaken;
      listedTics_.push_back({record.TicPath, taken ? std::string() : record.NamedFilePath,
                             record.noEntry == NoEntry::None, yieldsNoEntryEver(record),
                             noEntryReason(record), record.fileTakenBy,
                             taken ? record.NamedFilePath : std::string()});
    }
    if (observer != nullptr) {
      const std::vector<std::string> entryLines = watchedEntries->takeWritten();
      observer->ticListLineRead({watchedList->lastRead(), named ? &record : nullptr, entryLines,
                                 !entryLines.empty() && sink.areaTagFound()});
    }
    if (options_.endsAtFirstEntry && counters_.TicFilesProcessed > 0) break;
  }
}

void RunDriver::tellHeldTicFile(const TicRecord& record) {
  if (!waitsForHandOff(record)) return;
  const std::string line = waitingLine(record);
  reporting_.tell(line);
  // A pair held back by a failure is one: a monitor of standard error sees it.
  if (record.holdFailed) {
    ++outcome_.handOffFailures;
    alsoOnErrorOutput(line);
  }
}

void RunDriver::tellOtherTicFiles(int count) {
  if (count == 0) return;
  reporting_.tell("  " + std::to_string(count) + kOtherTicFilesTail);
}

void RunDriver::finishRun(OutputRotation& rotation) {
  platform_.console.clearScreen();
  // Both files are closed before the copy reads the entry file and the deletions remove the list.
  closeFile(entryFile_);
  closeFile(ticList_);
  const Delivery delivery = rotation.deliverEntryFile(settings_.OutputDirectory);
  const bool copied = delivery == Delivery::Copied;
  outcome_.delivery = delivery;
  // The moves come after the delivery: a kill before them leaves the files in the inbound, and
  // the next run delivers them again rather than losing one.
  handOnTicFiles(counters_.TicFilesProcessed >= 1 && copied);

  writeEmptyLines(platform_.console, 3);
  EndReport(reporting_)
      .writeRunSummary(counters_, kEntryFilePath, settings_.OutputDirectory, copied);
}

void RunDriver::handOnTicFiles(bool delivered) {
  HandOff* handOff = options_.handOff;
  if (handOff == nullptr) return;
  std::vector<HandOff::Pair> pairs;
  std::vector<const ListedTic*> going;
  for (const ListedTic& tic : listedTics_) {
    if (tic.entry ? !delivered : !tic.never) continue;
    int with = -1;
    if (!tic.takenBy.empty()) {
      // Only with the TIC file that took its file; when that one stays, so does this one.
      for (size_t i = 0; i < going.size() && with < 0; ++i)
        if (going[i]->ticPath == tic.takenBy) with = static_cast<int>(i);
      if (with < 0) continue;
    }
    pairs.push_back({tic.ticPath, tic.filePath, tic.sharedFilePath, with});
    going.push_back(&tic);
  }
  if (pairs.empty()) return;
  const std::vector<HandOffMove> moves = handOff->handOn(pairs);
  for (size_t i = 0; i < moves.size(); ++i) {
    const HandOffMove& move = moves[i];
    const std::string reason = going[i]->entry ? std::string() : going[i]->reason;
    const std::string line = move.line(reason);
    if (move.result != HandOffMove::Result::Moved) {
      ++outcome_.handOffFailures;
      // A failed move is mailed by cron and seen by a monitor of standard error.
      alsoOnErrorOutput(line);
    } else {
      ++outcome_.handedOn;
    }
    if (options_.observer != nullptr) options_.observer->handedOn(move, reason);
    if (!line.empty()) reporting_.tell(line);
  }
  if (outcome_.handedOn > 0) reporting_.tell(handOff->handedOnLine(outcome_.handedOn));
}

std::array<std::string, 4> titleLines() {
  std::array<std::string, 4> lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i] = kTitleIndent;
    for (char placeholder : kTitleArt[i]) lines[i] += titleByte(placeholder);
  }
  return lines;
}

int runKalder(Platform& platform, std::ostream& errorOutput, RunOptions options) {
  RunDriver driver(platform, errorOutput, options);
  try {
    return driver.run().exitStatus;
  } catch (const RunError& e) {
    // Some refusals (a log already open, an unusable name) come from no system call.
    std::string reason =
        e.systemError() ? e.systemError().text() : "DOS error " + std::to_string(e.number());
    platform.console.flush();
    errorOutput << "kalder: cannot write its log " << kLogPath << ": " << reason << "\n";
    return 1;
  }
}

}  // namespace kalder
