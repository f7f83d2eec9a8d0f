// Fuzzes the TIC file reader together with the wrapper and the entry writer: the input is one TIC
// file; the listing holds its likely program files with full-width size columns.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "input/area_file_reader.h"
#include "input/inbound_lister.h"
#include "input/tic_reader.h"
#include "output/description_lines.h"
#include "output/description_wrapper.h"
#include "output/entry_writer.h"
#include "report/run_log.h"
#include "support/recording_command_interpreter.h"

using namespace kalder;

namespace {

const char kListing[] =
    "\r\n Volume in drive C has no label\r\n Directory of .\\IN\r\n\r\n"
    "NODEDIFF A23     18244 01-01-23  12:00a\r\n"
    "FOO      ZIP       912 03-15-94   9:05a\r\n"
    "README             120 03-15-94   9:05a\r\n"
    "GO       BAT        12 03-15-94   9:05a\r\n"
    "        4 file(s)      19288 bytes\r\n";
const char kAreas[] =
    "AREA D:\\FILES\\UTIL UTILS\r\n  1:123/45 PASSWORD\r\nCode UTL\r\n"
    "AREA D:\\FILES\\NODEDIFF NODEDIFF\r\n  1:123/45 PASSWORD\r\nCode NOD\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  static bool prepared = false;
  if (!prepared) {
    std::filesystem::create_directories(scratch.dir + "/IN");
    scratch.write("ticpglst.txt", reinterpret_cast<const uint8_t*>(kListing), sizeof kListing - 1);
    scratch.write("KALDER.ARE", reinterpret_cast<const uint8_t*>(kAreas), sizeof kAreas - 1);
    prepared = true;
  }
  if (size < 1) return 0;
  const int width = 40 + data[0] % 7;
  const bool reverseOrder = (data[0] & 0x80) != 0;
  scratch.write("IN/TK000001.TIC", data + 1, size - 1);
  scratch.write("kalder.log", data, 0);
  scratch.write("ticlist.txt", reinterpret_cast<const uint8_t*>("TK000001 TIC\r\n"), 14);
  scratch.console.events.clear();

  testing::RecordingCommandInterpreter commands;
  ProgramFileTable programs;
  InboundLister(commands, scratch.files).loadProgramFileTable(programs);
  AreaTable areas;
  auto areaFile = scratch.files.open(".\\KALDER.ARE", OpenMode::Input);
  AreaFileReader().loadAreaTable(*areaFile, areas);

  RunLog log(scratch.files, scratch.clock);
  log.openLog();
  {
    auto entryFile = scratch.files.open(kEntryFilePath, OpenMode::Output);
    const DescriptionWrapper wrapper(width);
    EntryWriter writer(width, reverseOrder, areas, Reporting{scratch.console, scratch.clock, log},
                       *entryFile);
    // Wraps and writes as the run's TIC loop does, checking the wrapped lines on the way.
    struct Sink final : TicEntrySink {
      Sink(const DescriptionWrapper& w, EntryWriter& e, int wd)
          : wrapper(w), writer(e), width(wd) {}
      void takeEntry(const TicRecord& record) override {
        DescriptionLines lines;
        if (record.descriptionLines > 0) wrapper.wrapDescription(record.DescriptionText, lines);
        for (int k = 1; k <= 6; ++k) {
          const std::string& slot = lines.slot(k);
          FUZZ_CHECK(slot.empty() || slot.size() == static_cast<size_t>(width));
          if (k > 4) FUZZ_CHECK(slot.empty());
        }
        writer.writeEntry(record, lines);
      }
      const DescriptionWrapper& wrapper;
      EntryWriter& writer;
      int width;
    } sink(wrapper, writer, width);
    TicReader reader(scratch.files, ".\\IN\\", programs, sink);
    auto list = scratch.files.open(kTicListPath, OpenMode::Input);
    TicRecord record;
    try {
      while (!list->atEnd()) reader.takeTicListLine(*list, record);
    } catch (const RunError& e) {
      FUZZ_CHECK(fuzz::knownErrorNumber(e.number()));
      FUZZ_CHECK(false);  // a TIC file that exists never fails the run
    }
    list->close();
    entryFile->close();
  }
  // Every entry line has its columns: 12 + 9 + 2 + 8 + 2 + W + 3 characters before CR LF, as the
  // listed names and size columns have their full widths.
  std::ifstream in(scratch.dir + "/FMS1.APP", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t lines = 0;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(end - start == 36 + static_cast<size_t>(width));
    start = end + 2;
    ++lines;
  }
  FUZZ_CHECK(lines <= 4);  // one TIC file, at most one entry of at most four lines
  return 0;
}
