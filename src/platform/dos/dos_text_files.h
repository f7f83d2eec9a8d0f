#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/dos/dos_paths.h"
#include "platform/host/file_system.h"
#include "platform/text_files.h"

namespace kalder {

// Text files on the host through DosPaths and the run's DirectoryNames. Keeps the device and
// inode of every file it has open, so that opening one of them again is error 55. A file opened
// for output is made new: whatever stands under its name is removed first (a link, never what
// it leads to) and the file is created, never through a link. The files it opens must not
// outlive it.
class DosTextFiles final : public TextFiles {
 public:
  explicit DosTextFiles(DosPaths& paths);
  ~DosTextFiles() override;

  std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) override;
  bool isRegularFile(std::string_view dosPath) override;
  std::optional<uint64_t> regularFileSize(std::string_view dosPath) override;

 private:
  class OpenFile;
  class InputFile;
  class OutputFile;

  // The host file for dosPath, opened as mode asks; hostPath receives its host path, and listed
  // what the run's listing found of it where it was opened on the strength of that.
  std::unique_ptr<File> openHostFile(std::string_view dosPath, OpenMode mode, std::string& hostPath,
                                     std::optional<FileInfo>& listed);
  int openErrorNumber(const FileError& error, const DosPaths::Resolved& path, OpenMode mode);

  DosPaths& paths_;
  std::set<FileId> open_;
  std::unique_ptr<char[]> spareBlock_;  // files are read one after another: one block serves all
};

}  // namespace kalder
