#include "platform/dos/dos_paths.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_text.h"

namespace kalder {

namespace {

bool startsWith(const std::vector<std::string>& parts, const std::vector<std::string>& prefix) {
  if (prefix.size() > parts.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (parts[i] != prefix[i]) return false;
  return true;
}

// DOS pads a name to 8 and an extension to 3 with blanks and ignores that padding when it opens
// a file, so "TKAB    .TIC" is TKAB.TIC. The name part ends at the first ".".
std::string withoutPadding(std::string_view component) {
  // Without a blank there is no padding to drop: the common case, made without the pieces.
  if (component.find(' ') == std::string_view::npos) return std::string(component);
  size_t dot = component.find('.');
  if (dot == std::string_view::npos) return trimTrailingBlanks(component);
  return trimTrailingBlanks(component.substr(0, dot)) + "." +
         trimTrailingBlanks(component.substr(dot + 1));
}

// The last component of a DOS path as a host name when it is a plain name (not ".", ".." or
// nothing): its padding dropped, and a "." that ends it.
std::optional<std::string> plainName(std::string_view component) {
  std::string name = withoutPadding(component);
  if (name.size() > 1 && name.back() == '.' && name != "..") name.pop_back();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

}  // namespace

bool hasDrive(std::string_view dosPath) {
  return dosPath.size() >= 2 && dosPath[1] == ':' &&
         ((dosPath[0] >= 'a' && dosPath[0] <= 'z') || (dosPath[0] >= 'A' && dosPath[0] <= 'Z'));
}

DosPathParts splitLast(std::string_view dosPath) {
  // The last separator, looked for from the end.
  size_t cut = dosPath.size();
  while (cut > 0 && !isSeparator(dosPath[cut - 1])) --cut;
  if (cut == 0) cut = hasDrive(dosPath) ? 2 : 0;
  return {dosPath.substr(0, cut), dosPath.substr(cut)};
}

std::string inDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  bool open = path.empty() || isSeparator(path.back()) || (path.size() == 2 && hasDrive(path));
  if (!open) path += '\\';
  return path + std::string(name);
}

DosPaths::DosPaths(std::string hostRoot, std::string currentDirectory, DirectoryNames& names)
    : names_(names),
      hostRoot_(hostRoot.empty() ? splitHostPath(currentDirectory).root : std::move(hostRoot)),
      currentDirectory_(std::move(currentDirectory)),
      rootParts_(splitHostPath(hostRoot_)),
      currentParts_(splitHostPath(currentDirectory_)) {}

HostPathParts DosPaths::writtenParts(std::string_view dosPath, size_t& written) const {
  std::string_view rest = dosPath;
  const bool drive = hasDrive(rest);
  if (drive) rest.remove_prefix(2);

  const bool fromRoot = !rest.empty() && isSeparator(rest[0]);
  // Where "C:\" stands for the root of a volume on a host with drives, a drive's root is that
  // drive's, and a drive without a separator after it starts in that drive's current
  // directory; elsewhere (a host without drives, a root that is a directory) every drive is the
  // run's root.
  HostPathParts driveStart;
  if (drive && rootParts_.components.empty()) {
    const std::string driveDirectory = hostDriveDirectory(dosPath[0], !fromRoot);
    if (!driveDirectory.empty()) driveStart = splitHostPath(driveDirectory);
  }
  const bool onDrive = !driveStart.root.empty();
  const HostPathParts& start = onDrive ? driveStart : fromRoot ? rootParts_ : currentParts_;
  // ".." stops at the root, like "cd .." in C:\.
  const size_t floor =
      onDrive ? 0
      : start.root == rootParts_.root && startsWith(start.components, rootParts_.components)
          ? rootParts_.components.size()
          : 0;

  // The start directory, then the path's own names with "." and ".." worked out; `written`
  // counts the path's names that are still on the list.
  HostPathParts result = start;
  std::vector<std::string>& parts = result.components;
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
  return result;
}

DosPaths::Resolved DosPaths::asWritten(std::string_view dosPath) {
  if (dosPath.empty()) return {};
  const DosPathParts split = splitLast(dosPath);
  return asWritten(dosPath, split, plainName(split.name));
}

DosPaths::Resolved DosPaths::asWritten(std::string_view dosPath, const DosPathParts& split,
                                       const std::optional<std::string>& name) {
  if (name && holds(lastWritten_, split.directory))
    return {hostChild(lastWritten_.hostPath, *name),
            lastWritten_.hostPath,
            *name,
            std::nullopt,
            std::nullopt,
            {}};
  size_t written = 0;
  const HostPathParts writtenHost = writtenParts(dosPath, written);
  const std::vector<std::string>& parts = writtenHost.components;
  const std::string& root = writtenHost.root;
  if (parts.empty()) return {root, root, ".", std::nullopt, std::nullopt, {}};
  Resolved result{joinHostPath(root, parts, parts.size()),
                  joinHostPath(root, parts, parts.size() - 1),
                  parts.back(),
                  std::nullopt,
                  std::nullopt,
                  {}};
  if (name)
    lastWritten_ = {true, names_.generation(), std::string(split.directory), result.directory};
  return result;
}

bool DosPaths::lookAt(const std::string& directory, const std::string& name, Look look,
                      Resolved& seen) {
  seen.found.reset();
  seen.listedType.reset();
  seen.failure = {};
  if (look == Look::Type && name != "." && name != "..") {
    std::optional<FileType> type;
    FileError error = names_.listedType(directory, name, type);
    if (error.kind() == ErrorKind::NotFound) return false;
    if (!error && type && *type != FileType::Link) {
      seen.listedType = type;
      return true;
    }
  }
  // What the listing of the directory found of a file that is no link is what a look finds.
  if (const FileInfo* examined = names_.examinedInfo(directory, name)) {
    seen.found = *examined;
    return true;
  }
  FileInfo info;
  if (FileError error = names_.stat(directory, name, Follow::NoLinks, info)) {
    if (error.kind() != ErrorKind::NotFound) seen.failure = error;
    return false;
  }
  seen.found = info;
  return true;
}

std::optional<std::string> DosPaths::spellingIn(const std::string& directory,
                                                const std::string& name, Look look,
                                                Resolved& seen) {
  if (lookAt(directory, name, look, seen)) return name;
  // A name that may be there is not taken for another.
  if (seen.failure) return std::nullopt;
  std::optional<std::string> spelling;
  if (names_.otherSpelling(directory, name, spelling) || !spelling) return std::nullopt;
  if (!lookAt(directory, *spelling, look, seen)) return std::nullopt;
  return spelling;
}

std::string DosPaths::directoryOf(const HostPathParts& hostParts, size_t first, size_t end,
                                  bool& present) {
  present = true;
  const std::vector<std::string>& parts = hostParts.components;
  const std::string written = joinHostPath(hostParts.root, parts, end);
  // The common case: the directory exists as written, and opening it is the whole lookup.
  Directory* open = nullptr;
  if (!names_.directory(written, open)) return written;
  if (const std::string* spelled = names_.spelledDirectory(written)) return *spelled;
  std::string path = joinHostPath(hostParts.root, parts, std::min(first, end));
  for (size_t i = first; i < end; ++i) {
    Resolved seen;
    auto spelling = present ? spellingIn(path, parts[i], Look::Info, seen) : std::nullopt;
    // Once one is missing, the rest cannot exist and keep their spelling.
    present = present && spelling.has_value();
    path = hostChild(path, present ? *spelling : parts[i]);
  }
  if (present) names_.noteSpelledDirectory(written, path);
  return path;
}

DosPaths::Resolved DosPaths::resolve(std::string_view dosPath, Look look) {
  if (dosPath.empty()) return {};
  const DosPathParts split = splitLast(dosPath);
  const auto plain = plainName(split.name);
  Resolved result = asWritten(dosPath, split, plain);
  FileInfo info;
  if (plain && holds(lastResolved_, split.directory)) {
    result.directory = lastResolved_.hostPath;
  } else {
    size_t written = 0;
    const HostPathParts writtenHost = writtenParts(dosPath, written);
    const std::vector<std::string>& parts = writtenHost.components;
    if (parts.empty()) {
      if (!names_.stat(writtenHost.root, ".", Follow::NoLinks, info)) result.found = info;
      return result;
    }
    // The components of the start directory are taken as they are spelled.
    const size_t first = parts.size() - written;
    bool present = false;
    result.directory = directoryOf(writtenHost, first, parts.size() - 1, present);
    if (!present) {
      // Nothing below a missing directory exists.
      result.hostPath = hostChild(result.directory, result.name);
      return result;
    }
    if (written == 0) {
      if (!names_.stat(result.directory, parts.back(), Follow::NoLinks, info)) result.found = info;
      result.hostPath = hostChild(result.directory, result.name);
      return result;
    }
    if (plain)
      lastResolved_ = {true, names_.generation(), std::string(split.directory), result.directory};
  }
  Resolved seen;
  if (auto spelling = spellingIn(result.directory, result.name, look, seen)) {
    result.name = *spelling;
    result.found = std::move(seen.found);
    result.listedType = seen.listedType;
  } else {
    result.failure = seen.failure;
  }
  result.hostPath = hostChild(result.directory, result.name);
  return result;
}

std::optional<FileInfo> DosPaths::followedStat(const Resolved& resolved) {
  if (!resolved.found) return std::nullopt;
  if (!resolved.found->isLink()) return resolved.found;
  FileInfo info;
  if (names_.stat(resolved.directory, resolved.name, Follow::Links, info)) return std::nullopt;
  return info;
}

bool DosPaths::isRegularFile(const Resolved& resolved) {
  if (resolved.listedType) return *resolved.listedType == FileType::Regular;
  auto info = followedStat(resolved);
  return info && info->isRegular();
}

}  // namespace kalder
