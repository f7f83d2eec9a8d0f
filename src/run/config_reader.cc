#include "run/config_reader.h"

#include <string_view>

#include "output/description_lines.h"
#include "platform/dos/dos_text.h"

namespace kalder {

std::string widthOptionRange() {
  return "DL" + std::to_string(kMinDescriptionWidth) + " to DL" +
         std::to_string(kMaxDescriptionWidth);
}

namespace {

constexpr int kMaxKeptLines = 6;

bool startsWith(std::string_view text, std::string_view prefix) {
  return left(text, prefix.size()) == prefix;
}

}  // namespace

SettingsOutcome ConfigReader::readSettings(TextFile& file, RunSettings& settings) {
  for (std::string& line : settingsLines_) line.clear();
  keptLineCount_ = 0;
  dlOptionSeen_ = false;
  badWidth_ = false;

  // The first line is read before any end test, so an empty file is a read past its end.
  int number = 0;
  do {
    std::string line = file.readLine();
    ++number;
    // Once six lines are kept, the rest of the file is still read and reported as ignored, even an
    // "END" line. The test also keeps the index below within the array.
    if (startsWith(line, ";") || keptLineCount_ == kMaxKeptLines) {
      if (sink_ != nullptr)
        sink_->settingsLineRead(
            {number, line, 0,
             startsWith(line, ";") ? SettingsLineUse::Comment : SettingsLineUse::Ignored});
      continue;
    }
    const int kept = ++keptLineCount_;
    settingsLines_[kept] = trimTrailingBlanks(line);
    const bool goesOn = takeKeptLine(settings);
    // This comes before the break so that an end line or a bad DL option is reported too.
    if (sink_ != nullptr) {
      const SettingsLineUse use = useOfKeptLine(kept);
      sink_->settingsLineRead({number, line, kept, use,
                               use == SettingsLineUse::WidthOption ? settings.DescriptionWidth : 0,
                               use == SettingsLineUse::ReverseOption && settings.ReverseOrder});
    }
    if (!goesOn) break;
  } while (!file.atEnd());
  return badWidth_ ? SettingsOutcome::BadWidthOption : SettingsOutcome::Read;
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
      if (startsWith(line, "DL") && !applyDlOption(settings)) return false;
      break;
    default:
      break;
  }
  if (keptLineCount_ == kMaxKeptLines && !dlOptionSeen_ && !applyDlOption(settings)) return false;
  return true;
}

// Repeats the case order of takeKeptLine; a change to one needs the same change in the other.
SettingsLineUse ConfigReader::useOfKeptLine(int kept) const {
  const std::string& line = settingsLines_[kept];
  if (startsWith(line, "END")) return SettingsLineUse::EndLine;
  switch (kept) {
    case 1:
      return SettingsLineUse::Title;
    case 2:
      return SettingsLineUse::InboundDirectory;
    case 3:
      return SettingsLineUse::AreaFile;
    case 4:
      return SettingsLineUse::OutputDirectory;
    case kOptionLine:
      if (startsWith(line, "REV")) return SettingsLineUse::ReverseOption;
      return startsWith(line, "DL") ? SettingsLineUse::WidthOption : SettingsLineUse::NoOption;
    default:
      return SettingsLineUse::WidthOption;
  }
}

void ConfigReader::applyReverseOption(RunSettings& settings) {
  if (settingsLines_[kOptionLine] == "REVERSE") settings.ReverseOrder = true;
}

bool ConfigReader::applyDlOption(RunSettings& settings) {
  if (keptLineCount_ == kOptionLine) {
    // A DL option on line 5 takes the place of line 6: no further line is kept.
    dlOptionSeen_ = true;
    keptLineCount_ = kMaxKeptLines;
    settingsLines_[kMaxKeptLines] = settingsLines_[kOptionLine];
  }
  settings.DescriptionWidth = 0;
  // The whole line must match: "DL43" gives 43, while "DL4" or "DL43X" leaves 0 and ends the
  // reading.
  for (int width = kMinDescriptionWidth; width <= kMaxDescriptionWidth; ++width) {
    if (settingsLines_[keptLineCount_] == "DL" + std::to_string(width)) {
      settings.DescriptionWidth = width;
    }
  }
  badWidth_ = settings.DescriptionWidth == 0;
  return !badWidth_;
}

}  // namespace kalder
