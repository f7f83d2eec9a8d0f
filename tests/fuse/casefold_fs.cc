// casefold_fs BACKING MOUNTPOINT: serves the directory BACKING at MOUNTPOINT as a file system that
// finds names without regard to case (a to z), as vfat or a Samba share does, for the tests that
// run KALDER on one. Runs in the foreground until the file system is unmounted or the program gets
// SIGINT, SIGTERM or SIGHUP; it mounts and unmounts itself (as root) and starts no other program.
//
// Every name of a path is looked up as it is spelled first, then among the directory's names in
// any case. A name that exists in another spelling stands for that entry: an open, a stat, an
// unlink or a creation of it reaches that entry (a creation fails with EEXIST where it would on
// the entry), and a rename onto it replaces that entry, which keeps its spelling. A new name keeps
// the spelling it was given; a rename of an entry onto itself in another case changes its case.
//
// Exit status: 0 after an unmount, 1 for a usage error, 2 when the file system cannot be mounted.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int backing = -1;  // the backing directory, which every path below is relative to

// name inside directory, both relative to the backing directory ("." is the backing directory).
std::string joined(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  std::string path = directory;
  path += '/';
  path += name;
  return path;
}

bool sameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The spelling under which the directory `directory` (relative to the backing directory) holds
// name: name itself when it is there, else the first of its names that is name in another case,
// else name.
std::string spelled(const std::string& directory, const std::string& name) {
  struct stat info;
  const std::string exact = joined(directory, name);
  if (::fstatat(backing, exact.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const int fd = ::openat(backing, directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return name;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return name;
  }
  std::string found = name;
  while (const dirent* entry = ::readdir(stream)) {
    if (sameInAnyCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(stream);
  return found;
}

// A path of the mounted file system ("/A/b") as the backing directory spells it ("a/B"), and its
// parts.
struct Place {
  std::string directory = ".";  // relative to the backing directory
  std::string name = ".";       // the last name as the backing directory holds it; "." at the top
  std::string asGiven;          // the last name as the path spells it
  std::string path() const { return joined(directory, name); }
};

Place place(const char* path) {
  Place result;
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (result.name != ".") result.directory = result.path();
    result.asGiven = std::string(part);
    result.name = spelled(result.directory, result.asGiven);
  }
  return result;
}

int failed() { return -errno; }

int getattrOp(const char* path, struct stat* info, fuse_file_info* file) {
  if (file != nullptr) return ::fstat(static_cast<int>(file->fh), info) == 0 ? 0 : failed();
  return ::fstatat(backing, place(path).path().c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                        : failed();
}

int readlinkOp(const char* path, char* buffer, size_t size) {
  const ssize_t got = ::readlinkat(backing, place(path).path().c_str(), buffer, size - 1);
  if (got < 0) return failed();
  buffer[got] = '\0';
  return 0;
}

int mkdirOp(const char* path, mode_t mode) {
  return ::mkdirat(backing, place(path).path().c_str(), mode) == 0 ? 0 : failed();
}

int unlinkOp(const char* path) {
  return ::unlinkat(backing, place(path).path().c_str(), 0) == 0 ? 0 : failed();
}

int rmdirOp(const char* path) {
  return ::unlinkat(backing, place(path).path().c_str(), AT_REMOVEDIR) == 0 ? 0 : failed();
}

int symlinkOp(const char* target, const char* path) {
  return ::symlinkat(target, backing, place(path).path().c_str()) == 0 ? 0 : failed();
}

int renameOp(const char* from, const char* to, unsigned int flags) {
  const Place source = place(from);
  Place target = place(to);
  // The entry itself under another spelling: the rename changes its case.
  if (target.directory == source.directory && target.name == source.name)
    target.name = target.asGiven;
  if (source.path() == target.path()) return 0;
  return ::renameat2(backing, source.path().c_str(), backing, target.path().c_str(), flags) == 0
             ? 0
             : failed();
}

int linkOp(const char* from, const char* to) {
  return ::linkat(backing, place(from).path().c_str(), backing, place(to).path().c_str(), 0) == 0
             ? 0
             : failed();
}

int chmodOp(const char* path, mode_t mode, fuse_file_info* file) {
  if (file != nullptr) return ::fchmod(static_cast<int>(file->fh), mode) == 0 ? 0 : failed();
  return ::fchmodat(backing, place(path).path().c_str(), mode, 0) == 0 ? 0 : failed();
}

int chownOp(const char* path, uid_t owner, gid_t group, fuse_file_info* file) {
  if (file != nullptr)
    return ::fchown(static_cast<int>(file->fh), owner, group) == 0 ? 0 : failed();
  return ::fchownat(backing, place(path).path().c_str(), owner, group, AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : failed();
}

int truncateOp(const char* path, off_t size, fuse_file_info* file) {
  if (file != nullptr) return ::ftruncate(static_cast<int>(file->fh), size) == 0 ? 0 : failed();
  const int fd = ::openat(backing, place(path).path().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return failed();
  const int result = ::ftruncate(fd, size) == 0 ? 0 : failed();
  ::close(fd);
  return result;
}

int openOp(const char* path, fuse_file_info* file) {
  const int fd = ::openat(backing, place(path).path().c_str(), file->flags | O_CLOEXEC);
  if (fd < 0) return failed();
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int createOp(const char* path, mode_t mode, fuse_file_info* file) {
  const int fd =
      ::openat(backing, place(path).path().c_str(), file->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return failed();
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int readOp(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? failed() : static_cast<int>(got);
}

int writeOp(const char*, const char* data, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t put = ::pwrite(static_cast<int>(file->fh), data, size, offset);
  return put < 0 ? failed() : static_cast<int>(put);
}

int statfsOp(const char*, struct statvfs* info) {
  return ::fstatvfs(backing, info) == 0 ? 0 : failed();
}

int releaseOp(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int fsyncOp(const char*, int dataOnly, fuse_file_info* file) {
  const int fd = static_cast<int>(file->fh);
  return (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : failed();
}

int readdirOp(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
  const int fd = ::openat(backing, place(path).path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed();
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int result = failed();
    ::close(fd);
    return result;
  }
  while (const dirent* entry = ::readdir(stream))
    fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  ::closedir(stream);
  return 0;
}

int accessOp(const char* path, int mode) {
  return ::faccessat(backing, place(path).path().c_str(), mode, 0) == 0 ? 0 : failed();
}

int utimensOp(const char* path, const struct timespec times[2], fuse_file_info* file) {
  if (file != nullptr) return ::futimens(static_cast<int>(file->fh), times) == 0 ? 0 : failed();
  return ::utimensat(backing, place(path).path().c_str(), times, AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : failed();
}

// Each stat is the backing file's, its inode included, and nothing is kept: another spelling of a
// name sees a rename or an unlink at once.
void* initOp(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;
  return nullptr;
}

fuse_operations operations() {
  fuse_operations ops{};
  ops.getattr = getattrOp;
  ops.readlink = readlinkOp;
  ops.mkdir = mkdirOp;
  ops.unlink = unlinkOp;
  ops.rmdir = rmdirOp;
  ops.symlink = symlinkOp;
  ops.rename = renameOp;
  ops.link = linkOp;
  ops.chmod = chmodOp;
  ops.chown = chownOp;
  ops.truncate = truncateOp;
  ops.open = openOp;
  ops.read = readOp;
  ops.write = writeOp;
  ops.statfs = statfsOp;
  ops.release = releaseOp;
  ops.fsync = fsyncOp;
  ops.readdir = readdirOp;
  ops.init = initOp;
  ops.access = accessOp;
  ops.create = createOp;
  ops.utimens = utimensOp;
  return ops;
}

// Mounts /dev/fuse at mountpoint with the system call itself, so that libfuse, handed the open
// device as /dev/fd/N, never starts its mount helper. The descriptor, or -1.
int mountDevice(const char* mountpoint) {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::string options =
      "fd=" + std::to_string(fd) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
      ",group_id=" + std::to_string(::getgid()) + ",default_permissions,allow_other";
  if (::mount("casefold", mountpoint, "fuse.casefold", MS_NOSUID | MS_NODEV, options.c_str()) !=
      0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: casefold_fs BACKING MOUNTPOINT\n");
    return 1;
  }
  backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0) {
    std::fprintf(stderr, "casefold_fs: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // The modes the callers ask for are already masked with their umask.
  ::umask(0);
  const int device = mountDevice(argv[2]);
  if (device < 0) {
    std::fprintf(stderr, "casefold_fs: cannot mount at %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  char program[] = "casefold_fs";
  char* fuseArgv[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, fuseArgv);
  const fuse_operations ops = operations();
  fuse* fs = fuse_new(&args, &ops, sizeof(ops), nullptr);
  const std::string devicePath = "/dev/fd/" + std::to_string(device);
  int status = 2;
  if (fs != nullptr && fuse_mount(fs, devicePath.c_str()) == 0) {
    fuse_session* session = fuse_get_session(fs);
    fuse_set_signal_handlers(session);
    status = fuse_loop(fs) == 0 ? 0 : 2;
    fuse_remove_signal_handlers(session);
  }
  // Gone already after an unmount from outside; a signal leaves it mounted.
  ::umount2(argv[2], MNT_DETACH);
  if (fs != nullptr) fuse_destroy(fs);
  return status;
}
