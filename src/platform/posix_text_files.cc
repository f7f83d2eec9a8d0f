#include "platform/posix_text_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/host_file_system.h"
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

// The DOS error number of a failed open. A missing name is "file not found" (53) only when the
// directory it should be in is there; otherwise the path is what is missing (76).
int openErrorNumber(HostFileSystem& fs, int error, const std::string& hostPath, OpenMode mode) {
  if (error != ENOENT) return errorNumberFor(error);
  return mode == OpenMode::Input && isDirectory(statOf(fs, hostParent(hostPath)))
             ? dos_error::kFileNotFound
             : dos_error::kPathNotFound;
}

int openFlags(OpenMode mode) {
  // O_NONBLOCK keeps the open of a FIFO without a partner from hanging; it is cleared once the
  // file is open. Output truncates only after the file is known not to be open already.
  constexpr int kCommon = O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case OpenMode::Input:
      return O_RDONLY | kCommon;
    case OpenMode::Output:
    case OpenMode::OutputInBlocks:
      return O_WRONLY | O_CREAT | kCommon;
    case OpenMode::Append:
      return O_WRONLY | O_CREAT | O_APPEND | kCommon;
  }
  return O_RDONLY | kCommon;
}

// Truncates a regular file opened for output and clears O_NONBLOCK from anything else.
void prepareDescriptor(HostFileSystem& fs, int fd, const struct stat& info, OpenMode mode,
                       const std::string& path) {
  const bool replaces = mode == OpenMode::Output || mode == OpenMode::OutputInBlocks;
  if (replaces && S_ISREG(info.st_mode)) {
    if (int error = fs.truncate(fd)) throwSystemError(error, path);
  }
  if (S_ISREG(info.st_mode)) return;  // O_NONBLOCK does nothing to a regular file
  if (int error = fs.clearNonBlocking(fd)) throwSystemError(error, path);
}

}  // namespace

// Input is read ahead in blocks; every output line is written at once, except in OutputInBlocks
// files.
class PosixTextFiles::OpenFile final : public TextFile {
 public:
  OpenFile(PosixTextFiles& owner, HostFileSystem& fs, FileDescriptor&& fd, FileId id, OpenMode mode,
           std::string path)
      : owner_(owner), fs_(fs), fd_(std::move(fd)), id_(id), mode_(mode), path_(std::move(path)) {}
  ~OpenFile() override { release(); }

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
    if (mode_ == OpenMode::OutputInBlocks) {
      // A line that would overfill the block sends the block first; one larger than a block
      // goes on its own.
      if (!pending_.empty() && pending_.size() + text.size() + 2 > kOutputBlockSize) {
        if (int error = writePending()) throwSystemError(error, path_);
      }
      withMemoryError(path_, [&] {
        if (pending_.capacity() < kOutputBlockSize) pending_.reserve(kOutputBlockSize);
        pending_.append(text);
        pending_ += "\r\n";
      });
      if (pending_.size() >= kOutputBlockSize) {
        if (int error = writePending()) throwSystemError(error, path_);
      }
      return;
    }
    // One buffer for every line, so that writing a line allocates nothing once it has grown.
    withMemoryError(path_, [&] {
      pending_.assign(text);
      pending_ += "\r\n";
    });
    int error = writeAll(fs_, fd_.get(), pending_);
    pending_.clear();
    if (error != 0) throwSystemError(error, path_);
  }

  void close() override {
    int error = release();
    if (error != 0) throwSystemError(error, path_);
  }

 private:
  // A closed file, or reading a file opened for writing and the other way round, is "bad file
  // name or file number" (52).
  void requireOpenFor(bool input) const {
    if (!fd_.isOpen() || input != (mode_ == OpenMode::Input))
      throw RunError(dos_error::kBadFileNumber, path_);
  }

  // Has at least one unread byte buffered, reading the next block when needed; false at the end.
  bool fill() {
    if (next_ < size_) return true;
    if (ended_) return false;
    if (!block_) block_ = owner_.takeBlock();
    next_ = size_ = 0;
    if (int error = fs_.read(fd_.get(), block_.get(), kBlockSize, size_))
      throwSystemError(error, path_);
    ended_ = size_ == 0;
    return size_ > 0;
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
    const char* bytes = block_.get();
    size_t at = next_;
    for (;;) {
      // The three stops are control bytes: eight bytes of ordinary text are passed over at once.
      while (at + sizeof(uint64_t) <= size_ && !holdsControlByte(bytes + at))
        at += sizeof(uint64_t);
      const size_t end = std::min(at + sizeof(uint64_t), size_);
      for (; at < end; ++at) {
        const char c = bytes[at];
        if (c == '\r' || c == '\n' || c == kCtrlZ) return at;
      }
      if (at == size_) return size_;
    }
  }

  // Whether one of the eight bytes at `bytes` is below 27, Ctrl-Z and the line ends among them:
  // subtracting 27 from each byte sets its top bit, for a byte that had it clear, only then.
  static bool holdsControlByte(const char* bytes) {
    constexpr uint64_t kEachByte = 0x0101010101010101u;
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return ((word - kEachByte * (kCtrlZ + 1)) & ~word & (kEachByte * 0x80)) != 0;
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

  // Hands the kept lines to the system; they are gone afterwards, written or not.
  int writePending() {
    int error = writeAll(fs_, fd_.get(), pending_);
    pending_.clear();
    return error;
  }

  // Writes what is kept, closes the descriptor and leaves the owner's set; the errno of the
  // failed write or close, else 0.
  int release() {
    if (!fd_.isOpen()) return 0;
    int error = pending_.empty() ? 0 : writePending();
    owner_.forget(id_);
    int closeError = fd_.close();
    owner_.giveBack(std::move(block_));
    std::string().swap(pending_);
    next_ = size_ = 0;
    return error != 0 ? error : closeError;
  }

  PosixTextFiles& owner_;
  HostFileSystem& fs_;
  FileDescriptor fd_;
  FileId id_;
  OpenMode mode_;
  std::string path_;
  std::unique_ptr<char[]> block_;  // the block read ahead, allocated at the first read
  size_t size_ = 0;                // bytes of block_ in use
  size_t next_ = 0;                // the first unread byte of block_
  bool ended_ = false;             // the system has no more bytes, or a Ctrl-Z was met
  std::string pending_;            // output not yet handed to the system
};

PosixTextFiles::PosixTextFiles(const DosPaths& paths) : paths_(paths) {}

PosixTextFiles::~PosixTextFiles() = default;

std::unique_ptr<TextFile> PosixTextFiles::open(std::string_view dosPath, OpenMode mode) {
  const std::string written(dosPath);
  HostFileSystem& fs = paths_.fileSystem();
  return withMemoryError(written, [&]() -> std::unique_ptr<TextFile> {
    // A file to read that exists as written is opened without a lookup: that is the file the
    // lookup would find, an exact match coming first. Output is always looked up, so that a
    // file existing in another case is replaced in place.
    std::string hostPath = paths_.asWritten(dosPath);
    if (hostPath.empty() || namesNothing(hostPath))
      throw RunError(dos_error::kBadFileName, written);
    FileDescriptor fd;
    if (mode != OpenMode::Input || paths_.openFile(hostPath, openFlags(mode), 0666, fd) != 0) {
      hostPath = paths_.toHost(dosPath);
      if (int error = paths_.openFile(hostPath, openFlags(mode), 0666, fd))
        throw RunError(openErrorNumber(fs, error, hostPath, mode), hostPath, error);
    }
    struct stat info;
    if (int error = fs.fstat(fd.get(), info)) throwSystemError(error, hostPath);
    // open() for reading succeeds on a directory; DOS refuses it as a file.
    if (S_ISDIR(info.st_mode)) throw RunError(dos_error::kPathFileAccessError, hostPath, EISDIR);
    const FileId id = idOf(info);
    if (open_.count(id) != 0) throw RunError(dos_error::kFileAlreadyOpen, hostPath);
    prepareDescriptor(fs, fd.get(), info, mode, hostPath);

    // The descriptor moves into the file only once the file is allocated, so a failed
    // allocation still closes it.
    auto file = std::make_unique<OpenFile>(*this, fs, std::move(fd), id, mode, hostPath);
    open_.insert(id);
    return file;
  });
}

bool PosixTextFiles::isRegularFile(std::string_view dosPath) {
  try {
    return paths_.isRegularFile(paths_.resolve(dosPath));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void PosixTextFiles::forget(std::pair<unsigned long, unsigned long> deviceAndInode) {
  open_.erase(deviceAndInode);
}

std::unique_ptr<char[]> PosixTextFiles::takeBlock() {
  if (spareBlock_) return std::move(spareBlock_);
  return std::unique_ptr<char[]>(new char[kBlockSize]);
}

void PosixTextFiles::giveBack(std::unique_ptr<char[]> block) {
  if (block && !spareBlock_) spareBlock_ = std::move(block);
}

}  // namespace kalder
