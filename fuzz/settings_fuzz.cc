// Fuzzes the settings reader with arbitrary kalder.cfg contents.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "report/error_reporter.h"
#include "report/run_log.h"
#include "run/config_reader.h"

using namespace kalder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.write("kalder.cfg", data, size);
  scratch.write("kalder.log", data, 0);
  scratch.console.events.clear();

  RunLog log(scratch.files, scratch.console, scratch.clock);
  log.openLog();
  ErrorReporter reporter(scratch.console, scratch.clock, log, [] { throw RunEnded{0}; });
  int openPhase = 0;
  RunSettings settings;
  try {
    ConfigReader(scratch.files, reporter, openPhase).readSettings(settings);
    // A reading that returns has chosen a width.
    FUZZ_CHECK(settings.DescriptionWidth >= 40 && settings.DescriptionWidth <= 46);
  } catch (const RunEnded& e) {
    FUZZ_CHECK(e.status == 0);
  } catch (const RunError& e) {
    FUZZ_CHECK(fuzz::knownErrorNumber(e.number()));
    if (e.number() != 62) std::fprintf(stderr, "error %d on %s\n", e.number(), e.path().c_str());
    FUZZ_CHECK(e.number() == 62);  // the only failure an existing settings file can cause
  }
  FUZZ_CHECK(openPhase == 0);
  FUZZ_CHECK(scratch.console.bells() == 0);
  return 0;
}
