#include "platform/host/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

namespace kalder {

namespace {

// The address that marks a DirectoryHandle as one of this file system's directories.
constexpr char kWin32DirectoryMaker = 0;

// Every file is opened sharing everything, so that a run never keeps a BBS or a mailer from
// its files.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILETIME counts 100-nanosecond ticks since 1601-01-01 00:00 UTC.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksBefore1970 = 116444736000000000;

// The file in a directory that its directory locks are taken on.
constexpr wchar_t kDirectoryLockName[] = L"kalder.lck";

// Codes of newer systems than the compiler's headers know.
constexpr DWORD kErrorStoppedOnSymlink = 681;
constexpr DWORD kErrorDirectoryNotSupported = 336;
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

FileError lastError() { return errorFromWindows(GetLastError()); }

FileError windowsError(ErrorKind kind, DWORD code) {
  return FileError(kind, static_cast<int>(code), ErrorCategory::Windows);
}

// A name the system's code page cannot carry names nothing the program can reach.
FileError noMapping() { return windowsError(ErrorKind::NotFound, ERROR_NO_UNICODE_TRANSLATION); }

// An open handle that closes itself when it goes, ignoring a failure then.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~Handle() { close(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  FileError close() {
    if (!valid()) return {};
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) ? FileError() : lastError();
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileTime fileTimeFrom(const FILETIME& time) {
  return fileTimeFromTicks((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// False for an instant before 1601 or past the year 30828, which FILETIME cannot hold.
bool fileTimeOf(const FileTime& time, FILETIME& out) {
  uint64_t ticks = 0;
  if (!ticksOfFileTime(time, ticks)) return false;
  out.dwLowDateTime = static_cast<DWORD>(ticks);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

bool isSymbolicLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && tag == IO_REPARSE_TAG_SYMLINK;
}

// A link in the lock's sense: a reparse point that stands for another name (a symbolic link or
// a junction), which a lock never goes through.
bool leadsElsewhere(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

FileType typeOf(DWORD attributes, DWORD tag) {
  if (isSymbolicLink(attributes, tag)) return FileType::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileType::Directory;
  return FileType::Regular;
}

// A file's attributes, and the tag of the reparse point it is (0 for none).
struct EntryLook {
  DWORD attributes = 0;
  DWORD tag = 0;
};

// What an open handle is; look, when given, takes its attributes and tag.
FileError infoOfHandle(HANDLE handle, FileInfo& info, EntryLook* look = nullptr) {
  BY_HANDLE_FILE_INFORMATION found;
  if (!GetFileInformationByHandle(handle, &found)) return lastError();
  DWORD tag = 0;
  if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    FILE_ATTRIBUTE_TAG_INFO tagInfo{};
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tagInfo, sizeof tagInfo)) {
      tag = tagInfo.ReparseTag;
    }
  }
  info = FileInfo();
  info.type = typeOf(found.dwFileAttributes, tag);
  info.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  info.id.volume = found.dwVolumeSerialNumber;
  info.id.file = (static_cast<uint64_t>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
  info.modified = fileTimeFrom(found.ftLastWriteTime);
  if (look != nullptr) *look = {found.dwFileAttributes, tag};
  return {};
}

// What a name is without opening it (links not followed): its attributes and reparse tag, or
// nothing when the name holds nothing.
std::optional<EntryLook> lookAt(const std::wstring& path) {
  EntryLook look;
  look.attributes = GetFileAttributesW(path.c_str());
  if (look.attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
      look.tag = found.dwReserved0;
      FindClose(search);
    }
  }
  return look;
}

FileError checkName(std::string_view name) {
  if (name.empty() || namesNothing(name)) return FileError::of(ErrorKind::NotFound);
  if (name.find_first_of("\\/") != std::string_view::npos) {
    return FileError::of(ErrorKind::Unsupported);
  }
  return {};
}

// The characters no Windows name holds; ':' would name a stream of another file, '*' and '?'
// a pattern.
bool validWideName(std::wstring_view name) {
  for (wchar_t c : name) {
    if (c < 32 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

// ---- Files ----

// One call moves at most 1 GiB, which a DWORD count always holds; the caller asks again for the
// rest.
DWORD chunk(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, 1u << 30)); }

// Up to size bytes from handle; got is 0 at the end of a file or of a pipe whose writer is gone.
FileError readFrom(HANDLE handle, char* buffer, size_t size, size_t& got) {
  got = 0;
  DWORD n = 0;
  if (!ReadFile(handle, buffer, chunk(size), &n, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {};
    return errorFromWindows(code);
  }
  got = n;
  return {};
}

class Win32File final : public File {
 public:
  // opened: what the open found the file to be, when it looked.
  explicit Win32File(Handle handle, std::optional<FileInfo> opened = std::nullopt)
      : handle_(std::move(handle)), opened_(opened) {}

  FileError read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (!handle_.valid()) return closed();
    return readFrom(handle_.get(), buffer, size, got);
  }
  FileError write(const char* data, size_t size, size_t& written) override {
    written = 0;
    if (!handle_.valid()) return closed();
    DWORD n = 0;
    if (!WriteFile(handle_.get(), data, chunk(size), &n, nullptr)) return lastError();
    written = n;
    return {};
  }
  FileError sync() override {
    if (!handle_.valid()) return closed();
    return FlushFileBuffers(handle_.get()) ? FileError() : lastError();
  }
  FileError setModified(const FileTime& modified) override {
    if (!handle_.valid()) return closed();
    FILETIME time;
    if (!fileTimeOf(modified, time)) return FileError::of(ErrorKind::Unsupported);
    return SetFileTime(handle_.get(), nullptr, nullptr, &time) ? FileError() : lastError();
  }
  FileError info(FileInfo& info) override {
    if (!handle_.valid()) return closed();
    return infoOfHandle(handle_.get(), info);
  }
  FileError identity(FileInfo& info) override {
    if (!handle_.valid()) return closed();
    if (!opened_) return this->info(info);
    info = *opened_;
    return {};
  }
  FileError close() override { return handle_.close(); }
  bool isTerminal() override {
    DWORD mode = 0;
    return handle_.valid() && GetConsoleMode(handle_.get(), &mode);
  }

 private:
  static FileError closed() { return FileError::of(ErrorKind::BadHandle); }

  Handle handle_;
  std::optional<FileInfo> opened_;
};

// A standard stream: the console, a redirected file or pipe, or nothing at all. Its destruction
// and close() leave the handle open, as it belongs to the process.
class Win32StandardStream final : public File {
 public:
  explicit Win32StandardStream(HANDLE handle) : handle_(handle) {
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      kind_ = Kind::None;
    } else if (GetConsoleMode(handle, &mode)) {
      kind_ = Kind::Console;
    } else {
      kind_ = Kind::Redirected;
    }
  }
  ~Win32StandardStream() override { close(); }

  FileError read(char* buffer, size_t size, size_t& got) override {
    got = 0;
    if (closed_) return closed();
    if (kind_ == Kind::None) return {};
    return readFrom(handle_, buffer, size, got);
  }
  FileError write(const char* data, size_t size, size_t& written) override {
    written = 0;
    if (closed_) return closed();
    switch (kind_) {
      case Kind::None:
        // A process started without the stream (a service) shows its screen to no one.
        written = size;
        return {};
      case Kind::Console:
        if (FileError error = writeConsole(std::string_view(data, size))) return error;
        written = size;
        return {};
      case Kind::Redirected:
        break;
    }
    DWORD n = 0;
    if (!WriteFile(handle_, data, chunk(size), &n, nullptr)) return lastError();
    written = n;
    return {};
  }
  FileError sync() override {
    if (closed_) return closed();
    if (kind_ != Kind::Redirected) return {};
    // A pipe's flush waits until its reader has read everything, which a screen never needs.
    if (GetFileType(handle_) != FILE_TYPE_DISK) return FileError::of(ErrorKind::Unsupported);
    return FlushFileBuffers(handle_) ? FileError() : lastError();
  }
  FileError setModified(const FileTime& modified) override {
    if (closed_) return closed();
    if (kind_ != Kind::Redirected || GetFileType(handle_) != FILE_TYPE_DISK) {
      return FileError::of(ErrorKind::Unsupported);
    }
    FILETIME time;
    if (!fileTimeOf(modified, time)) return FileError::of(ErrorKind::Unsupported);
    return SetFileTime(handle_, nullptr, nullptr, &time) ? FileError() : lastError();
  }
  // Only a file on a disk has an id to tell it apart; the console and pipes have none.
  FileError info(FileInfo& info) override {
    if (closed_) return closed();
    if (kind_ != Kind::Redirected || GetFileType(handle_) != FILE_TYPE_DISK) {
      return FileError::of(ErrorKind::Unsupported);
    }
    return infoOfHandle(handle_, info);
  }
  FileError identity(FileInfo& info) override { return this->info(info); }
  FileError close() override {
    if (closed_) return {};
    // What an incomplete character held back is still shown, as best the console can.
    if (kind_ == Kind::Console && !pending_.empty()) showText(std::exchange(pending_, {}));
    closed_ = true;
    return {};
  }
  bool isTerminal() override { return !closed_ && kind_ == Kind::Console; }

 private:
  enum class Kind { None, Console, Redirected };

  static FileError closed() { return FileError::of(ErrorKind::BadHandle); }

  // The program's UTF-8 as the console's characters, with the screen clearing a terminal would
  // take from ESC [ H ESC [ 2 J made through the console's own calls. A character or a clearing
  // cut off at the end of one write is kept for the next.
  FileError writeConsole(std::string_view data) {
    static constexpr std::string_view kClear = "\x1b[H\x1b[2J";
    std::string text = std::exchange(pending_, {});
    text.append(data);
    std::string_view rest = text;
    for (size_t at; (at = rest.find(kClear)) != std::string_view::npos;) {
      if (FileError error = showText(rest.substr(0, at))) return error;
      if (FileError error = clearScreen()) return error;
      rest.remove_prefix(at + kClear.size());
    }
    size_t keep = 0;
    for (size_t length = std::min(kClear.size() - 1, rest.size()); length > 0; --length) {
      if (rest.substr(rest.size() - length) == kClear.substr(0, length)) {
        keep = length;
        break;
      }
    }
    if (keep == 0) keep = incompleteTail(rest);
    pending_.assign(rest.substr(rest.size() - keep));
    return showText(rest.substr(0, rest.size() - keep));
  }

  // How many bytes at the end of text begin a UTF-8 sequence that the text does not complete.
  static size_t incompleteTail(std::string_view text) {
    const size_t last = text.size() < 3 ? text.size() : 3;
    for (size_t back = 1; back <= last; ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
    return 0;
  }

  FileError showText(std::string_view text) {
    if (text.empty()) return {};
    std::wstring wide;
    for (size_t at = 0; at < text.size();) {
      const int size = static_cast<int>(std::min<size_t>(text.size() - at, 1u << 20));
      // A piece ends on a character's first byte, so no piece cuts one in two.
      size_t end = at + static_cast<size_t>(size);
      while (end < text.size() && end > at + 1 &&
             (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
      }
      const int pieceSize = static_cast<int>(end - at);
      const int length = MultiByteToWideChar(CP_UTF8, 0, text.data() + at, pieceSize, nullptr, 0);
      if (length <= 0) return lastError();
      const size_t from = wide.size();
      wide.resize(from + static_cast<size_t>(length));
      MultiByteToWideChar(CP_UTF8, 0, text.data() + at, pieceSize, wide.data() + from, length);
      at = end;
    }
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      // The console takes a bounded amount at once; a piece never ends between the two halves
      // of a surrogate pair.
      size_t piece = std::min<size_t>(rest.size(), 8192);
      if (piece < rest.size() && piece > 1 && rest[piece - 1] >= 0xD800 &&
          rest[piece - 1] < 0xDC00) {
        --piece;
      }
      DWORD shown = 0;
      if (!WriteConsoleW(handle_, rest.data(), static_cast<DWORD>(piece), &shown, nullptr)) {
        return lastError();
      }
      if (shown == 0) return FileError::of(ErrorKind::DeviceError);
      rest.remove_prefix(shown);
    }
    return {};
  }

  // Blanks the whole screen buffer in its current colours and puts the cursor at the top left.
  FileError clearScreen() {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(handle_, &screen)) return lastError();
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    const COORD home = {0, 0};
    DWORD done = 0;
    if (!FillConsoleOutputCharacterW(handle_, L' ', cells, home, &done) ||
        !FillConsoleOutputAttribute(handle_, screen.wAttributes, cells, home, &done) ||
        !SetConsoleCursorPosition(handle_, home)) {
      return lastError();
    }
    return {};
  }

  HANDLE handle_;
  Kind kind_ = Kind::None;
  bool closed_ = false;
  std::string pending_;
};

// ---- Locks ----

class Win32HeldLock final : public HeldLock {
 public:
  Win32HeldLock(Handle handle, DWORD byte) : handle_(std::move(handle)), byte_(byte) {}
  ~Win32HeldLock() override {
    OVERLAPPED at{};
    at.Offset = byte_;
    UnlockFileEx(handle_.get(), 0, 1, 0, &at);
  }

 private:
  Handle handle_;
  DWORD byte_;
};

// Takes a lock on one byte of the lock file at path, which is never a link. create: whether a
// missing file is made (the exclusive modes only).
FileError lockFile(const std::wstring& path, DWORD byte, LockMode mode, bool create,
                   std::unique_ptr<HeldLock>& held) {
  held.reset();
  const bool shared = mode == LockMode::SharedWait || mode == LockMode::SharedNoWait;
  const bool mayWait = mode == LockMode::Wait || mode == LockMode::SharedWait;
  const DWORD access = mode == LockMode::Wait || mode == LockMode::NoWait
                           ? GENERIC_READ | GENERIC_WRITE
                           : GENERIC_READ;
  Handle file(CreateFileW(path.c_str(), access, kShareAll, nullptr,
                          create ? OPEN_ALWAYS : OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    // A directory, or a link to one, refuses to open as a file.
    if (code == ERROR_ACCESS_DENIED) {
      if (std::optional<EntryLook> look = lookAt(path)) {
        if (leadsElsewhere(look->attributes, look->tag)) return FileError::of(ErrorKind::Loop);
        if (look->attributes & FILE_ATTRIBUTE_DIRECTORY) {
          return FileError::of(ErrorKind::IsDirectory);
        }
      }
    }
    return errorFromWindows(code);
  }
  FileInfo info;
  EntryLook look;
  if (FileError error = infoOfHandle(file.get(), info, &look)) return error;
  if (leadsElsewhere(look.attributes, look.tag)) return FileError::of(ErrorKind::Loop);
  if (info.isDirectory()) return FileError::of(ErrorKind::IsDirectory);

  OVERLAPPED at{};
  at.Offset = byte;
  const DWORD flags =
      (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | (mayWait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(file.get(), flags, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    if (!mayWait && (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)) {
      return FileError::of(ErrorKind::WouldBlock);
    }
    return errorFromWindows(code);
  }
  if (mode == LockMode::Probe) {
    UnlockFileEx(file.get(), 0, 1, 0, &at);
    return {};
  }
  held = std::make_unique<Win32HeldLock>(std::move(file), byte);
  return {};
}

// ---- Directories ----

class Win32Directory final : public Directory {
 public:
  Win32Directory(Handle handle, WidePathParts parts)
      : handle_(std::move(handle)),
        parts_(std::move(parts)),
        path_(longPathOf(parts_, parts_.components.size())) {}

  // Opens the directory at parts, holding it so that it cannot be renamed or removed.
  static FileError open(WidePathParts parts, std::unique_ptr<Directory>& directory);

  FileError list(std::vector<std::string>& names,
                 std::vector<std::optional<FileType>>& types) override;
  FileError stat(std::string_view name, Follow follow, FileInfo& info) override;
  FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override;
  FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override;
  FileError rename(std::string_view name, Directory& to, std::string_view toName,
                   Replace replace) override;
  FileError unlink(std::string_view name) override;
  FileError sync() override { return {}; }
  FileError freeSpace(uint64_t& bytes) override;
  FileError mayChange() override { return {}; }
  FileError mayWrite(std::string_view name) override;
  FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override;
  FileError lockDirectory(DirectoryRole role, LockMode mode,
                          std::unique_ptr<HeldLock>& held) override;
  DirectoryHandle handle() override { return {&kWin32DirectoryMaker, this}; }

 private:
  // The path of an entry: "." is the directory itself and ".." its parent (the root's parent
  // is the root), as the \\?\ form takes neither.
  FileError entryPath(std::string_view name, std::wstring& path) const;
  std::wstring childPath(std::wstring_view name) const {
    std::wstring path = path_;
    if (path.back() != L'\\') path += L'\\';
    path += name;
    return path;
  }

  Handle handle_;
  WidePathParts parts_;
  std::wstring path_;
};

FileError Win32Directory::open(WidePathParts parts, std::unique_ptr<Directory>& directory) {
  directory.reset();
  const std::wstring path = longPathOf(parts, parts.components.size());
  // Reading the directory counts in its sharing, so that the missing FILE_SHARE_DELETE keeps
  // every other opener from renaming or removing it.
  Handle held(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held.valid()) return lastError();
  FileInfo info;
  if (FileError error = infoOfHandle(held.get(), info)) return error;
  if (!info.isDirectory()) return windowsError(ErrorKind::NotDirectory, ERROR_DIRECTORY);
  directory = std::make_unique<Win32Directory>(std::move(held), std::move(parts));
  return {};
}

FileError Win32Directory::entryPath(std::string_view name, std::wstring& path) const {
  if (FileError error = checkName(name)) return error;
  if (name == "." || name == "..") {
    size_t end = parts_.components.size();
    if (name == ".." && end > 0) --end;
    path = longPathOf(parts_, end);
    return {};
  }
  std::optional<std::wstring> wide = wideFromHost(name);
  if (!wide) return noMapping();
  if (!validWideName(*wide)) return errorFromWindows(ERROR_INVALID_NAME);
  path = childPath(*wide);
  return {};
}

FileError Win32Directory::list(std::vector<std::string>& names,
                               std::vector<std::optional<FileType>>& types) {
  names.clear();
  types.clear();
  // "*" matches the names alone: a pattern with a suffix would match the short 8.3 names too,
  // which FindExInfoBasic leaves out.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(childPath(L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A drive's root holds no "." or "..", so an empty one has no entry at all.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
    return errorFromWindows(code);
  }
  std::vector<std::string> foundNames;
  std::vector<std::optional<FileType>> foundTypes;
  DWORD code = ERROR_NO_MORE_FILES;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name the OEM code page cannot show could not be named again, so it is not listed.
    std::optional<std::string> bytes = hostFromWide(name);
    if (!bytes) continue;
    foundNames.push_back(std::move(*bytes));
    foundTypes.push_back(typeOf(found.dwFileAttributes, found.dwReserved0));
  } while (FindNextFileW(search, &found) || (code = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return errorFromWindows(code);
  names = std::move(foundNames);
  types = std::move(foundTypes);
  return {};
}

FileError Win32Directory::stat(std::string_view name, Follow follow, FileInfo& info) {
  std::wstring path;
  if (FileError error = entryPath(name, path)) return error;
  // Reading the attributes alone takes no part in any sharing, so even a file another program
  // holds without sharing answers.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (follow == Follow::NoLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          flags, nullptr));
  if (!file.valid()) return lastError();
  return infoOfHandle(file.get(), info);
}

FileError Win32Directory::open(std::string_view name, FileAccess access,
                               std::unique_ptr<File>& file) {
  file.reset();
  std::wstring path;
  if (FileError error = entryPath(name, path)) return error;
  DWORD desired = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  switch (access) {
    case FileAccess::Read:
    case FileAccess::ReadRegular:
      break;
    case FileAccess::Append:
      // Append data alone: every write goes to the end, whatever the position.
      desired = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
      disposition = OPEN_ALWAYS;
      break;
    case FileAccess::CreateNew:
      desired = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
      disposition = CREATE_NEW;
      flags |= FILE_FLAG_OPEN_REPARSE_POINT;
      break;
  }
  Handle opened(
      CreateFileW(path.c_str(), desired, kShareAll, nullptr, disposition, flags, nullptr));
  if (!opened.valid()) {
    const DWORD code = GetLastError();
    // A directory refuses to open as a file, with the code of a file it may not open.
    if (code == ERROR_ACCESS_DENIED) {
      std::optional<EntryLook> look = lookAt(path);
      if (look && access == FileAccess::CreateNew) {
        return windowsError(ErrorKind::Exists, ERROR_FILE_EXISTS);
      }
      if (look && (look->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return FileError::of(ErrorKind::IsDirectory);
      }
    }
    return errorFromWindows(code);
  }
  std::optional<FileInfo> found;
  if (access == FileAccess::Read) {
    FileInfo info;
    if (FileError error = infoOfHandle(opened.get(), info)) return error;
    found = info;
  }
  file = std::make_unique<Win32File>(std::move(opened), found);
  return {};
}

FileError Win32Directory::openDirectory(std::string_view name,
                                        std::unique_ptr<Directory>& directory) {
  directory.reset();
  if (FileError error = checkName(name)) return error;
  WidePathParts parts = parts_;
  if (name == "..") {
    if (!parts.components.empty()) parts.components.pop_back();
  } else if (name != ".") {
    std::optional<std::wstring> wide = wideFromHost(name);
    if (!wide) return noMapping();
    if (!validWideName(*wide)) return errorFromWindows(ERROR_INVALID_NAME);
    parts.components.push_back(std::move(*wide));
  }
  return open(std::move(parts), directory);
}

FileError Win32Directory::rename(std::string_view name, Directory& to, std::string_view toName,
                                 Replace replace) {
  std::wstring from;
  if (FileError error = entryPath(name, from)) return error;
  if (FileError error = checkName(toName)) return error;
  const DirectoryHandle target = to.handle();
  if (target.maker != &kWin32DirectoryMaker) return FileError::of(ErrorKind::Unsupported);
  std::wstring into;
  if (FileError error = static_cast<Win32Directory*>(target.object)->entryPath(toName, into)) {
    return error;
  }
  // Without MOVEFILE_REPLACE_EXISTING the system itself refuses a name that is taken.
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (replace == Replace::Allowed) flags |= MOVEFILE_REPLACE_EXISTING;
  return MoveFileExW(from.c_str(), into.c_str(), flags) ? FileError() : lastError();
}

FileError Win32Directory::unlink(std::string_view name) {
  std::wstring path;
  if (FileError error = entryPath(name, path)) return error;
  if (DeleteFileW(path.c_str())) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) {
    if (std::optional<EntryLook> look = lookAt(path)) {
      if (look->attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a directory is removed as a directory, which removes the link alone.
        if (leadsElsewhere(look->attributes, look->tag)) {
          return RemoveDirectoryW(path.c_str()) ? FileError() : lastError();
        }
        return FileError::of(ErrorKind::IsDirectory);
      }
    }
  }
  return errorFromWindows(code);
}

FileError Win32Directory::freeSpace(uint64_t& bytes) {
  bytes = 0;
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(childPath(L"").c_str(), &available, nullptr, nullptr)) {
    return lastError();
  }
  bytes = available.QuadPart;
  return {};
}

FileError Win32Directory::mayWrite(std::string_view name) {
  std::wstring path;
  if (FileError error = entryPath(name, path)) return error;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
  // The read-only attribute of a directory keeps nothing from changing it.
  if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileError::of(ErrorKind::AccessDenied);
  }
  return {};
}

FileError Win32Directory::lock(std::string_view name, LockMode mode,
                               std::unique_ptr<HeldLock>& held) {
  held.reset();
  std::wstring path;
  if (FileError error = entryPath(name, path)) return error;
  return lockFile(path, 0, mode, mode == LockMode::Wait || mode == LockMode::NoWait, held);
}

FileError Win32Directory::lockDirectory(DirectoryRole role, LockMode mode,
                                        std::unique_ptr<HeldLock>& held) {
  held.reset();
  // Each role has its own byte of the one lock file, so that a directory serving as both never
  // makes a run wait for itself. The file is never removed: a run that removed it could not
  // know that no other had opened it to lock meanwhile.
  // Only the exclusive modes make the file: a dry run's shared lock changes nothing on the disk.
  const DWORD byte = role == DirectoryRole::Output ? 1 : 2;
  const bool exclusive = mode == LockMode::Wait || mode == LockMode::NoWait;
  FileError error = lockFile(childPath(kDirectoryLockName), byte, mode, exclusive, held);
  // Every holder made the file before it locked it, so without the file nobody holds the lock.
  if (!exclusive && error.kind() == ErrorKind::NotFound) return {};
  return error;
}

}  // namespace

// ---- Times ----

FileTime fileTimeFromTicks(uint64_t ticks) {
  const int64_t since1970 = static_cast<int64_t>(ticks) - kTicksBefore1970;
  int64_t seconds = since1970 / kTicksPerSecond;
  int64_t rest = since1970 % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return {seconds, rest * 100};
}

bool ticksOfFileTime(const FileTime& time, uint64_t& ticks) {
  if (time.nanoseconds < 0 || time.nanoseconds >= 1000000000) return false;
  constexpr int64_t kFirst = -kTicksBefore1970 / kTicksPerSecond;
  constexpr int64_t kLast = (INT64_MAX - kTicksBefore1970) / kTicksPerSecond - 1;
  if (time.seconds < kFirst || time.seconds > kLast) return false;
  ticks = static_cast<uint64_t>(time.seconds * kTicksPerSecond + kTicksBefore1970 +
                                time.nanoseconds / 100);
  return true;
}

// ---- Errors ----

FileError errorFromWindows(unsigned long code) {
  ErrorKind kind = ErrorKind::DeviceError;
  switch (code) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      kind = ErrorKind::NotFound;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      kind = ErrorKind::NotDirectory;
      break;
    case kErrorDirectoryNotSupported:
      kind = ErrorKind::IsDirectory;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      kind = ErrorKind::Exists;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      kind = ErrorKind::AccessDenied;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      kind = ErrorKind::Busy;
      break;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      kind = ErrorKind::NoRoom;
      break;
    case ERROR_FILE_TOO_LARGE:
      kind = ErrorKind::TooLarge;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      kind = ErrorKind::TooManyFiles;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      kind = ErrorKind::NameTooLong;
      break;
    case ERROR_CANT_RESOLVE_FILENAME:
    case kErrorStoppedOnSymlink:
      kind = ErrorKind::Loop;
      break;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_DRIVE:
      kind = ErrorKind::NoDevice;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      kind = ErrorKind::OutOfMemory;
      break;
    case ERROR_NOT_SAME_DEVICE:
      kind = ErrorKind::CrossDevice;
      break;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_LOCKED:
      kind = ErrorKind::Unsupported;
      break;
    case ERROR_INVALID_HANDLE:
      kind = ErrorKind::BadHandle;
      break;
    default:
      break;
  }
  return FileError(kind, static_cast<int>(code), ErrorCategory::Windows);
}

FileError FileError::of(ErrorKind kind) {
  DWORD code = ERROR_IO_DEVICE;
  switch (kind) {
    case ErrorKind::None:
      return {};
    case ErrorKind::NotFound:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case ErrorKind::NotDirectory:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case ErrorKind::IsDirectory:
      code = kErrorDirectoryNotSupported;
      break;
    case ErrorKind::Exists:
      code = ERROR_FILE_EXISTS;
      break;
    case ErrorKind::AccessDenied:
      code = ERROR_ACCESS_DENIED;
      break;
    case ErrorKind::Busy:
      code = ERROR_SHARING_VIOLATION;
      break;
    case ErrorKind::NoRoom:
      code = ERROR_DISK_FULL;
      break;
    case ErrorKind::TooLarge:
      code = ERROR_FILE_TOO_LARGE;
      break;
    case ErrorKind::TooManyFiles:
      code = ERROR_TOO_MANY_OPEN_FILES;
      break;
    case ErrorKind::NameTooLong:
      code = ERROR_FILENAME_EXCED_RANGE;
      break;
    case ErrorKind::Loop:
      code = ERROR_CANT_RESOLVE_FILENAME;
      break;
    case ErrorKind::NoDevice:
      code = ERROR_NOT_READY;
      break;
    case ErrorKind::OutOfMemory:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    case ErrorKind::CrossDevice:
      code = ERROR_NOT_SAME_DEVICE;
      break;
    case ErrorKind::WouldBlock:
      code = ERROR_LOCK_VIOLATION;
      break;
    case ErrorKind::Unsupported:
      code = ERROR_NOT_SUPPORTED;
      break;
    case ErrorKind::BadHandle:
      code = ERROR_INVALID_HANDLE;
      break;
    case ErrorKind::DeviceError:
      break;
  }
  return FileError(kind, static_cast<int>(code), ErrorCategory::Windows);
}

std::string FileError::text() const {
  if (category_ == ErrorCategory::Posix) return std::strerror(code_);
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(code_), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size > 0) {
      text.resize(static_cast<size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text.data(), size, nullptr,
                          nullptr);
    }
  }
  if (message != nullptr) LocalFree(message);
  // The system's texts end in a full stop and a line break; the program's lines go on after
  // the text, as they do after strerror's.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(code_);
  return text;
}

// ---- The file system ----

FileError Win32FileSystem::openDirectory(const std::string& path,
                                         std::unique_ptr<Directory>& directory) {
  directory.reset();
  if (namesNothing(path)) return FileError::of(ErrorKind::NotFound);
  std::optional<std::wstring> wide = wideFromHost(path);
  if (!wide) return noMapping();
  WidePathParts parts = splitWidePath(*wide);
  if (parts.root.empty()) {
    // A path without a root of its own ("C:dir", "\dir", "dir") starts where the system's
    // current directories say.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return lastError();
      if (length < full.size()) {
        full.resize(length);
        break;
      }
      full.resize(length);
    }
    parts = splitWidePath(full);
    if (parts.root.empty()) return FileError::of(ErrorKind::NotFound);
  }
  return Win32Directory::open(std::move(parts), directory);
}

FileError Win32FileSystem::currentDirectory(std::string& path) {
  std::wstring current(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    if (length == 0) return lastError();
    if (length < current.size()) {
      current.resize(length);
      break;
    }
    current.resize(length);
  }
  // A directory set by its short 8.3 name reads as its long one.
  std::wstring longName(current.size() + 1, L'\0');
  for (;;) {
    const DWORD length =
        GetLongPathNameW(current.c_str(), longName.data(), static_cast<DWORD>(longName.size()));
    if (length == 0) {
      longName = current;
      break;
    }
    if (length < longName.size()) {
      longName.resize(length);
      break;
    }
    longName.resize(length);
  }
  std::optional<std::string> bytes = hostFromWide(longName);
  if (!bytes) return noMapping();
  path = std::move(*bytes);
  return {};
}

FileError Win32FileSystem::changeDirectory(const std::string& path) {
  if (namesNothing(path)) return FileError::of(ErrorKind::NotFound);
  std::optional<std::wstring> wide = wideFromHost(path);
  if (!wide) return noMapping();
  return SetCurrentDirectoryW(wide->c_str()) ? FileError() : lastError();
}

std::unique_ptr<File> Win32FileSystem::standardStream(StandardStream stream) {
  const DWORD which = stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  return std::make_unique<Win32StandardStream>(GetStdHandle(which));
}

}  // namespace kalder
