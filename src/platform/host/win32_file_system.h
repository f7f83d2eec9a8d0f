#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// The failure a Windows system code (GetLastError()) stands for, with the code kept. 0 is no
// failure.
FileError errorFromWindows(unsigned long code);

// The host's own file system on Windows: the one unit of the program that makes system calls on
// files and directories there.
//
// Windows has no calls relative to an open directory. An open Directory holds a handle on the
// directory that shares reading and writing but not deleting, so that no process can rename or
// remove the directory while it is held, and keeps the directory's path in the \\?\ form (no
// 260-character limit): every call on an entry names that path, '\' and the name. Names are
// single components in the system's OEM code page: a name holding a byte 0 is NotFound (it names
// nothing), a name holding a '\' or a '/' is Unsupported, and a name the code page cannot show
// is never listed.
//
// Files are opened sharing reading, writing and deleting, so that a run never keeps a BBS or a
// mailer from its files. A Directory renames only into another Directory of a Win32FileSystem;
// a Directory of any other file system as the target is Unsupported.
//
// Files, directories and locks handed out hold their own handles and may outlive the object that
// made them.
class Win32FileSystem final : public FileSystem {
 public:
  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override;
  FileError currentDirectory(std::string& path) override;
  FileError changeDirectory(const std::string& path) override;
  // The console (its text written as characters, the screen cleared through the console's own
  // calls), the file or pipe the stream was redirected to, or, for a process started without
  // the stream, a file that takes every write and keeps nothing.
  std::unique_ptr<File> standardStream(StandardStream stream) override;
};

// ---- Shared by the Windows units ----

// An instant from a FILETIME's count of 100-nanosecond ticks since 1601-01-01 00:00 UTC, and the
// count of an instant: false before 1601 or past the year 30828, which a FILETIME cannot hold.
FileTime fileTimeFromTicks(uint64_t ticks);
bool ticksOfFileTime(const FileTime& time, uint64_t& ticks);

// The program's bytes as the system's characters, through the OEM code page; nothing when the
// bytes are no text of that code page.
std::optional<std::wstring> wideFromHost(std::string_view bytes);
// The system's characters as the program's bytes; nothing when the OEM code page cannot show
// one of them.
std::optional<std::string> hostFromWide(std::wstring_view text);

// A Windows path as its root ("C:\", "\\server\share\", "\\?\C:\", ...; empty for a relative
// path) and its components, "." and ".." worked out (".." stops at the root); '\' and '/' both
// separate.
struct WidePathParts {
  std::wstring root;
  std::vector<std::wstring> components;
};
WidePathParts splitWidePath(std::wstring_view path);
// The \\?\ form of an absolute path's root and components[0, end): "\\?\C:\dir",
// "\\?\UNC\server\share\dir"; a root alone keeps its final '\'.
std::wstring longPathOf(const WidePathParts& parts, size_t end);

}  // namespace kalder
