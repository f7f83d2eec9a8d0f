#pragma once

#include <memory>
#include <set>
#include <utility>

#include "platform/dos_paths.h"
#include "platform/text_files.h"

namespace kalder {

// Text files on the host through DosPaths and its HostFileSystem. Keeps the device and inode of
// every file it has open, so that opening one of them again is error 55. The files it opens must
// not outlive it.
class PosixTextFiles final : public TextFiles {
 public:
  explicit PosixTextFiles(const DosPaths& paths);
  ~PosixTextFiles() override;

  std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) override;
  bool isRegularFile(std::string_view dosPath) override;

 private:
  // One open file; it leaves the set of open files when it closes.
  class OpenFile;

  void forget(std::pair<unsigned long, unsigned long> deviceAndInode);
  // The read-ahead block of a file: the one a closed file gave back, else a new one.
  std::unique_ptr<char[]> takeBlock();
  void giveBack(std::unique_ptr<char[]> block);

  const DosPaths& paths_;
  std::set<std::pair<unsigned long, unsigned long>> open_;
  std::unique_ptr<char[]> spareBlock_;  // files are read one after another: one block serves all
};

}  // namespace kalder
