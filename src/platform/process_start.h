#pragma once

#include <string>

namespace kalder {

// What the program sets up in its own process before a run.

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file of the
// run can take one of them (a run started with its output closed would otherwise write screen
// text into whatever file got descriptor 1).
void openClosedStandardDescriptors();

// Makes hostPath the current directory. Throws std::system_error with the errno when it cannot.
void changeDirectory(const std::string& hostPath);

// An exclusive flock(2) on a lock file, held until the object is destroyed (the process ends).
// The file is opened as it is, created when missing (mode 0644 less the umask), never truncated
// or removed.
class RunLock {
 public:
  // Takes the lock on hostPath. With wait, waits for another holder to let go; without it, false
  // when another process holds it. Throws std::system_error when the file cannot be opened or
  // locked.
  bool take(const std::string& hostPath, bool wait);

  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

 private:
  int fd_ = -1;
};

}  // namespace kalder
