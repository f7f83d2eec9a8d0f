#include "platform/dir_command.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_listing.h"
#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

// A directory or an entry that is not there: nothing to list, not a failure. A name on the way
// that is no directory counts as missing, and so does a link that leads nowhere, or in a circle.
bool isMissing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// A failure of the system while listing: the listing would come out short, so the run ends.
[[noreturn]] void throwListingError(int error, const std::string& path) {
  throw RunError(errorNumberFor(error), path, error);
}

// What stat() says of a directory's entry; nothing when it is missing.
std::optional<struct stat> examine(HostFileSystem& fs, const std::string& hostPath) {
  int error = 0;
  auto info = statOf(fs, hostPath, &error);
  if (!info && !isMissing(error)) throwListingError(error, hostPath);
  return info;
}

}  // namespace

// What one listing found of its directory's entries: the directory's stamp, its names in the
// order read, and the stat() of each name the listing examined.
struct ListedStats {
  std::string hostDirectory;
  DosPaths::DirectoryStamp stamp;
  std::vector<std::string> names;
  std::vector<std::optional<struct stat>> examined;  // by the index of the name
};

namespace {

// The entries of a host directory that match mask, sorted; nothing when the directory is missing.
// An entry that the previous listing, of the same directory unchanged since, examined is taken
// from there; `listed` receives what this listing and that one examined.
std::optional<std::vector<ListedEntry>> matchingEntries(const DosPaths& paths,
                                                        const std::string& hostDirectory,
                                                        const std::string& mask,
                                                        ListedStats* previous,
                                                        std::unique_ptr<ListedStats>& listed) {
  HostFileSystem& fs = paths.fileSystem();
  std::vector<std::string> names;
  std::optional<DosPaths::DirectoryStamp> stamp;
  if (int error = paths.readDirectory(hostDirectory, names, &stamp)) {
    if (isMissing(error)) return std::nullopt;
    throwListingError(error, hostDirectory);
  }
  std::vector<std::optional<struct stat>> examined;
  if (previous != nullptr && stamp && previous->hostDirectory == hostDirectory &&
      previous->stamp == *stamp && previous->names == names)
    examined = std::move(previous->examined);
  examined.resize(names.size());
  std::vector<ListedEntry> entries;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& hostName = names[i];
    auto dosName = dosNameOf(hostName);
    if (!dosName || !matchesMask(mask, *dosName)) continue;
    if (!examined[i]) examined[i] = examine(fs, hostChild(hostDirectory, hostName));
    const std::optional<struct stat>& info = examined[i];
    if (!info) continue;
    bool directory = S_ISDIR(info->st_mode);
    uintmax_t size = static_cast<uintmax_t>(info->st_size);
    if (!directory && !(S_ISREG(info->st_mode) && size < kListableSize)) continue;
    entries.push_back(
        {std::move(*dosName), hostName, directory, directory ? 0 : size, info->st_mtime});
  }
  sortListing(entries);
  if (stamp) {
    listed = std::make_unique<ListedStats>(
        ListedStats{hostDirectory, *stamp, std::move(names), std::move(examined)});
  }
  return entries;
}

// "." and ".." as the directory's first two entries.
std::vector<ListedEntry> dotEntries(HostFileSystem& fs, const std::string& hostDirectory) {
  std::vector<ListedEntry> dots;
  for (std::string_view name : {".", ".."}) {
    auto info = examine(fs, hostChild(hostDirectory, name));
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
  auto directory = statOf(paths.fileSystem(), hostDirectory);
  auto root = statOf(paths.fileSystem(), paths.hostRoot());
  return directory && root && sameFile(*directory, *root);
}

// A path that names a directory, with no pattern, lists that directory as *.* does, as in DOS.
ListingScope scopeOf(const DosPaths& paths, std::string_view path) {
  DosPathParts parts = splitLast(path);
  ListingScope scope;
  // A pattern names no file or directory, so it is not looked up: that would read its whole
  // directory once more for the case-insensitive search.
  std::optional<DosPaths::Resolved> whole;
  if (!hasWildcard(parts.name)) whole = paths.resolve(path);
  if (whole && isDirectory(paths.followedStat(*whole))) {
    scope = {whole->hostPath, maskOf("*.*"), true, shownDirectory(path)};
  } else {
    std::string directory = parts.directory.empty() ? "." : std::string(parts.directory);
    scope = {paths.toHost(directory), maskOf(parts.name), parts.name == "*.*",
             shownDirectory(parts.directory)};
  }
  scope.withDots = scope.withDots && !isHostRoot(paths, scope.hostDirectory);
  return scope;
}

std::string headerOf(const DosPaths& paths, std::string_view path, const ListingScope& scope) {
  char drive = hasDrive(path) ? upperCase(path[0]) : 'C';
  auto root = statOf(paths.fileSystem(), paths.hostRoot());
  uint32_t serial = root ? volumeSerial(root->st_dev, root->st_ino) : 0;
  return listingHeader(drive, serial, scope.shownDirectory);
}

}  // namespace

FileDescriptor createRedirection(const DosPaths& paths, std::string_view file) {
  FileDescriptor out;
  std::string hostPath = paths.toHost(file);
  if (!hostPath.empty()) paths.openFile(hostPath, O_WRONLY | O_CREAT | O_TRUNC, 0666, out);
  return out;
}

DirCommand::DirCommand(const DosPaths& paths, Console& console)
    : paths_(paths), console_(console) {}

DirCommand::~DirCommand() = default;

void DirCommand::forgetLastListing() { lastListing_.reset(); }

// FILE is created before the directory is read, as DOS sets up the redirection first, so a
// listing of FILE's own directory shows FILE with size 0.
bool DirCommand::list(std::string_view path, std::string_view file) {
  HostFileSystem& fs = paths_.fileSystem();
  // What this listing finds replaces what the last one found, whatever happens.
  const std::unique_ptr<ListedStats> previous = std::move(lastListing_);
  FileDescriptor out = createRedirection(paths_, file);
  if (!out.isOpen()) {
    console_.writeLine(kFileCreationError);
    return false;
  }
  ListingScope scope = scopeOf(paths_, path);
  std::string header = headerOf(paths_, path, scope);
  std::vector<ListedEntry> entries;
  auto matching = namesNothing(path) ? std::nullopt
                                     : matchingEntries(paths_, scope.hostDirectory, scope.mask,
                                                       previous.get(), lastListing_);
  if (matching) {
    if (scope.withDots) entries = dotEntries(fs, scope.hostDirectory);
    entries.insert(entries.end(), matching->begin(), matching->end());
  }
  const bool found = !entries.empty();
  uintmax_t freeBytes = 0;
  if (found) fs.freeSpace(scope.hostDirectory, freeBytes);
  int error = writeAll(fs, out.get(), found ? listingText(header, entries, freeBytes) : header);
  int closeError = out.close();
  if (error == 0) error = closeError;
  if (error != 0) throwListingError(error, std::string(file));
  if (!found) console_.writeLine(kFileNotFound);
  return found;
}

}  // namespace kalder
