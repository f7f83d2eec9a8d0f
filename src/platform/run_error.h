#pragma once

#include <stdexcept>
#include <string>

namespace kalder {

// The one run-time failure of a run: the DOS error number of what went wrong and the path (DOS or
// host) it happened to. Thrown where the failure is met; only RunDriver catches it, and hands the
// number to the error reporter.
class RunError : public std::runtime_error {
 public:
  // osError is the system's errno behind the failure, 0 when there is none.
  RunError(int number, std::string path, int osError = 0);

  int number() const { return number_; }
  const std::string& path() const { return path_; }
  int osError() const { return osError_; }

 private:
  int number_;
  std::string path_;
  int osError_;
};

// Ends the run with an exit status. Thrown by endRun only and caught only by the entry function,
// which hands the status back to main().
struct RunEnded {
  int status = 0;
};

// The DOS error number for a system errno value:
//   ENOENT 53, ENOTDIR 76, EACCES EPERM EROFS EISDIR 75, EBUSY ETXTBSY 70, ENOSPC EDQUOT 61,
//   EMFILE ENFILE 67, ENAMETOOLONG ELOOP 64, EIO 57, ENXIO ENODEV 25, ENOMEM 7, anything else 57.
int errorNumberFor(int errnoValue);

}  // namespace kalder
