#include "platform/dos_command_interpreter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dos_text.h"

namespace kalder {

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kFileCreationError = "File creation error";
constexpr std::string_view kFileNotFound = "File not found";
constexpr std::string_view kDuplicateName = "Duplicate file name or file not found";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kInvalidDirectory = "Invalid directory";
constexpr std::string_view kDiskFull = "Insufficient disk space";
constexpr std::string_view kOneCopied = "        1 file(s) copied";
constexpr std::string_view kNoneCopied = "        0 file(s) copied";

// A file of this size or more has no room in the nine size columns of a listing line.
constexpr off_t kListableSize = 1000000000;

// ---- Command line words ----

// The words of a command line: runs of blanks separate them, as in DOS; there is no quoting.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Command words are case-insensitive, as in DOS: "dir", "DIR" and "Dir" are the same.
bool isWord(std::string_view word, std::string_view upper) { return upperCase(word) == upper; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// A DOS path cut before its last component: "C:\IN\*.TIC" is "C:\IN\" and "*.TIC", "C:X" is
// "C:" and "X". The directory part ends in a separator or a drive, or is empty, so a name can
// be put right behind it.
struct PathParts {
  std::string_view directory;
  std::string_view name;
};

PathParts splitLast(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  if (cut != std::string_view::npos)
    cut += 1;
  else
    cut = hasDrive(path) ? 2 : 0;
  return {path.substr(0, cut), path.substr(cut)};
}

// The DOS path of `name` inside directory `directory`.
std::string inDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  bool open = path.empty() || isSeparator(path.back()) || (path.size() == 2 && hasDrive(path));
  if (!open) path += '\\';
  return path + std::string(name);
}

// A name without a directory or drive in it, as the new name of "rename" must be.
bool isBareName(std::string_view name) {
  return name.find_first_of("\\/:") == std::string_view::npos;
}

// ---- Host file system ----

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool isOpen() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Closes now; 0, or the errno of a failing close (a full disk may show only here).
  int close() {
    int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int openFile(const std::string& hostPath, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of data; 0, or the errno of the failing write.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Copies everything from `in` to `out`; 0, or the errno of the failing read or write.
int copyBytes(int in, int out) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int error = writeAll(out, {buffer.data(), static_cast<size_t>(n)})) return error;
  }
}

int syncFile(int fd) {
  int result;
  do result = ::fsync(fd);
  while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// stat() follows symbolic links, so a link counts as what it points to and a dangling link as
// nothing, as DOS would see the file.
std::optional<struct stat> statOf(const std::string& hostPath) {
  struct stat info;
  if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// What stat() says of a resolved path, from the lookup's lstat() unless that found a link.
std::optional<struct stat> statOf(const DosPaths::Resolved& resolved) {
  if (!resolved.found) return std::nullopt;
  if (!S_ISLNK(resolved.found->st_mode)) return resolved.found;
  return statOf(resolved.hostPath);
}

bool isRegularFile(const DosPaths::Resolved& resolved) {
  auto info = statOf(resolved);
  return info && S_ISREG(info->st_mode);
}

bool isDirectory(const std::optional<struct stat>& info) { return info && S_ISDIR(info->st_mode); }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string hostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string hostChild(const std::string& hostDirectory, std::string_view name) {
  return (hostDirectory == "/" ? "" : hostDirectory) + "/" + std::string(name);
}

// ---- The dir listing ----

struct ListedEntry {
  std::string dosName;  // 12 characters: the name padded to 8, a blank, the extension padded to 3
  std::string hostName;
  bool directory = false;
  off_t size = 0;
  time_t modified = 0;
};

bool fitsDosName(std::string_view part) {
  constexpr std::string_view kForbidden = " .\"/\\[]:|<>+=;,*?";
  for (char c : part)
    if (static_cast<unsigned char>(c) < 32 || kForbidden.find(c) != std::string_view::npos)
      return false;
  return true;
}

// The 12-character listing name of a host name, or nothing when DOS could not hold the name: 1
// to 8 characters, at most one ".", an extension of 0 to 3, none of the characters DOS forbids
// (control characters included), not beginning with ".".
std::optional<std::string> dosNameOf(std::string_view hostName) {
  if (hostName.empty() || hostName[0] == '.') return std::nullopt;
  size_t dot = hostName.find('.');
  std::string_view name = hostName.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : hostName.substr(dot + 1);
  if (name.size() > 8 || extension.size() > 3) return std::nullopt;
  if (!fitsDosName(name) || !fitsDosName(extension)) return std::nullopt;
  return upperCase(padRight(name, 8) + " " + padRight(extension, 3));
}

std::string maskPart(std::string_view part, size_t width) {
  std::string mask;
  for (char c : part) {
    if (mask.size() == width) break;
    if (c == '*') {
      mask.append(width - mask.size(), '?');
      break;
    }
    mask += c;
  }
  return upperCase(padRight(mask, width));
}

// A DOS file pattern in the 12-character listing shape. As in DOS, "*" fills the rest of its
// part with "?", and "?" then matches one character or the blank padding after the end.
std::string maskOf(std::string_view pattern) {
  size_t dot = pattern.find('.');
  std::string_view extension = dot == std::string_view::npos ? "" : pattern.substr(dot + 1);
  return maskPart(pattern.substr(0, dot), 8) + " " + maskPart(extension, 3);
}

bool matches(const std::string& mask, const std::string& dosName) {
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] != '?' && mask[i] != dosName[i]) return false;
  return true;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string::npos; }

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

std::optional<ListedEntry> listedEntry(int directoryFd, const char* hostName,
                                       const std::string& mask) {
  auto dosName = dosNameOf(hostName);
  if (!dosName || !matches(mask, *dosName)) return std::nullopt;
  struct stat info;
  if (fstatat(directoryFd, hostName, &info, 0) != 0) return std::nullopt;
  bool directory = S_ISDIR(info.st_mode);
  if (!directory && !(S_ISREG(info.st_mode) && info.st_size < kListableSize)) return std::nullopt;
  return ListedEntry{*dosName, hostName, directory, directory ? 0 : info.st_size, info.st_mtime};
}

// The entries of a host directory that match mask, sorted by listing name, then host name;
// nothing when the directory cannot be read.
std::optional<std::vector<ListedEntry>> matchingEntries(const std::string& hostDirectory,
                                                        const std::string& mask) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(hostDirectory.c_str()));
  if (!dir) return std::nullopt;
  std::vector<ListedEntry> entries;
  while (const dirent* entry = readdir(dir.get()))
    if (auto listed = listedEntry(dirfd(dir.get()), entry->d_name, mask))
      entries.push_back(std::move(*listed));
  std::sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return std::tie(a.dosName, a.hostName) < std::tie(b.dosName, b.hostName);
  });
  return entries;
}

std::string rightAligned(std::string_view text, size_t width) {
  return text.size() >= width ? std::string(text)
                              : std::string(width - text.size(), ' ') + std::string(text);
}

void appendTwoDigits(std::string& text, int value, char lead = '0') {
  text += value >= 10 ? static_cast<char>('0' + value / 10) : lead;
  text += static_cast<char>('0' + value % 10);
}

// "mm-dd-yy  h:mma" in local time, the time right-aligned in 6 columns on the DOS 12-hour clock.
void appendDateTime(std::string& text, time_t modified) {
  struct tm local = {};
  local.tm_mday = 1;
  local.tm_year = 80;
  localtime_r(&modified, &local);
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  appendTwoDigits(text, local.tm_mon + 1);
  text += '-';
  appendTwoDigits(text, local.tm_mday);
  text += '-';
  appendTwoDigits(text, (local.tm_year % 100 + 100) % 100);
  text += "  ";
  appendTwoDigits(text, hour, ' ');
  text += ':';
  appendTwoDigits(text, local.tm_min);
  text += local.tm_hour < 12 ? 'a' : 'p';
}

// One line of the listing, with its CR LF.
void appendEntryLine(std::string& text, const ListedEntry& entry) {
  text += entry.dosName;
  text += ' ';
  if (entry.directory) {
    text += "<DIR>    ";
  } else {
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, entry.size);
    (void)error;
    size_t length = static_cast<size_t>(end - digits);
    if (length < 9) text.append(9 - length, ' ');
    text.append(digits, length);
  }
  text += ' ';
  appendDateTime(text, entry.modified);
  text += "\r\n";
}

// "." and ".." as the directory's first two entries.
std::vector<ListedEntry> dotEntries(const std::string& hostDirectory) {
  std::vector<ListedEntry> dots;
  for (std::string_view name : {".", ".."}) {
    auto info = statOf(hostChild(hostDirectory, name));
    dots.push_back({padRight(name, 12), std::string(name), true, 0, info ? info->st_mtime : 0});
  }
  return dots;
}

// What a dir PATH lists: a directory of the host, the mask, whether "." and ".." belong in it,
// and the directory as the header names it.
struct ListingScope {
  std::string hostDirectory;
  std::string mask;
  bool withDots = false;
  std::string shownDirectory;
};

bool isHostRoot(const DosPaths& paths, const std::string& hostDirectory) {
  auto directory = statOf(hostDirectory);
  auto root = statOf(paths.hostRoot());
  return directory && root && sameFile(*directory, *root);
}

// The directory part as written, without the separator that ends it unless that is a root.
std::string shownDirectory(std::string_view directory) {
  if (directory.empty()) return ".";
  std::string_view rest = hasDrive(directory) ? directory.substr(2) : directory;
  if (rest.size() > 1 && isSeparator(rest.back())) directory.remove_suffix(1);
  return std::string(directory);
}

// A path that names a directory, with no pattern, lists that directory as *.* does, as in DOS.
ListingScope scopeOf(const DosPaths& paths, std::string_view path) {
  PathParts parts = splitLast(path);
  ListingScope scope;
  DosPaths::Resolved whole = paths.resolve(path);
  if (!hasWildcard(parts.name) && isDirectory(statOf(whole))) {
    scope = {whole.hostPath, maskOf("*.*"), true, shownDirectory(path)};
  } else {
    std::string directory = parts.directory.empty() ? "." : std::string(parts.directory);
    scope = {paths.toHost(directory), maskOf(parts.name), parts.name == "*.*",
             shownDirectory(parts.directory)};
  }
  scope.withDots = scope.withDots && !isHostRoot(paths, scope.hostDirectory);
  return scope;
}

std::string listingHeader(const DosPaths& paths, std::string_view path, const ListingScope& scope) {
  char drive = hasDrive(path) ? upperCase(path.substr(0, 1))[0] : 'C';
  auto root = statOf(paths.hostRoot());
  unsigned serial = root ? static_cast<unsigned>(root->st_dev * 2654435761u + root->st_ino) : 0;
  char serialText[16];
  std::snprintf(serialText, sizeof serialText, "%04X-%04X", (serial >> 16) & 0xFFFF,
                serial & 0xFFFF);
  return "\r\n Volume in drive " + std::string(1, drive) + " has no label\r\n" +
         " Volume Serial Number is " + serialText + "\r\n" + " Directory of " +
         scope.shownDirectory + "\r\n\r\n";
}

std::string listingSummary(const std::string& hostDirectory,
                           const std::vector<ListedEntry>& entries) {
  uintmax_t bytes = 0;
  for (const auto& entry : entries) bytes += static_cast<uintmax_t>(entry.size);
  struct statvfs volume;
  uintmax_t free = statvfs(hostDirectory.c_str(), &volume) == 0
                       ? static_cast<uintmax_t>(volume.f_bavail) * volume.f_frsize
                       : 0;
  std::string summary = " ";
  summary += rightAligned(std::to_string(entries.size()), 8);
  summary += " file(s)";
  summary += rightAligned(std::to_string(bytes), 12);
  summary += " bytes\r\n ";
  summary += rightAligned(std::to_string(free), 28);
  summary += " bytes free\r\n";
  return summary;
}

// The redirection target, created empty (an existing file of that name in any case is emptied in
// place); not open when it cannot be created.
FileDescriptor createRedirection(const DosPaths& paths, std::string_view file) {
  std::string hostPath = paths.toHost(file);
  return FileDescriptor(hostPath.empty() ? -1
                                         : openFile(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0666));
}

// dir PATH > FILE. FILE is created before the directory is read, as DOS sets up the redirection
// first, so a listing of FILE's own directory shows FILE with size 0. "File not found" goes to
// the screen: DOS writes it to the error output, which ">" leaves alone.
bool listDirectory(const DosPaths& paths, Console& console, std::string_view path,
                   std::string_view file) {
  FileDescriptor out = createRedirection(paths, file);
  if (!out.isOpen()) {
    console.writeLine(kFileCreationError);
    return false;
  }
  ListingScope scope = scopeOf(paths, path);
  std::string text = listingHeader(paths, path, scope);
  auto entries = matchingEntries(scope.hostDirectory, scope.mask);
  if (entries && scope.withDots) {
    auto dots = dotEntries(scope.hostDirectory);
    entries->insert(entries->begin(), dots.begin(), dots.end());
  }
  bool found = entries && !entries->empty();
  if (found) {
    text.reserve(text.size() + entries->size() * 42 + 128);
    for (const auto& entry : *entries) appendEntryLine(text, entry);
    text += listingSummary(scope.hostDirectory, *entries);
  }
  bool written = writeAll(out.get(), text) == 0;
  written = out.close() == 0 && written;
  if (!found) console.writeLine(kFileNotFound);
  return found && written;
}

// ---- rename, copy, del ----

// if exist A rename A B. "exist" holds for a regular file only; any entry named B in A's
// directory, in any case, blocks the rename.
bool renameFile(const DosPaths& paths, Console& console, std::string_view from,
                std::string_view to) {
  DosPaths::Resolved hostFrom = paths.resolve(from);
  if (!isRegularFile(hostFrom)) return false;
  DosPaths::Resolved hostTo =
      paths.resolve(std::string(splitLast(from).directory) + std::string(to));
  if (hostTo.found) {
    console.writeLine(kDuplicateName);
    return false;
  }
  if (::rename(hostFrom.hostPath.c_str(), hostTo.hostPath.c_str()) != 0) {
    console.writeLine(kAccessDenied);
    return false;
  }
  return true;
}

// A hidden file in the target directory that the copy is written to, removed again unless it was
// renamed into place. Its name follows from the target's, so a copy left behind by a run that was
// killed is simply overwritten by the next copy of the same file.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& hostDirectory, const std::string& targetName)
      : path_(hostChild(hostDirectory, "." + targetName + ".copy")) {
    fd_.reset(openFile(path_, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    error_ = fd_.isOpen() ? 0 : errno;
  }
  ~TemporaryFile() {
    if (fd_.isOpen()) fd_.close();
    if (!kept_ && error_ == 0) ::unlink(path_.c_str());
  }

  FileDescriptor& fd() { return fd_; }
  const std::string& path() const { return path_; }
  // 0, or the errno of the failed creation.
  int error() const { return error_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  FileDescriptor fd_{-1};
  int error_ = 0;
  bool kept_ = false;
};

// Writes a copy of the source next to the target, with the source's modification time as DOS
// keeps it, makes it durable, then renames it over the target, so the target directory never
// holds a partial copy. 0, or the errno of the failing step.
int copyInto(const std::string& hostSource, const struct stat& source,
             const std::string& hostDirectory, const std::string& hostTarget) {
  FileDescriptor in(openFile(hostSource, O_RDONLY));
  if (!in.isOpen()) return errno;
  TemporaryFile temporary(hostDirectory, hostTarget.substr(hostTarget.rfind('/') + 1));
  if (!temporary.fd().isOpen()) return temporary.error();
  int out = temporary.fd().get();
  if (int error = copyBytes(in.get(), out)) return error;
  const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  futimens(out, times);  // a copy with the wrong date is still a copy
  if (int error = syncFile(out)) return error;
  if (int error = temporary.fd().close()) return error;
  if (::rename(temporary.path().c_str(), hostTarget.c_str()) != 0) return errno;
  temporary.keep();
  return 0;
}

// copy A D, D a directory. The copy takes the name of A as the command writes it, or the
// spelling of a file of that name already in D.
bool copyFile(const DosPaths& paths, Console& console, std::string_view source,
              std::string_view destination) {
  DosPaths::Resolved resolvedSource = paths.resolve(source);
  const std::string& hostSource = resolvedSource.hostPath;
  auto sourceInfo = statOf(resolvedSource);
  if (!sourceInfo || !S_ISREG(sourceInfo->st_mode)) {
    console.writeLine("File not found - " + std::string(source));
    return false;
  }
  DosPaths::Resolved resolvedDirectory = paths.resolve(destination);
  const std::string& hostDirectory = resolvedDirectory.hostPath;
  auto directoryInfo = statOf(resolvedDirectory);
  auto sourceDirectory = statOf(hostParent(hostSource));
  if (destination.empty() || (isDirectory(directoryInfo) && sourceDirectory &&
                              sameFile(*directoryInfo, *sourceDirectory))) {
    console.writeLine(kOntoItself);
    return false;
  }
  if (!isDirectory(directoryInfo)) {
    console.writeLine(kInvalidDirectory);
    return false;
  }
  std::string hostTarget = paths.toHost(inDirectory(destination, splitLast(source).name));
  if (int error = copyInto(hostSource, *sourceInfo, hostDirectory, hostTarget)) {
    console.writeLine(error == ENOSPC || error == EDQUOT ? kDiskFull : kAccessDenied);
    return false;
  }
  return true;
}

// del F, for a regular file; anything else is not a file DOS could delete.
bool deleteFile(const DosPaths& paths, Console& console, std::string_view file) {
  DosPaths::Resolved hostPath = paths.resolve(file);
  if (!isRegularFile(hostPath)) {
    console.writeLine(kFileNotFound);
    return false;
  }
  if (::unlink(hostPath.hostPath.c_str()) != 0) {
    console.writeLine(kAccessDenied);
    return false;
  }
  return true;
}

}  // namespace

DosCommandInterpreter::DosCommandInterpreter(const DosPaths& paths, Console& console)
    : paths_(paths), console_(console) {}

bool DosCommandInterpreter::run(std::string_view commandLine) {
  const std::vector<std::string_view> w = splitWords(commandLine);
  const size_t n = w.size();
  const bool redirected = n >= 2 && w[n - 2] == ">";
  if (n == 4 && redirected && isWord(w[0], "DIR"))
    return listDirectory(paths_, console_, w[1], w[3]);
  if (redirected) {
    // DOS opens the redirection before it finds out that the command is unknown.
    if (!createRedirection(paths_, w[n - 1]).isOpen()) {
      console_.writeLine(kFileCreationError);
      return false;
    }
  } else if (n == 6 && isWord(w[0], "IF") && isWord(w[1], "EXIST") && isWord(w[3], "RENAME") &&
             w[2] == w[4] && isBareName(w[5])) {
    return renameFile(paths_, console_, w[2], w[5]);
  } else if ((n == 2 || n == 3) && isWord(w[0], "COPY")) {
    bool copied = copyFile(paths_, console_, w[1], n == 3 ? w[2] : std::string_view());
    console_.writeLine(copied ? kOneCopied : kNoneCopied);
    return copied;
  } else if (n == 2 && isWord(w[0], "DEL")) {
    return deleteFile(paths_, console_, w[1]);
  }
  console_.writeLine(kBadCommand);
  return false;
}

}  // namespace kalder
