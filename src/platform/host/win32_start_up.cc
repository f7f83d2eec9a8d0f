// What the program does with its process before the run, on Windows.

// shellapi.h needs what windows.h declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/start_up.h"
#include "platform/host/win32_file_system.h"

namespace kalder {

// Windows has no signal for a pipe whose reader is gone (the write fails), and a standard
// stream the process was started without writes nowhere (see Win32FileSystem::standardStream).
// What remains is that no failure of a drive or a missing disk ever opens a dialog box, which
// would wait for a user an unattended run does not have.
std::unique_ptr<FileSystem> hostFileSystem() { return std::make_unique<Win32FileSystem>(); }

void prepareProcess() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// The arguments as the system keeps them, in its own characters, turned into the bytes of the
// OEM code page that the file system's names are in; the C runtime's argv would give them in
// the ANSI code page. A character the code page cannot show becomes its default character.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    std::wstring_view argument = wide[i];
    std::optional<std::string> bytes = hostFromWide(argument);
    if (!bytes) {
      const int size = static_cast<int>(argument.size());
      const int length =
          WideCharToMultiByte(CP_OEMCP, 0, argument.data(), size, nullptr, 0, nullptr, nullptr);
      bytes.emplace(length > 0 ? static_cast<size_t>(length) : 0, '\0');
      if (length > 0) {
        WideCharToMultiByte(CP_OEMCP, 0, argument.data(), size, bytes->data(), length, nullptr,
                            nullptr);
      }
    }
    arguments.push_back(std::move(*bytes));
  }
  LocalFree(wide);
  return arguments;
}

// Windows has no superuser that owns no files of its own as root does.
std::string otherOwnerForSuperuser(const std::string&) { return {}; }

}  // namespace kalder
