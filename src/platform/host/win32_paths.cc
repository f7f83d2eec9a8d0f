// The host paths of Windows: drive roots ("C:\"), network shares ("\\server\share\") and the
// system's own \\?\ form, '\' and '/' both taken as separators and '\' written.

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_system.h"
#include "platform/host/win32_file_system.h"

namespace kalder {

namespace {

template <typename Char>
bool isSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <typename Char>
bool isDriveLetter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

// Where the component starting at from ends: the next separator, or the end of the path.
template <typename Char>
size_t componentEnd(std::basic_string_view<Char> path, size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

template <typename Char>
bool equalsIgnoringCase(std::basic_string_view<Char> text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    Char c = text[i];
    if (c >= Char('a') && c <= Char('z')) c = Char(c - Char('a') + Char('A'));
    if (c != Char(ascii[i])) return false;
  }
  return true;
}

// The root a path starts with, written with '\' ("C:\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\"), and how many characters of the path it takes, its separator
// included. Empty and 0 for a path that is not absolute ("C:dir", "\dir", "dir").
template <typename Char>
struct Root {
  std::basic_string<Char> text;
  size_t length = 0;
};

template <typename Char>
Root<Char> rootOf(std::basic_string_view<Char> path) {
  using String = std::basic_string<Char>;
  const Char backslash = Char('\\');
  Root<Char> root;
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == Char(':') && isSeparator(path[2])) {
    root.text = String{path[0], Char(':'), backslash};
    root.length = 3;
    return root;
  }
  if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return root;
  // The system's own forms, \\?\ and \\.\, name a device or a drive and then its path.
  if (path.size() >= 4 && (path[2] == Char('?') || path[2] == Char('.')) && isSeparator(path[3])) {
    String prefix{backslash, backslash, path[2], backslash};
    size_t end = componentEnd(path, 4);
    std::basic_string_view<Char> device = path.substr(4, end - 4);
    if (device.empty()) return root;
    if (equalsIgnoringCase(device, "UNC")) {
      size_t serverEnd = componentEnd(path, end + 1);
      size_t shareEnd = componentEnd(path, serverEnd + 1);
      if (end >= path.size() || serverEnd == end + 1 || serverEnd >= path.size() ||
          shareEnd == serverEnd + 1) {
        return root;
      }
      root.text = prefix + String(device) + backslash +
                  String(path.substr(end + 1, serverEnd - end - 1)) + backslash +
                  String(path.substr(serverEnd + 1, shareEnd - serverEnd - 1)) + backslash;
      root.length = shareEnd < path.size() ? shareEnd + 1 : shareEnd;
      return root;
    }
    root.text = prefix + String(device) + backslash;
    root.length = end < path.size() ? end + 1 : end;
    return root;
  }
  size_t serverEnd = componentEnd(path, 2);
  if (serverEnd == 2 || serverEnd >= path.size()) return root;
  size_t shareEnd = componentEnd(path, serverEnd + 1);
  if (shareEnd == serverEnd + 1) return root;
  root.text = String{backslash, backslash} + String(path.substr(2, serverEnd - 2)) + backslash +
              String(path.substr(serverEnd + 1, shareEnd - serverEnd - 1)) + backslash;
  root.length = shareEnd < path.size() ? shareEnd + 1 : shareEnd;
  return root;
}

template <typename Char>
bool isDot(std::basic_string_view<Char> component) {
  return component.size() == 1 && component[0] == Char('.');
}

template <typename Char>
bool isDotDot(std::basic_string_view<Char> component) {
  return component.size() == 2 && component[0] == Char('.') && component[1] == Char('.');
}

template <typename Char>
void splitPath(std::basic_string_view<Char> path, std::basic_string<Char>& rootText,
               std::vector<std::basic_string<Char>>& components) {
  Root<Char> root = rootOf(path);
  rootText = root.text;
  components.clear();
  for (size_t at = root.length; at < path.size();) {
    size_t end = componentEnd(path, at);
    std::basic_string_view<Char> component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty() || isDot(component)) continue;
    if (isDotDot(component)) {
      // ".." stops at the root; a relative path keeps the ones it starts with.
      if (!components.empty() && !isDotDot(std::basic_string_view<Char>(components.back()))) {
        components.pop_back();
        continue;
      }
      if (!rootText.empty()) continue;
    }
    components.emplace_back(component);
  }
}

}  // namespace

// ---- The program's bytes and the system's characters ----

std::optional<std::wstring> wideFromHost(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(),
                          length) != length) {
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> hostFromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // A system set to UTF-8 as its OEM code page can show every character; the call refuses the
  // best-fit flag and the used-default check for it, and refuses a lone surrogate instead.
  const bool utf8 = GetOEMCP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultCheck = utf8 ? nullptr : &usedDefault;
  int length = WideCharToMultiByte(CP_OEMCP, flags, text.data(), size, nullptr, 0, nullptr,
                                   usedDefaultCheck);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_OEMCP, flags, text.data(), size, bytes.data(), length, nullptr,
                          usedDefaultCheck) != length ||
      usedDefault) {
    return std::nullopt;
  }
  return bytes;
}

// ---- Wide paths, for the file system's own calls ----

WidePathParts splitWidePath(std::wstring_view path) {
  WidePathParts parts;
  splitPath(path, parts.root, parts.components);
  return parts;
}

std::wstring longPathOf(const WidePathParts& parts, size_t end) {
  std::wstring path;
  const std::wstring& root = parts.root;
  if (root.size() >= 4 && root[0] == L'\\' && root[1] == L'\\' &&
      (root[2] == L'?' || root[2] == L'.')) {
    path = L"\\\\?\\" + root.substr(4);
  } else if (root.size() >= 2 && root[0] == L'\\' && root[1] == L'\\') {
    path = L"\\\\?\\UNC\\" + root.substr(2);
  } else if (!root.empty()) {
    path = L"\\\\?\\" + root;
  }
  for (size_t i = 0; i < end && i < parts.components.size(); ++i) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += parts.components[i];
  }
  return path;
}

// ---- Host paths ----

std::string hostParent(const std::string& hostPath) {
  const size_t separator = hostPath.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  Root<char> root = rootOf(std::string_view(hostPath));
  if (separator < root.length) return hostPath.substr(0, root.length);
  return hostPath.substr(0, separator);
}

std::string hostChild(const std::string& hostDirectory, std::string_view name) {
  std::string path = hostDirectory;
  if (!path.empty() && !isSeparator(path.back())) path += '\\';
  path += name;
  return path;
}

std::string hostName(const std::string& hostPath) {
  const size_t separator = hostPath.find_last_of("\\/");
  if (separator == std::string::npos) return hostPath;
  if (separator < rootOf(std::string_view(hostPath)).length) return {};
  return hostPath.substr(separator + 1);
}

bool isAbsoluteHostPath(std::string_view hostPath) { return !rootOf(hostPath).text.empty(); }

// A path the user gave, as the system itself completes it: "dir" from the current directory,
// "\dir" on the current drive, "D:dir" from drive D's current directory.
std::string absoluteHostPath(const std::string& currentDirectory, const std::string& path) {
  if (path.empty() || isAbsoluteHostPath(path)) return path;
  const std::optional<std::wstring> wide = wideFromHost(path);
  if (!wide) return hostChild(currentDirectory, path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return hostChild(currentDirectory, path);
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  std::optional<std::string> bytes = hostFromWide(full);
  return bytes ? *bytes : hostChild(currentDirectory, path);
}

HostPathParts splitHostPath(std::string_view hostPath) {
  HostPathParts parts;
  splitPath(hostPath, parts.root, parts.components);
  return parts;
}

std::string joinHostPath(const std::string& root, const std::vector<std::string>& components,
                         size_t end) {
  std::string path = root;
  for (size_t i = 0; i < end && i < components.size(); ++i) {
    if (!path.empty() && !isSeparator(path.back())) path += '\\';
    path += components[i];
  }
  return path;
}

std::string hostDriveDirectory(char letter, bool current) {
  std::string root{letter, ':', '\\'};
  if (!current || !isDriveLetter(letter)) return root;
  // "X:" alone is the drive's current directory, as the system keeps one for each drive.
  const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\0'};
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(drive, static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return root;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  std::optional<std::string> path = hostFromWide(full);
  if (!path || path->empty()) return root;
  if (path->size() > rootOf(std::string_view(*path)).length && isSeparator(path->back())) {
    path->pop_back();
  }
  return *path;
}

}  // namespace kalder
