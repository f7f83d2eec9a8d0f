#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder::testing {

// A host file system that finds names without regard to case (a to z), as vfat or a Samba share
// does, over one that does not. Each name a call gets stands for the entry it names as spelled,
// else for the first listed entry that is the name in another case; a name that names no entry
// keeps its spelling, so a new file keeps the spelling it was made under. A rename onto a name in
// another case replaces that entry, which keeps its spelling; a rename of an entry onto itself in
// another case changes its case. The directories it hands out must not outlive it.
class FoldingFileSystem final : public FileSystem {
 public:
  explicit FoldingFileSystem(FileSystem& host) : host_(host) {}

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    std::unique_ptr<Directory> opened;
    FileError error = host_.openDirectory(path, opened);
    directory = opened ? std::make_unique<FoldingDirectory>(std::move(opened)) : nullptr;
    return error;
  }
  FileError currentDirectory(std::string& path) override { return host_.currentDirectory(path); }
  FileError changeDirectory(const std::string& path) override {
    return host_.changeDirectory(path);
  }
  std::unique_ptr<File> standardStream(int number) override { return host_.standardStream(number); }

  static bool sameInAnyCase(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  }

 private:
  class FoldingDirectory final : public Directory {
   public:
    explicit FoldingDirectory(std::unique_ptr<Directory> directory)
        : directory_(std::move(directory)) {}

    FileError list(std::vector<std::string>& names,
                   std::vector<std::optional<FileType>>& types) override {
      return directory_->list(names, types);
    }
    FileError stat(std::string_view name, Follow follow, FileInfo& info) override {
      return directory_->stat(spelled(name), follow, info);
    }
    FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
      return directory_->open(spelled(name), access, file);
    }
    FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
      std::unique_ptr<Directory> opened;
      FileError error = directory_->openDirectory(spelled(name), opened);
      directory = opened ? std::make_unique<FoldingDirectory>(std::move(opened)) : nullptr;
      return error;
    }
    FileError rename(std::string_view name, Directory& to, std::string_view toName,
                     Replace replace) override {
      auto* target = dynamic_cast<FoldingDirectory*>(&to);
      if (target == nullptr) return {ErrorKind::Unsupported, EINVAL};
      const std::string from = spelled(name);
      std::string onto = target->spelled(toName);
      if (target == this && onto == from) onto = std::string(toName);
      return directory_->rename(from, *target->directory_, onto, replace);
    }
    FileError unlink(std::string_view name) override { return directory_->unlink(spelled(name)); }
    FileError sync() override { return directory_->sync(); }
    FileError freeSpace(uint64_t& bytes) override { return directory_->freeSpace(bytes); }
    FileError mayChange() override { return directory_->mayChange(); }
    FileError mayWrite(std::string_view name) override {
      return directory_->mayWrite(spelled(name));
    }
    FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override {
      return directory_->lock(spelled(name), mode, held);
    }

   private:
    // The spelling of the entry name stands for: name itself when it names one as spelled.
    std::string spelled(std::string_view name) {
      FileInfo info;
      if (name == "." || name == ".." || !directory_->stat(name, Follow::NoLinks, info))
        return std::string(name);
      std::vector<std::string> names;
      if (!listNames(*directory_, names))
        for (std::string& each : names)
          if (sameInAnyCase(each, name)) return std::move(each);
      return std::string(name);
    }

    std::unique_ptr<Directory> directory_;
  };

  FileSystem& host_;
};

}  // namespace kalder::testing
