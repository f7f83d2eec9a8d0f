#include "platform/dos/dir_command.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_listing.h"
#include "platform/dos/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

// A directory or an entry that is not there: nothing to list, not a failure. A name on the way
// that is no directory counts as missing, and so does a link that leads nowhere, or in a circle.
bool isMissing(const FileError& error) {
  return error.kind() == ErrorKind::NotFound || error.kind() == ErrorKind::NotDirectory ||
         error.kind() == ErrorKind::Loop;
}

// A failure of the system while listing: the listing would come out short, so the run ends.
[[noreturn]] void throwListingError(const FileError& error, const std::string& path) {
  throw RunError(error, path);
}

// What the system says of an entry of a listed directory, links followed; nothing when it is
// missing.
std::optional<FileInfo> examine(Directory& directory, const std::string& hostDirectory,
                                std::string_view name) {
  FileInfo info;
  if (FileError error = directory.stat(name, Follow::Links, info)) {
    if (!isMissing(error)) throwListingError(error, hostChild(hostDirectory, name));
    return std::nullopt;
  }
  return info;
}

// The entries of a host directory that match mask, sorted; nothing when the directory is missing.
// The directory's names are the run's reading of it; an entry the last listing of the directory
// examined is taken from there.
std::optional<std::vector<ListedEntry>> matchingEntries(DirectoryNames& names,
                                                        const std::string& hostDirectory,
                                                        const std::string& mask) {
  const std::vector<std::string>* held = nullptr;
  Directory* listed = nullptr;
  FileError error = names.names(hostDirectory, held);
  if (!error) error = names.directory(hostDirectory, listed);
  if (error) {
    if (isMissing(error)) return std::nullopt;
    throwListingError(error, hostDirectory);
  }
  std::vector<DirectoryNames::Examined>& examined = *names.listedStats(hostDirectory);
  std::vector<ListedEntry> entries;
  for (size_t i = 0; i < held->size(); ++i) {
    const std::string& hostName = (*held)[i];
    DirectoryNames::Examined& seen = examined[i];
    if (!seen.named) {
      seen.dosName = dosNameOf(hostName);
      seen.named = true;
    }
    if (!seen.dosName || !matchesMask(mask, *seen.dosName)) continue;
    if (!seen.done) {
      seen.info = examine(*listed, hostDirectory, hostName);
      seen.done = true;
    }
    const std::optional<FileInfo>& info = seen.info;
    if (!info) continue;
    const bool directory = info->isDirectory();
    if (!directory && !(info->isRegular() && info->size < kListableSize)) continue;
    entries.push_back(
        {*seen.dosName, hostName, directory, directory ? 0 : info->size, info->modified.seconds});
  }
  sortListing(entries);
  return entries;
}

// "." and ".." as the directory's first two entries.
std::vector<ListedEntry> dotEntries(DirectoryNames& names, const std::string& hostDirectory) {
  std::vector<ListedEntry> dots;
  Directory* listed = nullptr;
  if (FileError error = names.directory(hostDirectory, listed))
    throwListingError(error, hostDirectory);
  for (std::string_view name : {".", ".."}) {
    auto info = examine(*listed, hostDirectory, name);
    dots.push_back(
        {padRight(name, 12), std::string(name), true, 0, info ? info->modified.seconds : 0});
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

std::optional<FileInfo> directoryInfo(DirectoryNames& names, const std::string& hostDirectory) {
  FileInfo info;
  if (names.stat(hostDirectory, ".", Follow::Links, info)) return std::nullopt;
  return info;
}

bool isHostRoot(DosPaths& paths, const std::string& hostDirectory) {
  auto directory = directoryInfo(paths.names(), hostDirectory);
  auto root = directoryInfo(paths.names(), paths.hostRoot());
  return directory && root && directory->sameFileAs(*root);
}

// A path that names a directory, with no pattern, lists that directory as *.* does, as in DOS.
ListingScope scopeOf(DosPaths& paths, std::string_view path) {
  DosPathParts parts = splitLast(path);
  ListingScope scope;
  // A pattern names no file or directory, so it is not looked up: that would read its whole
  // directory once more for the case-insensitive search.
  std::optional<DosPaths::Resolved> whole;
  if (!hasWildcard(parts.name)) whole = paths.resolve(path);
  std::optional<FileInfo> wholeInfo;
  if (whole) wholeInfo = paths.followedStat(*whole);
  if (wholeInfo && wholeInfo->isDirectory()) {
    scope = {whole->hostPath, maskOf("*.*"), true, shownDirectory(path)};
  } else {
    std::string directory = parts.directory.empty() ? "." : std::string(parts.directory);
    scope = {paths.toHost(directory), maskOf(parts.name), parts.name == "*.*",
             shownDirectory(parts.directory)};
  }
  scope.withDots = scope.withDots && !isHostRoot(paths, scope.hostDirectory);
  return scope;
}

std::string headerOf(DosPaths& paths, std::string_view path, const ListingScope& scope) {
  char drive = hasDrive(path) ? upperCase(path[0]) : 'C';
  auto root = directoryInfo(paths.names(), paths.hostRoot());
  uint32_t serial = root ? volumeSerial(root->id.volume, root->id.file) : 0;
  return listingHeader(drive, serial, scope.shownDirectory);
}

}  // namespace

std::unique_ptr<File> createRedirection(DosPaths& paths, std::string_view file) {
  std::unique_ptr<File> out;
  DosPaths::Resolved target = paths.resolve(file);
  if (target.hostPath.empty() || target.name == ".") return out;
  // The file is made new: whatever stands under the name goes first, so that no link planted
  // there can send the listing elsewhere.
  if (target.found) {
    if (FileError error = paths.names().unlink(target.directory, target.name))
      throw RunError(error, target.hostPath);
  }
  paths.names().open(target.directory, target.name, FileAccess::CreateNew, out);
  return out;
}

DirCommand::DirCommand(DosPaths& paths, Console& console) : paths_(paths), console_(console) {}

// FILE is created before the directory is read, as DOS sets up the redirection first, so a
// listing of FILE's own directory shows FILE with size 0.
bool DirCommand::list(std::string_view path, std::string_view file) {
  std::unique_ptr<File> out = createRedirection(paths_, file);
  if (!out) {
    console_.writeLine(kFileCreationErrorText);
    return false;
  }
  ListingScope scope = scopeOf(paths_, path);
  std::string header = headerOf(paths_, path, scope);
  std::vector<ListedEntry> entries;
  auto matching = namesNothing(path)
                      ? std::nullopt
                      : matchingEntries(paths_.names(), scope.hostDirectory, scope.mask);
  if (matching) {
    if (scope.withDots) entries = dotEntries(paths_.names(), scope.hostDirectory);
    entries.insert(entries.end(), matching->begin(), matching->end());
  }
  const bool found = !entries.empty();
  uint64_t freeBytes = 0;
  Directory* listed = nullptr;
  if (found && !paths_.names().directory(scope.hostDirectory, listed)) listed->freeSpace(freeBytes);
  FileError error = writeAll(*out, found ? listingText(header, entries, freeBytes) : header);
  FileError closeError = out->close();
  if (!error) error = closeError;
  if (error) throwListingError(error, std::string(file));
  if (!found) console_.writeLine(kFileNotFoundText);
  return found;
}

}  // namespace kalder
