// Fuzzes the area file reader.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "input/area_file_reader.h"

using namespace kalder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one directory serves the whole process; the write below truncates KALDER.ARE, so no
  // bytes of a longer earlier input remain.
  static fuzz::Scratch scratch;
  scratch.write("KALDER.ARE", data, size);
  AreaTable table;
  try {
    auto file = scratch.files.open(".\\KALDER.ARE", OpenMode::Input);
    AreaFileReader().loadAreaTable(*file, table);
  } catch (const RunError& e) {
    // No table's size ends a reading: only an empty file does.
    FUZZ_CHECK(e.number() == 62);
    return 0;
  }
  FUZZ_CHECK(table.AreaCount >= 0);
  const int used = table.AreaCount;
  // Slots count from 1 and the loop goes one past the count: with two areas loaded, k = 3 must
  // find a slot that is still blank.
  for (int k = 1; k <= used + 1; ++k) {
    const AreaSlot& slot = table.slot(k);
    FUZZ_CHECK(slot.AreaCode.size() == 3);
    FUZZ_CHECK(slot.AreaTag.find(' ') == std::string::npos);
    if (k > used) FUZZ_CHECK(slot.AreaTag.empty() && !slot.codeTaken);
    if (!slot.codeTaken) FUZZ_CHECK(slot.AreaCode == std::string(3, '\0'));
    for (char c : slot.AreaTag) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  }
  // The loaded table answers from its index; a copy taken to change searches its slots.
  AreaTable searched = table;
  searched.slot(1);
  for (int k = 1; k <= used + 1; ++k) {
    // The last pass looks up a tag with spaces, which the checks above rule out for loaded slots,
    // so it exercises a miss.
    const std::string tag = k <= used ? table.slot(k).AreaTag : "NO SUCH TAG";
    // Zero means nothing was thrown, and a lookup that throws leaves its code empty, so one
    // comparison covers both outcomes.
    int indexedError = 0, searchedError = 0;
    std::string indexedCode, searchedCode;
    try {
      indexedCode = findAreaCode(table, tag);
    } catch (const RunError& e) {
      indexedError = e.number();
    }
    try {
      searchedCode = findAreaCode(searched, tag);
    } catch (const RunError& e) {
      searchedError = e.number();
    }
    FUZZ_CHECK(indexedError == searchedError && indexedCode == searchedCode);
  }
  return 0;
}
