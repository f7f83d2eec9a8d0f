#include "platform/shadow_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <set>
#include <utility>

namespace kalder {

namespace {

// The access mode is a field of several bits, not a flag, hence the mask; O_RDWR counts as writing
// too.
bool opensForWriting(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

struct timespec now() {
  struct timespec time {};
  std::timespec_get(&time, TIME_UTC);
  return time;
}

// Whether the calling user may change what the host directory holds; 0 or the errno (EACCES,
// EROFS, ...) that a change there would meet.
int mayChangeDirectory(const std::string& hostDirectory) {
  for (;;) {
    if (::access(hostDirectory.c_str(), W_OK | X_OK) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Asks with access() because the host file itself is not opened for writing, so no open would
// report the error.
int mayWriteFile(const std::string& hostPath) {
  for (;;) {
    if (::access(hostPath.c_str(), W_OK) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// "/a/" becomes "/a", while the root "/" stays as it is.
std::string withoutTrailingSlash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace

// A file's bytes in memory. A copy of a host file reads the host's bytes only when it must: until
// then its first backingSize bytes are the host file's and `bytes` holds what was appended.
struct ShadowFileSystem::MemoryFile {
  std::string bytes;
  // The host file whose first backingSize bytes still stand before `bytes`; empty once they are
  // read in or truncated away.
  std::optional<std::string> backing;
  uintmax_t backingSize = 0;
  // st_size in here can lag behind, so stat and fstat fill it in from size().
  struct stat info {};

  // A copied file of 100 bytes with 5 appended has size 105, though only 5 are in memory.
  uintmax_t size() const { return (backing ? backingSize : 0) + bytes.size(); }
  void touch() { info.st_mtim = now(); }
};

// Each open has its own flags and offset, but the file is shared: what one descriptor writes,
// another can read.
struct ShadowFileSystem::OpenMemoryFile {
  std::shared_ptr<MemoryFile> file;
  int flags = 0;
  uintmax_t offset = 0;
};

ShadowFileSystem::ShadowFileSystem(HostFileSystem& host) : host_(host) {}

ShadowFileSystem::~ShadowFileSystem() = default;

// Null means the run has not changed the path, which differs from a node that is gone: the first
// falls through to the host, the second is ENOENT.
const ShadowFileSystem::Node* ShadowFileSystem::nodeAt(const std::string& path) const {
  auto found = nodes_.find(path);
  return found == nodes_.end() ? nullptr : &found->second;
}

std::optional<std::string> ShadowFileSystem::hostPathOf(const std::string& path) const {
  const Node* node = nodeAt(path);
  if (node == nullptr) return path;
  return node->hostPath;
}

ShadowFileSystem::OpenMemoryFile* ShadowFileSystem::memoryDescriptor(int fd) {
  auto found = descriptors_.find(fd);
  return found == descriptors_.end() ? nullptr : found->second.get();
}

// Gives the lowest free number, relying on the map's order: with 2147483584 and 2147483586 taken,
// the result is 2147483585. The range up to INT_MAX holds 64 descriptors; one more is EMFILE.
int ShadowFileSystem::newDescriptor(std::shared_ptr<MemoryFile> file, int flags, int& fd) {
  if ((flags & O_DIRECTORY) != 0) return ENOTDIR;
  int number = kFirstDescriptor;
  for (const auto& entry : descriptors_) {
    if (entry.first != number) break;
    if (number == INT_MAX) return EMFILE;
    ++number;
  }
  auto open = std::make_unique<OpenMemoryFile>();
  open->file = std::move(file);
  open->flags = flags;
  descriptors_[number] = std::move(open);
  fd = number;
  return 0;
}

int ShadowFileSystem::open(const std::string& path, int flags, mode_t mode, int& fd) {
  if (opensForWriting(flags)) return openForWriting(path, flags, fd);
  const Node* node = nodeAt(path);
  if (node == nullptr) return host_.open(path, flags, mode, fd);
  if (node->memory) return newDescriptor(node->memory, flags, fd);
  if (node->hostPath) return host_.open(*node->hostPath, flags, mode, fd);
  return ENOENT;
}

int ShadowFileSystem::openForWriting(const std::string& path, int flags, int& fd) {
  if (namesNothing(path)) return ENOENT;
  const Node* node = nodeAt(path);
  std::shared_ptr<MemoryFile> file = node != nullptr ? node->memory : nullptr;
  if (file != nullptr && (flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
  if (file == nullptr) {
    // A host file renamed to this path is copied from its earlier path; a removed path gives
    // nothing here and is created anew.
    const std::optional<std::string> hostPath = hostPathOf(path);
    struct stat info;
    const bool exists = hostPath && host_.stat(*hostPath, info) == 0;
    file = std::make_shared<MemoryFile>();
    if (exists) {
      if ((flags & O_CREAT) && (flags & O_EXCL)) return EEXIST;
      if (S_ISDIR(info.st_mode)) return EISDIR;
      // Every check comes before the node and the change are stored, so a refused open leaves no
      // trace.
      if (int error = mayWriteFile(*hostPath)) return error;
      // The copy stays the same file to the run: its device and inode are the host file's.
      file->info = info;
      if (S_ISREG(info.st_mode)) {
        file->backing = *hostPath;
        file->backingSize = static_cast<uintmax_t>(info.st_size);
      }
      // Logged at the first opening only: later ones find the memory file in the node and skip
      // this branch.
      changes_.push_back({Change::Kind::Write, path, {}});
    } else {
      if ((flags & O_CREAT) == 0) return ENOENT;
      struct stat parent;
      const std::string directory = hostParent(path);
      if (int error = stat(directory, parent)) return error;
      if (!S_ISDIR(parent.st_mode)) return ENOTDIR;
      if (int error = mayChangeDirectory(directory)) return error;
      file->info.st_mode = S_IFREG | 0644;
      file->info.st_nlink = 1;
      file->info.st_uid = ::getuid();
      file->info.st_gid = ::getgid();
      file->info.st_dev = kShadowDevice;
      file->info.st_ino = nextInode_++;
      file->info.st_blksize = 4096;
      file->touch();
      changes_.push_back({Change::Kind::Create, path, {}});
    }
    nodes_[path] = Node{file, std::nullopt};
  }
  // Dropping the backing along with the bytes makes the size 0 without the host file being read.
  // Other descriptors of the file see it empty too.
  if (flags & O_TRUNC) {
    file->bytes.clear();
    file->backing.reset();
    file->touch();
  }
  return newDescriptor(file, flags, fd);
}

int ShadowFileSystem::read(int fd, char* buffer, size_t size, size_t& got) {
  got = 0;
  OpenMemoryFile* open = memoryDescriptor(fd);
  if (open == nullptr) return host_.read(fd, buffer, size, got);
  if (opensForWriting(open->flags) && (open->flags & O_ACCMODE) != O_RDWR) return EBADF;
  MemoryFile& file = *open->file;
  if (file.backing) {
    // The host file's bytes are needed now: read them in once.
    std::string prefix;
    FileDescriptor in;
    // Goes straight to host_, not through the map, since the run may have renamed or removed that
    // path meanwhile. On an error the backing stays, so a later read tries again.
    if (int error = openFile(host_, *file.backing, O_RDONLY, 0, in)) return error;
    std::vector<char> block(64 * 1024);
    while (prefix.size() < file.backingSize) {
      size_t n = 0;
      if (int error = host_.read(in.get(), block.data(), block.size(), n)) return error;
      if (n == 0) break;
      prefix.append(block.data(), n);
    }
    // The host file may have grown since it was copied: if 120 bytes come in for a backingSize of
    // 100, the last 20 are dropped.
    prefix.resize(std::min<uintmax_t>(prefix.size(), file.backingSize));
    // The host's bytes go before the appended ones; from here on, an offset in the file is an
    // index into bytes.
    file.bytes = prefix + file.bytes;
    file.backing.reset();
  }
  if (open->offset >= file.bytes.size()) return 0;
  got = std::min<size_t>(size, file.bytes.size() - open->offset);
  std::copy_n(file.bytes.data() + open->offset, got, buffer);
  open->offset += got;
  return 0;
}

int ShadowFileSystem::write(int fd, const char* data, size_t size, size_t& written) {
  written = 0;
  OpenMemoryFile* open = memoryDescriptor(fd);
  // Every descriptor of the host that this file system hands out is open for reading only.
  if (open == nullptr || !opensForWriting(open->flags)) return EBADF;
  MemoryFile& file = *open->file;
  if ((open->flags & O_APPEND) != 0) open->offset = file.size();
  if (open->offset != file.size()) {
    // Only the run's files in memory are written anywhere but at their end.
    if (file.backing) return EIO;
    if (open->offset > file.bytes.size()) file.bytes.resize(open->offset, '\0');
    file.bytes.replace(open->offset, std::min<size_t>(size, file.bytes.size() - open->offset), data,
                       size);
  } else {
    file.bytes.append(data, size);
  }
  open->offset += size;
  file.info.st_size = static_cast<off_t>(file.size());
  file.touch();
  written = size;
  return 0;
}

int ShadowFileSystem::close(int fd) {
  // The memory file itself lives on while a node or another descriptor holds it.
  if (descriptors_.erase(fd) == 1) return 0;
  return host_.close(fd);
}

int ShadowFileSystem::fsync(int fd) {
  if (memoryDescriptor(fd) != nullptr) return 0;
  // Nothing of the host is made durable; a descriptor that is not open is still EBADF.
  struct stat info;
  return host_.fstat(fd, info);
}

// Offsets stay where they are, so a descriptor that has already written goes on from its old
// offset unless it appends.
int ShadowFileSystem::truncate(int fd) {
  OpenMemoryFile* open = memoryDescriptor(fd);
  if (open == nullptr || !opensForWriting(open->flags)) return EBADF;
  open->file->bytes.clear();
  open->file->backing.reset();
  open->file->info.st_size = 0;
  open->file->touch();
  return 0;
}

// A later write or truncation sets the time to now again, so this has to come after the last of
// them.
int ShadowFileSystem::setModified(int fd, const struct timespec& modified) {
  OpenMemoryFile* open = memoryDescriptor(fd);
  if (open == nullptr) return EBADF;
  open->file->info.st_mtim = modified;
  return 0;
}

int ShadowFileSystem::clearNonBlocking(int fd) {
  if (memoryDescriptor(fd) != nullptr) return 0;
  return host_.clearNonBlocking(fd);
}

int ShadowFileSystem::fstat(int fd, struct stat& info) {
  OpenMemoryFile* open = memoryDescriptor(fd);
  if (open == nullptr) return host_.fstat(fd, info);
  info = open->file->info;
  info.st_size = static_cast<off_t>(open->file->size());
  // Blocks of 512 bytes, rounded up: 513 bytes take 2.
  info.st_blocks = static_cast<blkcnt_t>((open->file->size() + 511) / 512);
  return 0;
}

int ShadowFileSystem::stat(const std::string& path, struct stat& info) {
  const Node* node = nodeAt(path);
  if (node == nullptr) return host_.stat(path, info);
  if (node->memory) {
    info = node->memory->info;
    info.st_size = static_cast<off_t>(node->memory->size());
    info.st_blocks = static_cast<blkcnt_t>((node->memory->size() + 511) / 512);
    return 0;
  }
  if (node->hostPath) return host_.stat(*node->hostPath, info);
  return ENOENT;
}

int ShadowFileSystem::lstat(const std::string& path, struct stat& info) {
  const Node* node = nodeAt(path);
  // Asks about the earlier path without following a link, so a renamed symbolic link still shows
  // as a link. Memory files are not links, and stat serves for them.
  if (node != nullptr && node->hostPath) return host_.lstat(*node->hostPath, info);
  if (node != nullptr) return stat(path, info);
  return host_.lstat(path, info);
}

int ShadowFileSystem::rename(const std::string& from, const std::string& to) {
  if (namesNothing(from) || namesNothing(to)) return ENOENT;
  struct stat info;
  if (int error = lstat(from, info)) return error;
  if (S_ISDIR(info.st_mode)) return EPERM;
  // Renaming a file to itself succeeds and logs nothing; going on would mark the path as gone.
  if (from == to) return 0;
  if (lstat(to, info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
  const std::string directory = hostParent(to);
  if (int error = stat(directory, info)) return error;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (int error = mayChangeDirectory(hostParent(from))) return error;
  if (int error = mayChangeDirectory(directory)) return error;

  const Node* node = nodeAt(from);
  // An untouched file gets a node naming its host path, and a later rename copies that node. After
  // A to B and B to C, C still reads from host path A, while A and B are gone.
  Node moved = node != nullptr ? *node : Node{nullptr, from};
  nodes_[to] = std::move(moved);
  nodes_[from] = Node{};
  changes_.push_back({Change::Kind::Rename, from, to});
  return 0;
}

int ShadowFileSystem::unlink(const std::string& path) {
  if (namesNothing(path)) return ENOENT;
  struct stat info;
  if (int error = lstat(path, info)) return error;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (int error = mayChangeDirectory(hostParent(path))) return error;
  // An empty node hides the host's file; erasing the entry instead would bring it back into view.
  nodes_[path] = Node{};
  changes_.push_back({Change::Kind::Unlink, path, {}});
  return 0;
}

int ShadowFileSystem::readDirectory(const std::string& path, std::vector<std::string>& names) {
  std::vector<std::string> hostNames;
  int error = host_.readDirectory(path, hostNames);
  names.clear();
  std::set<std::string> listed;
  for (std::string& name : hostNames) {
    const Node* node = nodeAt(hostChild(path, name));
    // A removed or renamed-away file is still in the host's directory and must be left out.
    if (node != nullptr && node->gone()) continue;
    listed.insert(name);
    names.push_back(std::move(name));
  }
  if (error != 0) return error;
  const std::string directory = withoutTrailingSlash(path);
  for (const auto& [nodePath, node] : nodes_) {
    if (node.gone() || hostParent(nodePath) != directory) continue;
    std::string name = nodePath.substr(nodePath.rfind('/') + 1);
    // A copied host file is in both the host's list and nodes_; the set keeps its name from
    // appearing twice.
    if (listed.insert(name).second) names.push_back(std::move(name));
  }
  return 0;
}

// Bytes held in memory are not subtracted, so the figure does not fall as the run writes.
int ShadowFileSystem::freeSpace(const std::string& path, uintmax_t& bytes) {
  return host_.freeSpace(path, bytes);
}

std::optional<std::string> ShadowFileSystem::contents(const std::string& path) {
  const Node* node = nodeAt(path);
  if (node == nullptr || node->memory == nullptr) return std::nullopt;
  // Reading through a descriptor brings in the bytes of a copied host file.
  int fd = -1;
  if (newDescriptor(node->memory, O_RDONLY, fd) != 0) return std::nullopt;
  std::string text;
  char block[4096];
  size_t got = 0;
  while (read(fd, block, sizeof block, got) == 0 && got > 0) text.append(block, got);
  // Gives the number back, as the range is small.
  close(fd);
  return text;
}

}  // namespace kalder
