/*
 * Checks the table from errno to DOS error number and the values a RunError carries. Several errno
 * values share one number, such as ENOSPC and EDQUOT at 61, so the way back is ambiguous;
 * osError() keeps the original.
 */
#include "platform/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kalder {
namespace {

TEST(RunError, ErrnoBecomesItsDosErrorNumber) {
  struct Case {
    int error;
    int number;
  } cases[] = {
      {ENOENT, 53},       {ENOTDIR, 76}, {EACCES, 75}, {EPERM, 75},  {EROFS, 75},  {EISDIR, 75},
      {EBUSY, 70},        {ETXTBSY, 70}, {ENOSPC, 61}, {EDQUOT, 61}, {EMFILE, 67}, {ENFILE, 67},
      {ENAMETOOLONG, 64}, {ELOOP, 64},   {EIO, 57},    {ENXIO, 25},  {ENODEV, 25}, {ENOMEM, 7},
      {EINVAL, 57},       {EXDEV, 57},   {0, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(errorNumberFor(c.error), c.number);
  }
}

TEST(RunError, CarriesNumberPathAndSystemError) {
  RunError error(61, "C:\\BBS\\FMS1.APP", ENOSPC);
  EXPECT_EQ(error.number(), 61);
  EXPECT_EQ(error.path(), "C:\\BBS\\FMS1.APP");
  EXPECT_EQ(error.osError(), ENOSPC);
  // Without a third argument the system error is 0, meaning no errno was involved.
  EXPECT_EQ(RunError(62, "x").osError(), 0);
}

}  // namespace
}  // namespace kalder
