#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_system.h"
#include "support/host_file_system.h"
#include "support/scratch_directory.h"

namespace kalder {

inline void PrintTo(ErrorKind kind, std::ostream* out) {
  static const char* const kNames[] = {"None",        "NotFound",     "NotDirectory", "IsDirectory",
                                       "Exists",      "AccessDenied", "Busy",         "NoRoom",
                                       "TooLarge",    "TooManyFiles", "NameTooLong",  "Loop",
                                       "NoDevice",    "OutOfMemory",  "CrossDevice",  "WouldBlock",
                                       "Unsupported", "BadHandle",    "DeviceError"};
  static_assert(std::size(kNames) == static_cast<size_t>(ErrorKind::DeviceError) + 1);
  *out << kNames[static_cast<size_t>(kind)];
}

namespace testing {

// A FileSystem under contract, made over the real one.
struct FileSystemFactory {
  const char* name;
  std::function<std::unique_ptr<FileSystem>(FileSystem& host)> make;
};

inline void PrintTo(const FileSystemFactory& factory, std::ostream* out) { *out << factory.name; }

// Names each instantiation after its factory.
inline std::string factoryName(const ::testing::TestParamInfo<FileSystemFactory>& info) {
  return info.param.name;
}

// Success, or the failure with the system's text.
// Opens name as access asks, writes text to it and closes it: the first failure.
inline FileError putText(Directory& directory, std::string_view name, FileAccess access,
                         std::string_view text) {
  std::unique_ptr<File> file;
  if (FileError error = directory.open(name, access, file)) return error;
  if (FileError error = writeAll(*file, text)) return error;
  return file->close();
}

inline ::testing::AssertionResult succeeded(const FileError& error) {
  if (!error) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: " << error.text();
}

// What every FileSystem must do alike, seen through the FileSystem only: the tests plant links
// and directories on the disk of a fresh temp dir before the file system under test looks at it
// (the seam makes neither), then make every change and every check through fs_.
class FileSystemContract : public ::testing::TestWithParam<FileSystemFactory> {
 protected:
  FileSystemContract() : fs_(GetParam().make(host_)) {}

  std::string pathOf(const std::string& relative) const {
    return relative.empty() ? dir_.str() : dir_.host(relative);
  }

  // The directory at relative (the temp dir itself for ""), opened through fs_.
  std::unique_ptr<Directory> directory(const std::string& relative = "") {
    std::unique_ptr<Directory> opened;
    EXPECT_TRUE(succeeded(fs_->openDirectory(pathOf(relative), opened))) << relative;
    return opened;
  }

  // Whether the tests plant links and hold the file system to its word on them. Windows makes a
  // link only with a privilege, and std::filesystem under wine makes none, so there the cases
  // of links are left out and the rest of each test runs.
#ifdef _WIN32
  static constexpr bool kPlantsLinks = false;
#else
  static constexpr bool kPlantsLinks = true;
#endif

  // On the disk, before fs_ looks.
  void plantLink(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, dir_.path() / relative);
  }

  static FileError put(Directory& directory, std::string_view name, FileAccess access,
                       std::string_view text) {
    return putText(directory, name, access, text);
  }

  // The bytes of name, or "<" and the failure's text ">".
  static std::string contents(Directory& directory, std::string_view name) {
    std::unique_ptr<File> file;
    std::string text;
    FileError error = directory.open(name, FileAccess::Read, file);
    for (char buffer[4096]; !error;) {
      size_t got = 0;
      error = file->read(buffer, sizeof buffer, got);
      if (got == 0) break;
      text.append(buffer, got);
    }
    return error ? std::string("<").append(error.text()).append(">") : text;
  }

  // The names of the directory, sorted, or "<" and the failure's text ">".
  static std::vector<std::string> namesIn(Directory& directory) {
    std::vector<std::string> names;
    if (FileError error = listNames(directory, names))
      return {std::string("<").append(error.text()).append(">")};
    std::sort(names.begin(), names.end());
    return names;
  }

  static ErrorKind statKind(Directory& directory, std::string_view name, Follow follow) {
    FileInfo info;
    return directory.stat(name, follow, info).kind();
  }

  HostFileSystem host_;
  ScratchDirectory dir_;
  std::unique_ptr<FileSystem> fs_;
};

}  // namespace testing

}  // namespace kalder
