#include "platform/posix_text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/run_error.h"

namespace kalder {

namespace {

using FileId = std::pair<unsigned long, unsigned long>;

constexpr char kCtrlZ = 26;
constexpr size_t kBlockSize = 16384;

FileId idOf(const struct stat& info) {
  return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

[[noreturn]] void throwSystemError(int error, const std::string& hostPath) {
  throw RunError(errorNumberFor(error), hostPath, error);
}

// Runs f, turning a failed allocation into run-time error 7 (out of memory).
template <typename F>
auto withMemoryError(const std::string& path, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw RunError(dos_error::kOutOfMemory, path, ENOMEM);
  }
}

// A file descriptor that closes itself unless released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

bool isDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parentOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The DOS error number of a failed open. A missing name is "file not found" (53) only when the
// directory it should be in is there; otherwise the path is what is missing (76).
int openErrorNumber(int error, const std::string& hostPath, OpenMode mode) {
  if (error != ENOENT) return errorNumberFor(error);
  return mode == OpenMode::Input && isDirectory(parentOf(hostPath)) ? dos_error::kFileNotFound
                                                                    : dos_error::kPathNotFound;
}

int openFlags(OpenMode mode) {
  // O_NONBLOCK keeps the open of a FIFO without a partner from hanging; it is cleared once the
  // file is open. Output truncates only after the file is known not to be open already.
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case OpenMode::Input:
      return O_RDONLY | kCommon;
    case OpenMode::Output:
      return O_WRONLY | O_CREAT | kCommon;
    case OpenMode::Append:
      return O_WRONLY | O_CREAT | O_APPEND | kCommon;
  }
  return O_RDONLY | kCommon;
}

int openDescriptor(const std::string& hostPath, OpenMode mode) {
  for (;;) {
    int fd = ::open(hostPath.c_str(), openFlags(mode), 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    int error = errno;
    throw RunError(openErrorNumber(error, hostPath, mode), hostPath, error);
  }
}

// The descriptor, or -1 when the file cannot be opened.
int tryOpen(const std::string& hostPath, OpenMode mode) {
  int fd;
  do fd = ::open(hostPath.c_str(), openFlags(mode), 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Truncates a regular file opened for output and clears O_NONBLOCK from anything else.
void prepareDescriptor(int fd, const struct stat& info, OpenMode mode, const std::string& path) {
  if (mode == OpenMode::Output && S_ISREG(info.st_mode)) {
    while (ftruncate(fd, 0) != 0)
      if (errno != EINTR) throwSystemError(errno, path);
  }
  if (S_ISREG(info.st_mode)) return;  // O_NONBLOCK does nothing to a regular file
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) throwSystemError(errno, path);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
    } else if (written < 0 && errno != EINTR) {
      throwSystemError(errno, path);
    } else if (written == 0) {
      throwSystemError(EIO, path);
    }
  }
}

// One open file. Input is read ahead in blocks; every output line is written at once.
class PosixTextFile final : public TextFile {
 public:
  PosixTextFile(PosixTextFiles& owner, int fd, FileId id, OpenMode mode, std::string path)
      : owner_(owner), fd_(fd), id_(id), mode_(mode), path_(std::move(path)) {}
  ~PosixTextFile() override { release(); }

  std::string readLine() override {
    requireOpenFor(true);
    return withMemoryError(path_, [&] { return takeLine(); });
  }

  bool atEnd() override {
    requireOpenFor(true);
    return withMemoryError(path_, [&] { return atEndOfData(); });
  }

  void writeLine(std::string_view text) override {
    requireOpenFor(false);
    std::string line = withMemoryError(path_, [&] { return std::string(text) + "\r\n"; });
    writeAll(fd_, line, path_);
  }

  void close() override {
    int error = release();
    if (error != 0) throwSystemError(error, path_);
  }

 private:
  // A closed file, or reading a file opened for writing and the other way round, is "bad file
  // name or file number" (52).
  void requireOpenFor(bool input) const {
    if (fd_ < 0 || input != (mode_ == OpenMode::Input))
      throw RunError(dos_error::kBadFileNumber, path_);
  }

  // Has at least one unread byte buffered, reading the next block when needed; false at the end.
  bool fill() {
    if (next_ < size_) return true;
    if (ended_) return false;
    if (!block_) block_.reset(new char[kBlockSize]);
    next_ = size_ = 0;
    for (;;) {
      ssize_t got = ::read(fd_, block_.get(), kBlockSize);
      if (got >= 0) {
        size_ = static_cast<size_t>(got);
        ended_ = got == 0;
        return got > 0;
      }
      if (errno != EINTR) throwSystemError(errno, path_);
    }
  }

  // A Ctrl-Z ends the file: nothing after it is ever read.
  bool atEndOfData() {
    if (!fill()) return true;
    if (block_[next_] != kCtrlZ) return false;
    ended_ = true;
    next_ = size_ = 0;
    return true;
  }

  // The first CR, LF or Ctrl-Z at or after next_ in the block, or size_ when there is none.
  size_t nextStop() const {
    for (size_t at = next_; at < size_; ++at) {
      // The three stops are control bytes: one test passes over ordinary text.
      unsigned char c = static_cast<unsigned char>(block_[at]);
      if (c <= static_cast<unsigned char>(kCtrlZ) && (c == '\r' || c == '\n' || c == kCtrlZ))
        return at;
    }
    return size_;
  }

  std::string takeLine() {
    if (atEndOfData()) throw RunError(dos_error::kInputPastEnd, path_);
    std::string line;
    while (!atEndOfData()) {
      size_t stop = nextStop();
      line.append(block_.get() + next_, stop - next_);
      next_ = stop;
      if (stop == size_) continue;
      if (block_[next_] == kCtrlZ) break;
      bool carriageReturn = block_[next_++] == '\r';
      if (carriageReturn && fill() && block_[next_] == '\n') ++next_;
      break;
    }
    return line;
  }

  // Closes the descriptor and leaves the owner's set; the errno of a failed close, else 0.
  int release() {
    if (fd_ < 0) return 0;
    owner_.forget(id_);
    // On Linux the descriptor is gone even when close() reports EINTR.
    int error = ::close(fd_) != 0 && errno != EINTR ? errno : 0;
    fd_ = -1;
    block_.reset();
    next_ = size_ = 0;
    return error;
  }

  PosixTextFiles& owner_;
  int fd_;
  FileId id_;
  OpenMode mode_;
  std::string path_;
  std::unique_ptr<char[]> block_;  // the block read ahead, allocated at the first read
  size_t size_ = 0;                // bytes of block_ in use
  size_t next_ = 0;                // the first unread byte of block_
  bool ended_ = false;             // the system has no more bytes, or a Ctrl-Z was met
};

}  // namespace

PosixTextFiles::PosixTextFiles(const DosPaths& paths) : paths_(paths) {}

PosixTextFiles::~PosixTextFiles() = default;

std::unique_ptr<TextFile> PosixTextFiles::open(std::string_view dosPath, OpenMode mode) {
  const std::string written(dosPath);
  return withMemoryError(written, [&]() -> std::unique_ptr<TextFile> {
    // A file to read that exists as written is opened without a lookup: that is the file the
    // lookup would find, an exact match coming first. Output is always looked up, so that a
    // file existing in another case is replaced in place.
    std::string hostPath = paths_.asWritten(dosPath);
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos)
      throw RunError(dos_error::kBadFileName, written);
    Descriptor fd(mode == OpenMode::Input ? tryOpen(hostPath, mode) : -1);
    if (fd.get() < 0) {
      hostPath = paths_.toHost(dosPath);
      fd.reset(openDescriptor(hostPath, mode));
    }
    struct stat info;
    if (fstat(fd.get(), &info) != 0) throwSystemError(errno, hostPath);
    // open() for reading succeeds on a directory; DOS refuses it as a file.
    if (S_ISDIR(info.st_mode)) throw RunError(dos_error::kPathFileAccessError, hostPath, EISDIR);
    const FileId id = idOf(info);
    if (open_.count(id) != 0) throw RunError(dos_error::kFileAlreadyOpen, hostPath);
    prepareDescriptor(fd.get(), info, mode, hostPath);

    auto file = std::make_unique<PosixTextFile>(*this, fd.release(), id, mode, hostPath);
    open_.insert(id);
    return file;
  });
}

bool PosixTextFiles::isRegularFile(std::string_view dosPath) {
  try {
    const DosPaths::Resolved resolved = paths_.resolve(dosPath);
    const std::string& hostPath = resolved.hostPath;
    if (!resolved.found || hostPath.find('\0') != std::string::npos) return false;
    if (!S_ISLNK(resolved.found->st_mode)) return S_ISREG(resolved.found->st_mode);
    struct stat info;
    return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void PosixTextFiles::forget(std::pair<unsigned long, unsigned long> deviceAndInode) {
  open_.erase(deviceAndInode);
}

}  // namespace kalder
