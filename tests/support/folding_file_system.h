#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/forwarding_file_system.h"
#include "support/wrapped_directories.h"

namespace kalder::testing {

// A host file system that finds names without regard to case (a to z), as vfat or a Samba share
// does, over one that does not. Each name a call gets stands for the entry it names as spelled,
// else for the first listed entry that is the name in another case; a name that names no entry
// keeps its spelling, so a new file keeps the spelling it was made under. A rename onto a name in
// another case replaces that entry, which keeps its spelling; a rename of an entry onto itself in
// another case changes its case. The directories it hands out must not outlive it.
class FoldingFileSystem final : public ForwardingFileSystem {
 public:
  explicit FoldingFileSystem(FileSystem& host) : ForwardingFileSystem(host) {}

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    std::unique_ptr<Directory> opened;
    FileError error = target().openDirectory(path, opened);
    directory = opened ? std::make_unique<FoldingDirectory>(*this, std::move(opened)) : nullptr;
    return error;
  }

  static bool sameInAnyCase(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (upper(a[i]) != upper(b[i])) return false;
    return true;
  }

 private:
  class FoldingDirectory final : public ForwardingDirectory {
   public:
    FoldingDirectory(FoldingFileSystem& owner, std::unique_ptr<Directory> directory)
        : ForwardingDirectory(std::move(directory)), owner_(owner) {
      owner_.wrapped_.add(*this, target());
    }
    ~FoldingDirectory() override { owner_.wrapped_.remove(target()); }
    FileError stat(std::string_view name, Follow follow, FileInfo& info) override {
      return target().stat(spelled(name), follow, info);
    }
    FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
      return target().open(spelled(name), access, file);
    }
    FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
      std::unique_ptr<Directory> opened;
      FileError error = target().openDirectory(spelled(name), opened);
      directory = opened ? std::make_unique<FoldingDirectory>(owner_, std::move(opened)) : nullptr;
      return error;
    }
    FileError rename(std::string_view name, Directory& to, std::string_view toName,
                     Replace replace) override {
      FoldingDirectory* into = owner_.wrapped_.of(to);
      if (into == nullptr) return FileError::of(ErrorKind::Unsupported);
      const std::string from = spelled(name);
      std::string onto = into->spelled(toName);
      if (into == this && onto == from) onto = std::string(toName);
      return target().rename(from, to, onto, replace);
    }
    FileError unlink(std::string_view name) override { return target().unlink(spelled(name)); }
    FileError mayWrite(std::string_view name) override { return target().mayWrite(spelled(name)); }
    FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override {
      return target().lock(spelled(name), mode, held);
    }

   private:
    // The spelling of the entry name stands for: name itself when it names one as spelled.
    std::string spelled(std::string_view name) {
      FileInfo info;
      if (name == "." || name == ".." || !target().stat(name, Follow::NoLinks, info))
        return std::string(name);
      std::vector<std::string> names;
      if (!listNames(target(), names))
        for (std::string& each : names)
          if (sameInAnyCase(each, name)) return std::move(each);
      return std::string(name);
    }

    FoldingFileSystem& owner_;
  };

  WrappedDirectories<FoldingDirectory> wrapped_;
};

}  // namespace kalder::testing
