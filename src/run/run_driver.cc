#include "run/run_driver.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "input/area_file_reader.h"
#include "input/inbound_lister.h"
#include "input/tic_reader.h"
#include "output/description_wrapper.h"
#include "output/entry_writer.h"
#include "platform/run_error.h"
#include "run/config_reader.h"

namespace kalder {

namespace {

constexpr const char* kSettingUpLine = "                  KALDER is setting up, please hold....";
constexpr const char* kProcessingLine = "                 Processing now, please hold..........";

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

void writeEmptyLines(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.writeLine("");
}

// At the end of a run a file that fails to close is past saving; the run ends all the same.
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

RunDriver::RunDriver(Platform& platform)
    : platform_(platform),
      log_(platform.files, platform.console, platform.clock),
      reporter_(platform.console, platform.clock, log_, [this] { endRun(); }) {}

void RunDriver::run() {
  settings_ = RunSettings{};
  counters_ = RunCounters{};
  openPhase_ = kOpenPhaseNone;
  showSettingUpScreen();
  // The reporter writes into the log, so a log that cannot be opened is not its to report.
  log_.openLog();
  try {
    processRun();
  } catch (const RunError& e) {
    reporter_.reportRunError(e.number(), openPhase_);
  } catch (const std::bad_alloc&) {
    reporter_.reportRunError(dos_error::kOutOfMemory, openPhase_);
  }
}

void RunDriver::endRun() {
  closeQuietly(entryFile_);
  closeQuietly(ticList_);
  try {
    log_.close();
  } catch (const RunError&) {
  }
  throw RunEnded{0};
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
  ConfigReader(platform_.files, reporter_, openPhase_).readSettings(settings_);

  // The series moves up before anything is known about the inbound files.
  OutputRotation rotation(platform_.commands, platform_.files, platform_.console, log_);
  rotation.rotateEntryFiles(settings_);
  showTitleScreen();

  InboundLister lister(platform_.commands, platform_.files);
  lister.runListingCommands(settings_);
  entryFile_ = platform_.files.open(kEntryFilePath, OpenMode::Output);
  auto programs = std::make_unique<ProgramFileTable>();
  lister.loadProgramFileTable(*programs, counters_);
  auto areas = std::make_unique<AreaTable>();
  loadAreaTable(*areas);

  runTicLoop(*programs, *areas);
  finishRun(rotation);
}

void RunDriver::loadAreaTable(AreaTable& areas) {
  openPhase_ = kOpenPhaseAreaFile;
  std::unique_ptr<TextFile> areaFile =
      platform_.files.open(settings_.AreaFilePath, OpenMode::Input);
  openPhase_ = kOpenPhaseNone;
  AreaFileReader().loadAreaTable(*areaFile, areas);
}

void RunDriver::runTicLoop(const ProgramFileTable& programs, const AreaTable& areas) {
  DescriptionWrapper wrapper(settings_, counters_);
  EntryWriter writer(settings_, areas, platform_.clock, platform_.console, log_, *entryFile_);
  TicReader reader(platform_.files, settings_, counters_, programs, wrapper, writer);

  counters_.TicFilesAvailable = 0;
  ticList_ = platform_.files.open(kTicListPath, OpenMode::Input);
  while (!ticList_->atEnd()) reader.takeTicListLine(*ticList_);
}

void RunDriver::finishRun(OutputRotation& rotation) {
  platform_.console.clearScreen();
  // Both files are closed before the copy reads the entry file and the deletions remove the list.
  closeFile(entryFile_);
  closeFile(ticList_);
  bool copied = rotation.deliverEntryFile(settings_);

  writeEmptyLines(platform_.console, 3);
  log_.writeRunSummary(counters_, settings_.OutputDirectory, copied);
  endRun();
}

std::array<std::string, 4> titleLines() {
  std::array<std::string, 4> lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i] = kTitleIndent;
    for (char placeholder : kTitleArt[i]) lines[i] += titleByte(placeholder);
  }
  return lines;
}

int runKalder(Platform& platform, std::ostream& errorOutput) {
  RunDriver driver(platform);
  try {
    driver.run();
  } catch (const RunEnded& ended) {
    return ended.status;
  } catch (const RunError& e) {
    // Some refusals (a log already open, an unusable name) come from no system call.
    std::string reason =
        e.osError() != 0 ? std::strerror(e.osError()) : "DOS error " + std::to_string(e.number());
    errorOutput << "KALDER cannot write its log .\\kalder.log: " << reason << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kalder
