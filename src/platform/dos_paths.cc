#include "platform/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/dos_text.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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

std::string joinHost(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (const auto& part : parts) path += "/" + part;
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

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The spelling under which directory `dir` holds `name`: the name itself when an entry of exactly
// that name exists, else the first entry in byte order equal to it when a to z are taken as A to
// Z, else the name as written.
std::string existingSpelling(const std::string& dir, const std::string& name) {
  std::string exact = (dir == "/" ? "" : dir) + "/" + name;
  struct stat info;
  if (lstat(exact.c_str(), &info) == 0) return name;

  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing) return name;
  const std::string key = upperCase(name);
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(listing.get())) {
    std::string_view entryName = entry->d_name;
    if (entryName.size() != name.size() || upperCase(entryName) != key) continue;
    if (!found || entryName < best) best = entryName;
    found = true;
  }
  return found ? best : name;
}

}  // namespace

DosPaths::DosPaths(std::string hostRoot, std::string currentDirectory)
    : hostRoot_(std::move(hostRoot)), currentDirectory_(std::move(currentDirectory)) {}

std::string DosPaths::toHost(std::string_view dosPath) const {
  if (dosPath.empty()) return {};
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' && isLetter(rest[0])) rest.remove_prefix(2);

  const std::vector<std::string> root = hostComponents(hostRoot_);
  const bool fromRoot = !rest.empty() && isSeparator(rest[0]);
  std::vector<std::string> parts = fromRoot ? root : hostComponents(currentDirectory_);
  // ".." stops at the root, like "cd .." in C:\.
  const size_t floor = startsWith(parts, root) ? root.size() : 0;

  size_t at = 0;
  while (at < rest.size()) {
    size_t end = at;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string name = withoutPadding(rest.substr(at, end - at));
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (parts.size() > floor) parts.pop_back();
      continue;
    }
    parts.push_back(existingSpelling(joinHost(parts), name));
  }
  return joinHost(parts);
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
