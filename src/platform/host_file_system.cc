/*
 * Turns POSIX file calls into virtual methods whose results come back through reference
 * parameters, with 0 or an errno as the return value. Calls that take a path first refuse one
 * holding a byte 0, then reach the system through retried(). Above that layer, FileDescriptor owns
 * one open descriptor, and openFile(), writeAll(), copyAll() and syncDirectory() build longer
 * operations from the virtual calls.
 */
#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace kalder {

namespace {

// Runs a call that returns -1 with errno on failure until no signal interrupts it.
template <typename Call>
int retried(Call&& call) {
  // Only -1 counts as failure, so a count or descriptor must be stored by the callable itself, as
  // the lambdas below do; errno is read straight after the call, before anything can change it.
  for (;;) {
    if (call() != -1) return 0;
    if (errno != EINTR) return errno;
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

HostFileSystem& HostFileSystem::real() {
  static HostFileSystem host;
  return host;
}

int HostFileSystem::open(const std::string& path, int flags, mode_t mode, int& fd) {
  if (namesNothing(path)) return ENOENT;
  return retried([&] { return fd = ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

int HostFileSystem::read(int fd, char* buffer, size_t size, size_t& got) {
  ssize_t n = 0;
  int error = retried([&] { return n = ::read(fd, buffer, size); });
  // On failure n is -1, which the cast would turn into a huge count, so got becomes 0; the caller
  // must check the error before taking 0 as the end.
  got = error == 0 ? static_cast<size_t>(n) : 0;
  return error;
}

int HostFileSystem::write(int fd, const char* data, size_t size, size_t& written) {
  ssize_t n = 0;
  int error = retried([&] { return n = ::write(fd, data, size); });
  written = error == 0 ? static_cast<size_t>(n) : 0;
  return error;
}

int HostFileSystem::close(int fd) {
  // Not run through retried(): the number is already free after EINTR, and a second close could
  // hit a descriptor that another thread has just opened.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int HostFileSystem::fsync(int fd) {
  return retried([&] { return ::fsync(fd); });
}

int HostFileSystem::truncate(int fd) {
  return retried([&] { return ::ftruncate(fd, 0); });
}

int HostFileSystem::setModified(int fd, const struct timespec& modified) {
  // The first entry is the access time, which UTIME_OMIT leaves alone.
  const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
  return retried([&] { return ::futimens(fd, times); });
}

int HostFileSystem::clearNonBlocking(int fd) {
  int flags = -1;
  // F_SETFL replaces the status flags as a set, so the present ones are read first and only
  // O_NONBLOCK is taken out; otherwise a flag such as O_APPEND would be lost.
  if (int error = retried([&] { return flags = ::fcntl(fd, F_GETFL); })) return error;
  return retried([&] { return ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK); });
}

int HostFileSystem::fstat(int fd, struct stat& info) {
  return retried([&] { return ::fstat(fd, &info); });
}

int HostFileSystem::stat(const std::string& path, struct stat& info) {
  if (namesNothing(path)) return ENOENT;
  return retried([&] { return ::stat(path.c_str(), &info); });
}

int HostFileSystem::lstat(const std::string& path, struct stat& info) {
  if (namesNothing(path)) return ENOENT;
  return retried([&] { return ::lstat(path.c_str(), &info); });
}

int HostFileSystem::rename(const std::string& from, const std::string& to) {
  if (namesNothing(from) || namesNothing(to)) return ENOENT;
  return retried([&] { return ::rename(from.c_str(), to.c_str()); });
}

int HostFileSystem::unlink(const std::string& path) {
  if (namesNothing(path)) return ENOENT;
  return retried([&] { return ::unlink(path.c_str()); });
}

int HostFileSystem::readDirectory(const std::string& path, std::vector<std::string>& names) {
  if (namesNothing(path)) return ENOENT;
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir;
  if (int error = retried([&] {
        dir.reset(::opendir(path.c_str()));
        return dir ? 0 : -1;
      }))
    return error;
  for (;;) {
    // readdir() reports a failure only through errno, and the end of the directory not at all.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      // errno is still 0 at the end of the directory, so this return then means success, and its
      // value is taken before dir's destructor runs closedir(). After a failure names keeps the
      // entries read so far.
      return errno;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
}

int HostFileSystem::freeSpace(const std::string& path, uintmax_t& bytes) {
  if (namesNothing(path)) return ENOENT;
  struct statvfs volume;
  int error = retried([&] { return ::statvfs(path.c_str(), &volume); });
  // Blocks are counted in units of f_frsize, and the cast widens before multiplying: 1,000 blocks
  // of 4,096 bytes give 4,096,000.
  bytes = error == 0 ? static_cast<uintmax_t>(volume.f_bavail) * volume.f_frsize : 0;
  return error;
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  // fd_ becomes -1 before the call, so even a failing close is not repeated by the destructor on a
  // number that may be in use again.
  return fs_->close(std::exchange(fd_, -1));
}

int openFile(HostFileSystem& fs, const std::string& path, int flags, mode_t mode,
             FileDescriptor& fd) {
  // What fd held is closed even when the open below fails, which leaves fd empty.
  fd.close();
  int opened = -1;
  if (int error = fs.open(path, flags, mode, opened)) return error;
  fd = FileDescriptor(fs, opened);
  return 0;
}

int writeAll(HostFileSystem& fs, int fd, std::string_view data) {
  while (!data.empty()) {
    size_t written = 0;
    if (int error = fs.write(fd, data.data(), data.size(), written)) return error;
    if (written == 0) return EIO;
    // If 10 bytes are offered and 4 taken, the next round offers the remaining 6.
    data.remove_prefix(written);
  }
  return 0;
}

int copyAll(HostFileSystem& fs, int in, int out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    size_t got = 0;
    if (int error = fs.read(in, buffer.data(), buffer.size(), got)) return error;
    if (got == 0) return 0;
    if (int error = writeAll(fs, out, {buffer.data(), got})) return error;
  }
}

bool namesNothing(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::optional<struct stat> statOf(HostFileSystem& fs, const std::string& path, int* error) {
  struct stat info;
  int failure = path.empty() ? ENOENT : fs.stat(path, info);
  if (error) *error = failure;
  if (failure != 0) return std::nullopt;
  return info;
}

std::optional<struct stat> lstatOf(HostFileSystem& fs, const std::string& path) {
  struct stat info;
  if (path.empty() || fs.lstat(path, info) != 0) return std::nullopt;
  return info;
}

bool isRegularFile(HostFileSystem& fs, const std::string& path) {
  auto info = statOf(fs, path);
  return info && S_ISREG(info->st_mode);
}

int syncDirectory(HostFileSystem& fs, const std::string& path) {
  FileDescriptor directory;
  if (int error = openFile(fs, path, O_RDONLY | O_DIRECTORY, 0, directory)) return error;
  int error = fs.fsync(directory.get());
  int closeError = directory.close();
  return error != 0 ? error : closeError;
}

bool isDirectory(const std::optional<struct stat>& info) { return info && S_ISDIR(info->st_mode); }

bool sameFile(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device, so both must match.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string hostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string hostChild(const std::string& hostDirectory, std::string_view name) {
  // An empty start for the root gives "/A" rather than "//A".
  std::string path = hostDirectory == "/" ? std::string() : hostDirectory;
  path += '/';
  path += name;
  return path;
}

}  // namespace kalder
