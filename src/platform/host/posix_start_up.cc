/*
 * Readies the process for its run and answers questions about users and owners. prepareProcess()
 * opens /dev/null on closed standard descriptors, as a later open would otherwise take their
 * numbers. otherOwnerForSuperuser() hands the effective user id to otherOwnerAs(), which names a
 * directory's owner through userName().
 */
#include "platform/host/posix_start_up.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/posix_file_system.h"
#include "platform/host/start_up.h"

namespace kalder {

std::string userName(uint32_t user) {
  std::vector<char> buffer(1024);
  for (;;) {
    struct passwd entry;
    struct passwd* found = nullptr;
    const int error =
        ::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit: the buffer doubles from 1024 bytes up to 1 MiB, after
    // which the name comes back empty.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == EINTR) continue;
    return error == 0 && found != nullptr ? std::string(found->pw_name) : std::string();
  }
}

void prepareProcess() {
  // A write to a pipe without a reader then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor, which is fd, as every lower one is open. No
    // O_CLOEXEC: the descriptor stands for a standard stream, not for a file of the run.
    int opened = -1;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened == -1 && errno == EINTR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::unique_ptr<FileSystem> hostFileSystem() { return std::make_unique<PosixFileSystem>(); }

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and argv + 1 would lie past the range's end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string otherOwnerAs(uint32_t user, const std::string& hostDirectory) {
  struct stat st;
  if (user != 0 || ::stat(hostDirectory.c_str(), &st) != 0 || st.st_uid == 0) return {};
  std::string name = userName(st.st_uid);
  // An owner without a name, say id 1000, gives "#1000".
  return name.empty() ? std::string("#").append(std::to_string(st.st_uid)) : name;
}

std::string otherOwnerForSuperuser(const std::string& hostDirectory) {
  return otherOwnerAs(static_cast<uint32_t>(::geteuid()), hostDirectory);
}

}  // namespace kalder
