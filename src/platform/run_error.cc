/*
 * Turns failures into DOS error numbers: errorNumberFor maps a system errno, and RunError carries
 * a number with its path and errno.
 */
#include "platform/run_error.h"

#include <cerrno>

namespace kalder {

// The base class is initialized before the members, so the message copies path before path_ takes
// it over.
RunError::RunError(int number, std::string path, int osError)
    : std::runtime_error("run-time error " + std::to_string(number) + " on " + path),
      number_(number),
      path_(std::move(path)),
      osError_(osError) {}

int errorNumberFor(int errnoValue) {
  switch (errnoValue) {
    // ENOENT does not say whether the file or its directory is missing; openErrorNumber settles
    // that for text files.
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return dos_error::kPathFileAccessError;
    case EBUSY:
    case ETXTBSY:
      return dos_error::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return dos_error::kDiskFull;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyFiles;
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kBadFileName;
    case ENXIO:
    case ENODEV:
      return dos_error::kDeviceFault;
    case ENOMEM:
      return dos_error::kOutOfMemory;
    default:
      return dos_error::kDeviceIoError;  // EIO and every failure without a DOS name of its own
  }
}

}  // namespace kalder
