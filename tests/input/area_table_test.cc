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

// An expected empty string means that no code was found. A slot whose code was never taken is
// passed over even if its tag is equal, so the second UTILS slot can answer for the first.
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
    // The count is raised before it serves as the slot number, so the first area lands in slot 1
    // and the count ends at the last slot filled.
    for (const Area& a : c.areas) areas.slot(++areas.AreaCount) = {a.tag, a.code, a.codeTaken};
    EXPECT_EQ(findAreaCode(areas, c.tag), c.code) << "searched";
    areas.buildIndex();
    EXPECT_EQ(findAreaCode(areas, c.tag), c.code) << "indexed";
  }
}

// The index answers as the search does, and a change after it was built is not missed.
TEST(AreaTable, TheIndexFollowsTheTable) {
  constexpr int kAreas = 300;
  AreaTable areas;
  for (int k = 1; k <= kAreas; ++k)
    areas.slot(k) = {testing::numbered("TAG", k % 7), testing::numbered("C", k), k % 3 != 0};
  areas.AreaCount = kAreas;
  areas.buildIndex();
  for (int t = 0; t < 7; ++t) {
    const std::string tag = testing::numbered("TAG", t);
    SCOPED_TRACE(tag);
    std::string searched;
    for (int k = 1; k <= kAreas && searched.empty(); ++k)
      if (k % 7 == t && k % 3 != 0) searched = testing::numbered("C", k);
    EXPECT_EQ(findAreaCode(areas, tag), searched);
  }

  areas.slot(300) = {"NEW", "NEW", true};
  EXPECT_EQ(findAreaCode(areas, "NEW"), "NEW");
  areas.buildIndex();
  areas.AreaCount = 299;
  EXPECT_EQ(findAreaCode(areas, "NEW"), "");
}

// The table has no fixed size: an area file of hubs' size is read whole, and a tag in its last
// area is found, by the index and by the search; only a slot below 1 is error 9.
TEST(AreaTable, HoldsEveryAreaHoweverMany) {
  constexpr int kAreas = 1000;
  AreaTable areas;
  for (int k = 1; k <= kAreas; ++k)
    areas.slot(k) = {testing::numbered("TAG", k), testing::numbered("C", k % 1000), true};
  areas.AreaCount = kAreas + 1;  // one more "AREA" line without its slot written
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "searched");
    if (indexed) areas.buildIndex();
    EXPECT_EQ(findAreaCode(areas, "TAG1000"), "C0");
    EXPECT_EQ(findAreaCode(areas, "TAG301"), "C301");
    EXPECT_EQ(findAreaCode(areas, "UNKNOWN"), "");
  }
  const AreaTable& constAreas = areas;
  EXPECT_EQ(constAreas.slot(kAreas + 5).AreaTag, "");
  for (int k : {0, -1}) {
    SCOPED_TRACE(k);
    testing::expectRunError(9, [&] { areas.slot(k); });
    testing::expectRunError(9, [&] { constAreas.slot(k); });
  }
}

}  // namespace
}  // namespace kalder
