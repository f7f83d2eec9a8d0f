#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos/dos_text_files.h"
#include "platform/run_error.h"
#include "support/fixed_clock.h"
#include "support/recording_console.h"
#include "support/test_dos_paths.h"

namespace kalder::fuzz {

// Stops the target with a message when an invariant does not hold.
#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

// The error numbers the error reporter knows: its own reports and the generic one's table.
inline bool knownErrorNumber(int number) {
  static const std::set<int> known = {25, 52, 53, 55, 57, 61, 67, 75, 5,
                                      7,  9,  14, 62, 64, 70, 71, 72, 76};
  return known.count(number) == 1;
}

// One scratch directory for the whole fuzzing process, used as both C:\ and the current
// directory, with the real text files on it.
struct Scratch {
  static std::string makeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalder-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  void write(const std::string& name, const uint8_t* data, size_t size) const {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  std::string dir = makeDirectory();
  testing::TestDosPaths paths{dir, dir};
  DosTextFiles files{paths};
  testing::RecordingConsole console;
  testing::FixedClock clock;
};

}  // namespace kalder::fuzz
