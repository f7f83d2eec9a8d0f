/*
 * Checks how a failure of the file system turns into the error number a run reports, and that the
 * error keeps its number, its path and the system's failure together.
 */
#include "platform/run_error.h"

#include <gtest/gtest.h>

namespace kalder {
namespace {

TEST(RunError, AFileSystemFailureBecomesItsDosErrorNumber) {
  // Kinds may share a number: AccessDenied and IsDirectory both give 75, and 57 serves a range of
  // kinds from DeviceError to BadHandle.
  struct Case {
    ErrorKind kind;
    int number;
  } cases[] = {
      {ErrorKind::NotFound, 53},     {ErrorKind::NotDirectory, 76}, {ErrorKind::AccessDenied, 75},
      {ErrorKind::IsDirectory, 75},  {ErrorKind::Busy, 70},         {ErrorKind::NoRoom, 61},
      {ErrorKind::TooManyFiles, 67}, {ErrorKind::NameTooLong, 64},  {ErrorKind::Loop, 64},
      {ErrorKind::DeviceError, 57},  {ErrorKind::NoDevice, 25},     {ErrorKind::OutOfMemory, 7},
      {ErrorKind::TooLarge, 57},     {ErrorKind::Unsupported, 57},  {ErrorKind::CrossDevice, 57},
      {ErrorKind::Exists, 57},       {ErrorKind::WouldBlock, 57},   {ErrorKind::BadHandle, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(errorNumberFor(FileError::of(c.kind)), c.number);
  }
  // The system's own code travels with the number, for the messages that quote it.
  const FileError full = FileError::of(ErrorKind::NoRoom);
  // Built from a failure, the error works out its number itself: NoRoom gives 61. The next test
  // passes the number in.
  RunError error(full, "/bbs/OUT/fms1.app");
  EXPECT_EQ(error.number(), 61);
  EXPECT_EQ(error.systemError().code(), full.code());
  EXPECT_EQ(error.systemError().text(), full.text());
}

TEST(RunError, CarriesNumberPathAndSystemError) {
  RunError error(61, "C:\\BBS\\FMS1.APP", FileError::of(ErrorKind::NoRoom));
  EXPECT_EQ(error.number(), 61);
  EXPECT_EQ(error.path(), "C:\\BBS\\FMS1.APP");
  EXPECT_EQ(error.systemError().kind(), ErrorKind::NoRoom);
  // Without a system failure given, systemError tests false, as a success does.
  EXPECT_FALSE(RunError(62, "x").systemError());
}

}  // namespace
}  // namespace kalder
