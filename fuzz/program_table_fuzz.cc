// Fuzzes the loading of the all-files listing into the program-file table, and a lookup.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "input/inbound_lister.h"
#include "support/recording_command_interpreter.h"

using namespace kalder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.write("ticpglst.txt", data, size);
  testing::RecordingCommandInterpreter commands;
  InboundLister lister(commands, scratch.files);
  ProgramFileTable table;
  try {
    lister.loadProgramFileTable(table);
  } catch (const RunError& e) {
    // No table's size ends a reading: only an empty listing does.
    FUZZ_CHECK(e.number() == 62);
    return 0;
  }
  FUZZ_CHECK(table.ListingLineCount >= 1);
  for (const auto& slot : table.slots) {
    FUZZ_CHECK(slot.ListedName.size() <= 12);
    FUZZ_CHECK(slot.SizeColumn.size() <= 9);
    FUZZ_CHECK(slot.ListedName.empty() == slot.SizeColumn.empty() || slot.SizeColumn.empty());
    for (char c : slot.ListedName) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  }
  // No table's size ends a lookup, however long the listing.
  findProgramFile(table, "NODEDIFF A23");
  return 0;
}
