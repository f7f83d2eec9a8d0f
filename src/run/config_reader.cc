#include "run/config_reader.h"

#include <string_view>

#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

constexpr int kMaxKeptLines = 6;
constexpr int kOptionLine = 5;

bool startsWith(std::string_view text, std::string_view prefix) {
  return left(text, prefix.size()) == prefix;
}

}  // namespace

ConfigReader::ConfigReader(TextFiles& files, ErrorReporter& reporter, int& openPhase)
    : files_(files), reporter_(reporter), openPhase_(openPhase) {}

void ConfigReader::readSettings(RunSettings& settings) {
  for (std::string& line : settingsLines_) line.clear();
  openPhase_ = kOpenPhaseSettings;
  keptLineCount_ = 0;
  settingsFile_ = files_.open(kSettingsPath, OpenMode::Input);
  dlOptionSeen_ = false;
  openPhase_ = kOpenPhaseNone;

  // The first line is read before any end test, so an empty file is a read past its end.
  do {
    std::string line = settingsFile_->readLine();
    if (startsWith(line, ";") || keptLineCount_ == kMaxKeptLines) continue;
    ++keptLineCount_;
    settingsLines_[keptLineCount_] = trimTrailingBlanks(line);
    if (!takeKeptLine(settings)) break;
  } while (!settingsFile_->atEnd());
  closeSettingsFile();

  // Without a DL option the first description could not be cut; the run stops here instead.
  if (settings.DescriptionWidth == 0) reporter_.reportMissingWidth();
}

bool ConfigReader::takeKeptLine(RunSettings& settings) {
  const std::string& line = settingsLines_[keptLineCount_];
  if (startsWith(line, "END")) return false;
  switch (keptLineCount_) {
    case 2:
      settings.InboundDirectory = line;
      break;
    case 3:
      settings.AreaFilePath = line;
      break;
    case 4:
      settings.OutputDirectory = line;
      break;
    case kOptionLine:
      if (startsWith(line, "REV")) applyReverseOption(settings);
      if (startsWith(line, "DL")) applyDlOption(settings);
      break;
    default:
      break;
  }
  if (keptLineCount_ == kMaxKeptLines && !dlOptionSeen_) applyDlOption(settings);
  return true;
}

void ConfigReader::applyReverseOption(RunSettings& settings) {
  if (settingsLines_[kOptionLine] == "REVERSE") settings.ReverseOrder = true;
}

void ConfigReader::applyDlOption(RunSettings& settings) {
  if (keptLineCount_ == kOptionLine) {
    // A DL option on line 5 takes the place of line 6: no further line is kept.
    dlOptionSeen_ = true;
    keptLineCount_ = kMaxKeptLines;
    settingsLines_[kMaxKeptLines] = settingsLines_[kOptionLine];
  }
  settings.DescriptionWidth = 0;
  for (int width = 40; width <= 46; ++width) {
    if (settingsLines_[keptLineCount_] == "DL" + std::to_string(width)) {
      settings.DescriptionWidth = width;
    }
  }
  if (settings.DescriptionWidth == 0) {
    // The run ends with the report; the file goes the way of every file at the end of a run,
    // and a failing close cannot replace the report with another.
    try {
      closeSettingsFile();
    } catch (const RunError&) {
    }
    reporter_.reportMissingWidth();
  }
}

void ConfigReader::closeSettingsFile() {
  std::unique_ptr<TextFile> file = std::move(settingsFile_);
  if (file != nullptr) file->close();
}

}  // namespace kalder
