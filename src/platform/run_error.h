#pragma once

#include <stdexcept>
#include <string>

#include "platform/host/file_system.h"

namespace kalder {

// The DOS run-time error numbers the program raises and reports, each named once.
namespace dos_error {
inline constexpr int kIllegalFunctionCall = 5;  // a value an operation cannot take
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;  // an index outside a table
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceFault = 25;
inline constexpr int kBadFileNumber = 52;  // bad file name or number: a file not open as used
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;  // held by another program
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace dos_error

// The one run-time failure of a run: the DOS error number of what went wrong and the path (DOS or
// host) it happened to. Thrown where the failure is met. The run driver (RunDriver and
// runKalder) catches it: it hands it to the error reporter, passes over a failing close at the
// end of a run, and says on standard error when the log cannot be written. Besides it, only the
// error reporter catches it, to skip a report line the log cannot take.
class RunError : public std::runtime_error {
 public:
  // systemError is the system's failure behind it, none when there is none.
  RunError(int number, std::string path, FileError systemError = {});
  // The failure of a file system call: its number by errorNumberFor().
  RunError(const FileError& error, std::string path);

  int number() const { return number_; }
  const std::string& path() const { return path_; }
  const FileError& systemError() const { return systemError_; }

 private:
  int number_;
  std::string path_;
  FileError systemError_;
};

// The DOS error number for a failure of the file system, the one place where one becomes the
// other: NotFound 53, NotDirectory 76, AccessDenied IsDirectory 75, Busy 70, NoRoom 61,
// TooManyFiles 67, NameTooLong Loop 64, NoDevice 25, OutOfMemory 7, DeviceError and every other
// kind 57.
int errorNumberFor(const FileError& error);

}  // namespace kalder
