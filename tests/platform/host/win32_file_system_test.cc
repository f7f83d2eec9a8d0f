#include "platform/host/win32_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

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
      {2, ErrorKind::NotFound},      {3, ErrorKind::NotDirectory}, {5, ErrorKind::AccessDenied},
      {32, ErrorKind::Busy},         {33, ErrorKind::Busy},        {39, ErrorKind::NoRoom},
      {112, ErrorKind::NoRoom},      {4, ErrorKind::TooManyFiles}, {123, ErrorKind::NameTooLong},
      {206, ErrorKind::NameTooLong}, {8, ErrorKind::OutOfMemory},  {14, ErrorKind::OutOfMemory},
      {183, ErrorKind::Exists},      {80, ErrorKind::Exists},      {1117, ErrorKind::DeviceError},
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

// A directory the run holds open stays where it is: Windows refuses to rename or remove it while
// the run holds it, so that no other process can put another directory in its place, and
// allows both once the run lets it go. The run's directories are its own for as long as it
// holds them, as an open directory stays the one opened on a POSIX host.
TEST(Win32FileSystem, ADirectoryHeldOpenIsNeitherRenamedNorRemoved) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDirectory&, std::error_code&)> change;
    const char* leftAs;  // the directory's name after the change, once it is let go
  };
  const Case cases[] = {
      {"rename",
       [](const ScratchDirectory& dir, std::error_code& error) {
         std::filesystem::rename(dir.path() / "HELD", dir.path() / "MOVED", error);
       },
       "MOVED"},
      {"remove",
       [](const ScratchDirectory& dir, std::error_code& error) {
         std::filesystem::remove(dir.path() / "HELD", error);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    dir.mkdir("HELD");
    Win32FileSystem fs;
    std::unique_ptr<Directory> held;
    ASSERT_FALSE(fs.openDirectory(dir.host("HELD"), held));

    std::error_code error;
    c.change(dir, error);
    EXPECT_TRUE(error) << "changed while held";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "HELD"));
    // The held directory is still the one at its path, and usable.
    EXPECT_FALSE(putText(*held, "made", FileAccess::CreateNew, "m"));
    EXPECT_EQ(dir.read("HELD/made"), "m");
    ASSERT_FALSE(held->unlink("made"));

    held.reset();
    error.clear();
    c.change(dir, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_FALSE(dir.exists("HELD"));
    if (c.leftAs) {
      EXPECT_TRUE(std::filesystem::is_directory(dir.path() / c.leftAs));
    }
  }
}

}  // namespace
}  // namespace kalder::testing
