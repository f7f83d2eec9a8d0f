#include "platform/run_error.h"

#include <cerrno>

namespace kalder {

RunError::RunError(int number, std::string path, int osError)
    : std::runtime_error("run-time error " + std::to_string(number) + " on " + path),
      number_(number),
      path_(std::move(path)),
      osError_(osError) {}

int errorNumberFor(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return 53;
    case ENOTDIR:
      return 76;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 75;
    case EBUSY:
    case ETXTBSY:
      return 70;
    case ENOSPC:
    case EDQUOT:
      return 61;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENAMETOOLONG:
    case ELOOP:
      return 64;
    case ENXIO:
    case ENODEV:
      return 25;
    case ENOMEM:
      return 7;
    default:
      return 57;  // EIO and every failure without a DOS name of its own
  }
}

}  // namespace kalder
