#include "platform/run_error.h"

#include <utility>

namespace kalder {

RunError::RunError(int number, std::string path, FileError systemError)
    : std::runtime_error("run-time error " + std::to_string(number) + " on " + path),
      number_(number),
      path_(std::move(path)),
      systemError_(systemError) {}

RunError::RunError(const FileError& error, std::string path)
    : RunError(errorNumberFor(error), std::move(path), error) {}

int errorNumberFor(const FileError& error) {
  switch (error.kind()) {
    case ErrorKind::NotFound:
      return dos_error::kFileNotFound;
    case ErrorKind::NotDirectory:
      return dos_error::kPathNotFound;
    case ErrorKind::AccessDenied:
    case ErrorKind::IsDirectory:
      return dos_error::kPathFileAccessError;
    case ErrorKind::Busy:
      return dos_error::kPermissionDenied;
    case ErrorKind::NoRoom:
      return dos_error::kDiskFull;
    case ErrorKind::TooManyFiles:
      return dos_error::kTooManyFiles;
    case ErrorKind::NameTooLong:
    case ErrorKind::Loop:
      return dos_error::kBadFileName;
    case ErrorKind::NoDevice:
      return dos_error::kDeviceFault;
    case ErrorKind::OutOfMemory:
      return dos_error::kOutOfMemory;
    default:
      return dos_error::kDeviceIoError;  // an I/O error and every failure without a DOS name of its
                                         // own
  }
}

}  // namespace kalder
