/*
 * Handles host paths as text alone, without asking the disk, so '..' is resolved without regard to
 * links. splitHostPath() reduces a path to plain components under the root, and joinHostPath()
 * rebuilds one from the first `end` of them. hostParent() and hostName() cut at the last '/'.
 */
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// POSIX paths: one root, "/", and '/' between the components.

std::string hostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string hostChild(const std::string& hostDirectory, std::string_view name) {
  // The root adds no text of its own: "/" and "a" give "/a", not "//a".
  std::string path = hostDirectory == "/" ? std::string() : hostDirectory;
  path += '/';
  path += name;
  return path;
}

std::string hostName(const std::string& hostPath) {
  // Without a '/', npos + 1 wraps to 0 and the whole path is the name; "a/" gives an empty one.
  return hostPath.substr(hostPath.find_last_of('/') + 1);
}

bool isAbsoluteHostPath(std::string_view hostPath) {
  return !hostPath.empty() && hostPath.front() == '/';
}

std::string absoluteHostPath(const std::string& currentDirectory, const std::string& path) {
  return path.empty() || isAbsoluteHostPath(path) ? path : hostChild(currentDirectory, path);
}

HostPathParts splitHostPath(std::string_view hostPath) {
  HostPathParts parts{"/", {}};
  size_t at = 0;
  while (at <= hostPath.size()) {
    size_t end = hostPath.find('/', at);
    if (end == std::string_view::npos) end = hostPath.size();
    std::string_view part = hostPath.substr(at, end - at);
    if (part == "..") {
      // At the root '..' is dropped: "/a/../../b" leaves only "b".
      if (!parts.components.empty()) parts.components.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.components.emplace_back(part);
    }
    at = end + 1;
  }
  return parts;
}

std::string joinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t end) {
  // `end` must not exceed components.size(), as the loop does not check.
  if (end == 0) return root;
  std::string path = root == "/" ? std::string() : root;
  for (size_t i = 0; i < end; ++i) {
    path += '/';
    path += components[i];
  }
  return path;
}

std::string hostDriveDirectory(char, bool) { return {}; }

}  // namespace kalder
