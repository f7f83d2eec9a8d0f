#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "input/area_table.h"
#include "input/inbound_lister.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos/dos_paths.h"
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

// What a dry run found, told by the run as it goes, and the report made of it: the settings, the
// area file, the series in the output directory, the inbound's TIC files, and the run's end.
class CheckReport final : public RunObserver {
 public:
  // hostPaths looks at the host as it is (the run's own changes are not on it); names are the
  // TIC names the run takes.
  CheckReport(DosPaths& hostPaths, TicNames names);

  void settingsLineRead(int number, const std::string& text, int kept,
                        SettingsLineUse use) override;
  void settingsRead(const RunSettings& settings) override;
  void areaTableLoaded(const AreaTable& areas) override;
  void ticListLineRead(const std::string& listLine, const TicRecord* record,
                       const std::vector<std::string>& entryLines) override;
  void runEnded(const RunOutcome& outcome) override;

  // Writes the report, given the run's changes and its last screen, and returns the exit status:
  // 0 when the run ends with the success form and delivers, else kCheckFindsFaultStatus.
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
  std::string verdict() const;
  std::string missingWidthCause() const;
  // What the host holds at dosPath, said against what it must be.
  std::string hostState(const std::string& dosPath, bool directory) const;
  // The numbers n of the files fms<n>.app in the output directory, ascending.
  std::vector<int> seriesMembers() const;
  bool delivers() const;

  DosPaths& hostPaths_;
  TicNames names_;
  std::vector<SettingsLine> settingsLines_;
  std::optional<RunSettings> settings_;
  std::optional<AreaTable> areas_;
  std::vector<TicFile> ticFiles_;
  std::optional<RunOutcome> outcome_;
};

// A dry run of KALDER in currentDirectory (hostRoot is the host directory "C:\" maps to): the
// whole run on a ShadowFileSystem, with the report on out. Takes no lock and changes nothing.
// Returns the report's exit status, or 1 with a message on errorOutput when the log could not be
// opened (a run would stop there).
// host is the real file system, read and never changed.
int checkKalder(FileSystem& host, const std::string& hostRoot, const std::string& currentDirectory,
                Clock& clock, TicNames names, std::ostream& out, std::ostream& errorOutput);

}  // namespace kalder
