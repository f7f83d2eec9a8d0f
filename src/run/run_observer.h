#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/area_table.h"
#include "input/tic_record.h"
#include "output/hand_off.h"
#include "output/output_rotation.h"
#include "report/end_report.h"
#include "report/error_reporter.h"
#include "run/config_reader.h"
#include "run/run_settings.h"

namespace kalder {

// How a run ended.
struct RunOutcome {
  enum class End {
    Summary,       // the end report: the success or the failure form
    MissingWidth,  // the description-length report
    Error,         // the report of a run-time error
    // The hand-off directory cannot be used with this inbound: the run went no further than the
    // settings and exits with status 1.
    HandOffRefused,
    // A run with --skip-empty whose inbound setting cannot be right: it wrote its log's header
    // and the line that says why, and nothing else.
    SetUpFault,
  };
  End end = End::Summary;
  RunCounters counters;
  // Whether the delivery copied and why not; for a run that came to the delivery.
  std::optional<Delivery> delivery;
  // For End::Error: the DOS error number, the path it met, the system's code behind it (0 for
  // none), the open phase.
  int errorNumber = 0;
  std::string errorPath;
  FileError systemError;
  OpenPhase openPhase = OpenPhase::None;
  std::string handOffRefusal;  // for End::HandOffRefused: the line the run gave
  // Moves into the hand-off directory that were not made, the completion of an earlier run's
  // journal included, and the pairs moved.
  int handOffFailures = 0;
  int handedOn = 0;
  int exitStatus = 0;  // the run's exit status

  // The run ended with the success form and its entries reached the output directory as
  // fms1.app.
  bool delivered() const {
    return end == End::Summary && counters.TicFilesProcessed >= 1 && copied();
  }
  // The entry work file reached the output directory.
  bool copied() const { return delivery == Delivery::Copied; }
  // The run ended with the end report and wrote no entry: no TIC file of the listing has its
  // file. A run with --skip-empty changes nothing then.
  bool yieldsNoEntry() const { return end == End::Summary && counters.TicFilesProcessed == 0; }
};

// A line of the TIC list as the run handled it.
struct TicListLine {
  const std::string& text;
  const TicRecord* record;  // the TIC file read when the line names one, else nullptr
  // The lines of the entry it wrote, in file order; none when it yielded no entry.
  const std::vector<std::string>& entryLines;
  bool areaTagFound;  // for an entry: the area file held its tag (else the code is "...")
};

// Told what a run finds, step by step, without any say in it: a dry run reports from it. Each
// call comes at most once per run except settingsLineRead, ticListLineRead and handedOn, in the
// run's order; a run that ends early makes only the calls up to its end, then runEnded.
class RunObserver : public SettingsLineSink {
 public:
  void settingsLineRead(const SettingsLine&) override {}
  // The settings file has been read (also when no width was given).
  virtual void settingsRead(const RunSettings&) {}
  // The rotation has moved the series up.
  virtual void seriesRotated(const SeriesRotation&) {}
  virtual void areaTableLoaded(const AreaTable&) {}
  // One line of the TIC list has been handled.
  virtual void ticListLineRead(const TicListLine&) {}
  // A TIC file was moved into the hand-off directory, or its move failed; reason is why it yields
  // no entry, empty for a TIC file whose entry was delivered.
  virtual void handedOn(const HandOffMove& /*move*/, const std::string& /*reason*/) {}
  virtual void runEnded(const RunOutcome&) {}
};

}  // namespace kalder
