#include "platform/dos_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

// The components of an absolute host path, with "." and ".." worked out.
std::vector<std::string> hostComponents(std::string_view hostPath) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= hostPath.size()) {
    size_t end = hostPath.find('/', at);
    if (end == std::string_view::npos) end = hostPath.size();
    std::string_view part = hostPath.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
  return parts;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The last component of a host path.
std::string_view lastName(const std::string& hostPath) {
  return std::string_view(hostPath).substr(hostPath.find_last_of('/') + 1);
}

std::string joinHost(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const auto& part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

bool startsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
  if (prefix.size() > parts.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (parts[i] != prefix[i]) return false;
  return true;
}

// DOS pads a name to 8 and an extension to 3 with blanks and ignores that padding when it opens
// a file, so "TKAB    .TIC" is TKAB.TIC. The name part ends at the first ".".
std::string withoutPadding(std::string_view component) {
  size_t dot = component.find('.');
  if (dot == std::string_view::npos) return trimTrailingBlanks(component);
  return trimTrailingBlanks(component.substr(0, dot)) + "." +
         trimTrailingBlanks(component.substr(dot + 1));
}

}  // namespace

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(std::string_view dosPath) {
  return dosPath.size() >= 2 && dosPath[1] == ':' &&
         ((dosPath[0] >= 'a' && dosPath[0] <= 'z') || (dosPath[0] >= 'A' && dosPath[0] <= 'Z'));
}

DosPathParts splitLast(std::string_view dosPath) {
  size_t cut = dosPath.find_last_of("\\/");
  if (cut != std::string_view::npos)
    cut += 1;
  else
    cut = hasDrive(dosPath) ? 2 : 0;
  return {dosPath.substr(0, cut), dosPath.substr(cut)};
}

std::string inDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  bool open = path.empty() || isSeparator(path.back()) || (path.size() == 2 && hasDrive(path));
  if (!open) path += '\\';
  return path + std::string(name);
}

DosPaths::DosPaths(std::string hostRoot, std::string currentDirectory, HostFileSystem& fs)
    : fs_(&fs),
      hostRoot_(std::move(hostRoot)),
      currentDirectory_(std::move(currentDirectory)),
      rootParts_(hostComponents(hostRoot_)),
      currentParts_(hostComponents(currentDirectory_)) {}

std::vector<std::string> DosPaths::writtenParts(std::string_view dosPath, size_t& written) const {
  std::string_view rest = dosPath;
  if (hasDrive(rest)) rest.remove_prefix(2);

  const bool fromRoot = !rest.empty() && isSeparator(rest[0]);
  const std::vector<std::string>& start = fromRoot ? rootParts_ : currentParts_;
  // ".." stops at the root, like "cd .." in C:\.
  const size_t floor = startsWith(start, rootParts_) ? rootParts_.size() : 0;

  // The start directory, then the path's own names with "." and ".." worked out; `written`
  // counts the path's names that are still on the list.
  std::vector<std::string> parts = start;
  written = 0;
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = at;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string name = withoutPadding(rest.substr(at, end - at));
    at = end + 1;
    // DOS reads "IN." as the name IN with an empty extension.
    if (name.size() > 1 && name.back() == '.' && name != "..") name.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (parts.size() > floor) {
        parts.pop_back();
        if (written > 0) --written;
      }
      continue;
    }
    parts.push_back(std::move(name));
    ++written;
  }
  return parts;
}

std::string DosPaths::asWritten(std::string_view dosPath) const {
  if (dosPath.empty()) return {};
  size_t written = 0;
  return joinHost(writtenParts(dosPath, written));
}

DosPaths::Resolved DosPaths::resolve(std::string_view dosPath) const {
  if (dosPath.empty()) return {};
  size_t written = 0;
  const std::vector<std::string> parts = writtenParts(dosPath, written);

  // Every component exists as written: the common case, one lstat().
  Resolved result{joinHost(parts), lstatOf(*fs_, joinHost(parts))};
  if (result.found || written == 0) return result;

  // When the directory holding the last component opens as written, only the last one can be
  // spelled otherwise.
  const std::vector<std::string> directory(parts.begin(), parts.end() - 1);
  bool readable = false;
  auto other = spellingInDirectory(joinHost(directory), parts.back(), &readable);
  if (readable) {
    if (other) {
      result.hostPath = hostChild(joinHost(directory), *other);
      result.found = lstatOf(*fs_, result.hostPath);
    }
    return result;
  }

  // Some directory on the way is missing as written: look each component up in turn, taking another
  // spelling where one exists. Once one is missing altogether, the rest cannot exist and keep their
  // spelling.
  const size_t first = parts.size() - written;
  std::vector<std::string> resolved(parts.begin(), parts.begin() + static_cast<long>(first));
  bool present = true;
  for (size_t i = first; i < parts.size(); ++i) {
    if (!present) {
      resolved.push_back(parts[i]);
      continue;
    }
    const std::string dir = joinHost(resolved);
    const bool last = i + 1 == parts.size();
    if (auto exact = lstatOf(*fs_, hostChild(dir, parts[i]))) {
      resolved.push_back(parts[i]);
      if (last) result.found = exact;
    } else if (auto other = spellingInDirectory(dir, parts[i])) {
      resolved.push_back(std::move(*other));
      if (last) result.found = lstatOf(*fs_, hostChild(dir, resolved.back()));
    } else {
      resolved.push_back(parts[i]);
      present = false;
    }
  }
  result.hostPath = joinHost(resolved);
  return result;
}

// The first entry of directory `dir`, in byte order, equal to `name` when a to z are taken as A
// to Z; nothing when there is none or the directory cannot be read (`readable` then false).
std::optional<std::string> DosPaths::spellingInDirectory(const std::string& dir,
                                                         const std::string& name,
                                                         bool* readable) const {
  std::vector<std::string> read;
  const std::vector<std::string>* names = &read;
  bool listed = keptNames(dir, names, read) == 0;
  if (readable) *readable = listed;
  const std::string* best = nullptr;
  for (const std::string& entryName : *names)
    if (equalIgnoringCase(entryName, name) && (!best || entryName < *best)) best = &entryName;
  if (best == nullptr) return std::nullopt;
  return *best;
}

bool DosPaths::DirectoryStamp::operator==(const DirectoryStamp& other) const {
  return device == other.device && inode == other.inode && sameTime(modified, other.modified) &&
         sameTime(changed, other.changed);
}

int DosPaths::keptNames(const std::string& hostDirectory, const std::vector<std::string>*& names,
                        std::vector<std::string>& read,
                        std::optional<DirectoryStamp>* stamp) const {
  names = &read;
  if (stamp) stamp->reset();
  struct stat info;
  if (fs_->stat(hostDirectory, info) != 0 || !S_ISDIR(info.st_mode))
    return fs_->readDirectory(hostDirectory, read);
  if (stamp) *stamp = DirectoryStamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
  const DirectoryId id{info.st_dev, info.st_ino};
  if (auto kept = snapshots_.find(id); kept != snapshots_.end()) {
    if (sameTime(kept->second.modified, info.st_mtim) &&
        sameTime(kept->second.changed, info.st_ctim)) {
      names = &kept->second.names;
      return 0;
    }
    snapshots_.erase(kept);
  }
  // The times are those from before the read: a change while reading shows at the next use.
  int error = fs_->readDirectory(hostDirectory, read);
  if (error == 0) snapshots_[id] = Snapshot{id, read, info.st_mtim, info.st_ctim};
  if (error != 0 && stamp) stamp->reset();
  return error;
}

int DosPaths::readDirectory(const std::string& hostDirectory, std::vector<std::string>& names,
                            std::optional<DirectoryStamp>* stamp) const {
  std::vector<std::string> read;
  const std::vector<std::string>* kept = &read;
  int error = keptNames(hostDirectory, kept, read, stamp);
  names = kept == &read ? std::move(read) : *kept;
  return error;
}

DosPaths::Snapshot* DosPaths::currentSnapshot(const std::string& hostDirectory) const {
  if (snapshots_.empty()) return nullptr;
  struct stat info;
  if (fs_->stat(hostDirectory, info) != 0) return nullptr;
  auto kept = snapshots_.find({info.st_dev, info.st_ino});
  if (kept == snapshots_.end()) return nullptr;
  if (sameTime(kept->second.modified, info.st_mtim) && sameTime(kept->second.changed, info.st_ctim))
    return &kept->second;
  snapshots_.erase(kept);
  return nullptr;
}

void DosPaths::takeName(Snapshot& snapshot, std::string_view name, bool present) {
  auto at = std::find(snapshot.names.begin(), snapshot.names.end(), name);
  if (present && at == snapshot.names.end()) snapshot.names.emplace_back(name);
  if (!present && at != snapshot.names.end()) snapshot.names.erase(at);
}

void DosPaths::takeTimes(Snapshot* snapshot, const std::string& hostDirectory) const {
  if (snapshot == nullptr) return;
  // A change of the program's own moves the times. When they stand still (a rename onto the
  // same file, or times too coarse to tell two changes apart), the names are read anew.
  struct stat info;
  if (fs_->stat(hostDirectory, info) != 0 ||
      DirectoryId{info.st_dev, info.st_ino} != snapshot->id ||
      (sameTime(snapshot->modified, info.st_mtim) && sameTime(snapshot->changed, info.st_ctim))) {
    snapshots_.erase(snapshot->id);
    return;
  }
  snapshot->modified = info.st_mtim;
  snapshot->changed = info.st_ctim;
}

int DosPaths::rename(const std::string& hostFrom, const std::string& hostTo) const {
  const std::string fromDirectory = hostParent(hostFrom);
  const std::string toDirectory = hostParent(hostTo);
  Snapshot* from = currentSnapshot(fromDirectory);
  Snapshot* to = toDirectory == fromDirectory ? from : currentSnapshot(toDirectory);
  if (int error = fs_->rename(hostFrom, hostTo)) return error;
  if (from != nullptr) takeName(*from, lastName(hostFrom), false);
  if (to != nullptr) takeName(*to, lastName(hostTo), true);
  takeTimes(from, fromDirectory);
  if (to != from) takeTimes(to, toDirectory);
  return 0;
}

int DosPaths::unlink(const std::string& hostPath) const {
  const std::string directory = hostParent(hostPath);
  Snapshot* snapshot = currentSnapshot(directory);
  if (int error = fs_->unlink(hostPath)) return error;
  if (snapshot != nullptr) takeName(*snapshot, lastName(hostPath), false);
  takeTimes(snapshot, directory);
  return 0;
}

int DosPaths::openFile(const std::string& hostPath, int flags, mode_t mode,
                       FileDescriptor& fd) const {
  if ((flags & O_CREAT) == 0) return kalder::openFile(*fs_, hostPath, flags, mode, fd);
  const std::string directory = hostParent(hostPath);
  Snapshot* snapshot = currentSnapshot(directory);
  if (int error = kalder::openFile(*fs_, hostPath, flags, mode, fd)) return error;
  // A name already there was opened, not made: the directory is as it was.
  if (snapshot == nullptr) return 0;
  const std::string_view name = lastName(hostPath);
  if (std::find(snapshot->names.begin(), snapshot->names.end(), name) != snapshot->names.end())
    return 0;
  takeName(*snapshot, name, true);
  takeTimes(snapshot, directory);
  return 0;
}

void DosPaths::forgetDirectories() const { snapshots_.clear(); }

std::optional<struct stat> DosPaths::followedStat(const Resolved& resolved) const {
  if (!resolved.found) return std::nullopt;
  if (!S_ISLNK(resolved.found->st_mode)) return resolved.found;
  return statOf(*fs_, resolved.hostPath);
}

bool DosPaths::isRegularFile(const Resolved& resolved) const {
  auto info = followedStat(resolved);
  return info && S_ISREG(info->st_mode);
}

std::string currentHostDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw RunError(errorNumberFor(errno), ".", errno);
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace kalder
