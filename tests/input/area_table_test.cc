#include "input/area_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_run_error.h"
#include "support/numbered.h"

namespace kalder {
namespace {

const std::string kNul3(3, '\0');

struct Area {
  const char* tag;
  std::string code;
  bool codeTaken;
};

TEST(AreaTable, FindsTheCodeOfTheFirstEqualTagWithACode) {
  struct Case {
    const char* name;
    std::vector<Area> areas;
    const char* tag;
    std::string code;
  };
  const Case cases[] = {
      {"empty table", {}, "UTILS", ""},
      {"lower slot wins", {{"UTILS", "UTL", true}, {"UTILS", "XXX", true}}, "UTILS", "UTL"},
      {"slot without code passed over",
       {{"UTILS", kNul3, false}, {"UTILS", "UT2", true}},
       "UTILS",
       "UT2"},
      {"only slots without code", {{"UTILS", kNul3, false}}, "UTILS", ""},
      {"AREA line without a blank against an empty tag", {{"", kNul3, false}}, "", ""},
      {"empty tag with a code", {{"X", "XXX", true}, {"", "EMP", true}}, "", "EMP"},
      {"shorter table tag", {{"UTIL", "UTL", true}}, "UTILS", ""},
      {"longer table tag", {{"UTILS", "UTL", true}}, "UTIL", ""},
      {"case counts", {{"UTILS", "UTL", true}}, "utils", ""},
      {"code as it stands", {{"GAMES", " ab", true}}, "GAMES", " ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaTable areas;
    for (const Area& a : c.areas) areas.slot(++areas.AreaCount) = {a.tag, a.code, a.codeTaken};
    EXPECT_EQ(findAreaCode(areas, c.tag), c.code);
  }
}

TEST(AreaTable, SearchPassingSlot300IsError9) {
  AreaTable areas;
  for (int k = 1; k <= kAreaSlotCount; ++k)
    areas.slot(k) = {testing::numbered("TAG", k), "XXX", true};
  areas.AreaCount = kAreaSlotCount + 1;
  EXPECT_EQ(findAreaCode(areas, "TAG300"), "XXX");
  testing::expectRunError(9, [&] { findAreaCode(areas, "UNKNOWN"); });
}

TEST(AreaTable, SlotsOutsideOneTo300AreError9) {
  AreaTable areas;
  const AreaTable& constAreas = areas;
  for (int k : {0, -1, kAreaSlotCount + 1}) {
    SCOPED_TRACE(k);
    testing::expectRunError(9, [&] { areas.slot(k); });
    testing::expectRunError(9, [&] { constAreas.slot(k); });
  }
}

}  // namespace
}  // namespace kalder
