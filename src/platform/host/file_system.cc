/*
 * Directory and file helpers that use only the abstract interfaces, with copyAll() feeding each
 * block it reads through writeAll().
 */
#include "platform/host/file_system.h"

namespace kalder {

FileError listNames(Directory& directory, std::vector<std::string>& names) {
  std::vector<std::optional<FileType>> types;
  return directory.list(names, types);
}

bool sameFile(File& a, File& b) {
  FileInfo first;
  FileInfo second;
  // Both lookups must succeed before the ids count: two unfilled FileInfo have equal zero ids and
  // would pass for one file.
  return !a.info(first) && !b.info(second) && first.sameFileAs(second);
}

FileError writeAll(File& file, std::string_view data) {
  while (!data.empty()) {
    size_t written = 0;
    if (FileError error = file.write(data.data(), data.size(), written)) return error;
    if (written == 0) return FileError::of(ErrorKind::DeviceError);
    // After a short write only the rest is offered again: 10 bytes with 4 taken leaves 6.
    data.remove_prefix(written);
  }
  return {};
}

FileError copyAll(File& in, File& out) {
  // Left uninitialised: every byte written out was read in first.
  constexpr size_t kBlock = 64 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kBlock]);
  for (;;) {
    size_t got = 0;
    if (FileError error = in.read(buffer.get(), kBlock, got)) return error;
    if (got == 0) return {};
    // A read may fill only part of the buffer, and the bytes past got are stale or uninitialised.
    if (FileError error = writeAll(out, {buffer.get(), got})) return error;
  }
}

bool namesNothing(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace kalder
