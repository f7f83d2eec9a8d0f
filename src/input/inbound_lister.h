#pragma once

#include <string_view>

#include "input/program_file_table.h"
#include "platform/command_interpreter.h"
#include "platform/text_files.h"
#include "run/run_settings.h"

namespace kalder {

// Takes stock of the inbound directory: has the command interpreter list it into the TIC list
// and the all-files listing, and reads the latter into a ProgramFileTable.
class InboundLister {
 public:
  InboundLister(CommandInterpreter& commands, TextFiles& files);

  // "dir " + InboundDirectory + "*.tic > ticlist.txt", then the same with "*.* > ticpglst.txt".
  // Their outcome is not examined.
  void runListingCommands(const RunSettings& settings);

  // Reads .\ticpglst.txt to its end into table and sets counters.ListingLineCount. Throws
  // RunError 53 when the listing is missing, 62 when it is empty, 9 for a program-file line
  // beyond line 300.
  void loadProgramFileTable(ProgramFileTable& table, RunCounters& counters);

 private:
  CommandInterpreter& commands_;
  TextFiles& files_;
};

// The slot whose ListedName equals key, searched from slot ListingLineCount down to slot 1, so
// the later of two equal names wins; nullptr when none does. Throws RunError 9 when
// ListingLineCount is beyond the table.
const ProgramFileSlot* findProgramFile(const ProgramFileTable& table, const RunCounters& counters,
                                       std::string_view key);

}  // namespace kalder
