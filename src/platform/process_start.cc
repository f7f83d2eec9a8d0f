/*
 * Prepares the process for a run with plain POSIX calls: standard descriptors, current directory
 * and a run lock. The open, chdir and flock calls are repeated while a signal interrupts them.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kalder {

namespace {

// Reads errno, so no other call may come between the failed one and this.
[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is fd, as every lower one is open.
    int opened;
    do opened = ::open("/dev/null", O_RDWR);
    while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void changeDirectory(const std::string& hostPath) {
  int result;
  do result = ::chdir(hostPath.c_str());
  while (result != 0 && errno == EINTR);
  if (result != 0) throwErrno(hostPath);
}

bool RunLock::take(const std::string& hostPath, bool wait) {
  do fd_ = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throwErrno(hostPath);
  int result;
  do result = ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  // Without wait, a held lock is an answer, not a failure; fd_ stays open, unlocked, until the
  // destructor closes it.
  if (!wait && errno == EWOULDBLOCK) return false;
  throwErrno(hostPath);
}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kalder
