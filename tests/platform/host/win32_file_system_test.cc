#include "platform/host/win32_file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/file_system_contract.h"
#include "support/scratch_directory.h"

namespace kalder::testing {
namespace {

// Windows's own codes become the kinds the program's error numbers come from.
TEST(Win32FileSystem, MapsWindowsCodesToKinds) {
  struct Case {
    unsigned long code;
    ErrorKind kind;
  } cases[] = {
      {2, ErrorKind::NotFound},        {3, ErrorKind::NotDirectory}, {5, ErrorKind::AccessDenied},
      {32, ErrorKind::Busy},           {33, ErrorKind::Busy},        {39, ErrorKind::NoRoom},
      {112, ErrorKind::NoRoom},        {4, ErrorKind::TooManyFiles}, {123, ErrorKind::NameTooLong},
      {206, ErrorKind::NameTooLong},   {8, ErrorKind::OutOfMemory},  {14, ErrorKind::OutOfMemory},
      {183, ErrorKind::Exists},        {80, ErrorKind::Exists},      {1117, ErrorKind::DeviceError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const FileError error = errorFromWindows(c.code);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.category(), ErrorCategory::Windows);
    EXPECT_FALSE(error.text().empty());
  }
  EXPECT_FALSE(errorFromWindows(0));
}

}  // namespace
}  // namespace kalder::testing
