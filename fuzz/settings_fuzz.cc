// Fuzzes the settings reader with arbitrary kalder.cfg contents.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "run/config_reader.h"

using namespace kalder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  scratch.write("kalder.cfg", data, size);
  RunSettings settings;
  try {
    auto file = scratch.files.open(kSettingsPath, OpenMode::Input);
    const SettingsOutcome outcome = ConfigReader().readSettings(*file, settings);
    file->close();
    // A width is chosen, or none is, and a bad DL option always leaves none.
    FUZZ_CHECK(settings.DescriptionWidth == 0 ||
               (settings.DescriptionWidth >= 40 && settings.DescriptionWidth <= 46));
    FUZZ_CHECK(outcome == SettingsOutcome::Read || settings.DescriptionWidth == 0);
  } catch (const RunError& e) {
    FUZZ_CHECK(fuzz::knownErrorNumber(e.number()));
    if (e.number() != 62) std::fprintf(stderr, "error %d on %s\n", e.number(), e.path().c_str());
    FUZZ_CHECK(e.number() == 62);  // the only failure an existing settings file can cause
  }
  return 0;
}
