#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/forwarding_file_system.h"

namespace kalder::testing {

// A host file system counting, by host path (the directory's path as opened, then "/" and each
// name), the listings of each directory, the opens of each file and the stat() calls of each
// entry. The names in `untyped` are listed without their type, as a file system that tells none
// lists them. The directories it hands out must not outlive it.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  explicit CountingFileSystem(FileSystem& host) : ForwardingFileSystem(host) {}

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    std::unique_ptr<Directory> opened;
    FileError error = target().openDirectory(path, opened);
    directory =
        opened ? std::make_unique<CountingDirectory>(*this, std::move(opened), path) : nullptr;
    return error;
  }

  int listsOf(const std::string& path) const { return countOf(lists, path); }
  int opensOf(const std::string& path) const { return countOf(opens, path); }
  int statsOf(const std::string& path) const { return countOf(stats, path); }

  std::map<std::string, int> lists;
  std::map<std::string, int> opens;  // of files
  std::map<std::string, int> stats;
  std::set<std::string> untyped;

 private:
  class CountingDirectory final : public ForwardingDirectory {
   public:
    CountingDirectory(CountingFileSystem& owner, std::unique_ptr<Directory> directory,
                      std::string path)
        : ForwardingDirectory(std::move(directory)), owner_(owner), path_(std::move(path)) {}

    FileError list(std::vector<std::string>& names,
                   std::vector<std::optional<FileType>>& types) override {
      ++owner_.lists[path_];
      FileError error = target().list(names, types);
      for (size_t i = 0; i < names.size() && i < types.size(); ++i)
        if (owner_.untyped.count(names[i]) != 0) types[i].reset();
      return error;
    }
    FileError stat(std::string_view name, Follow follow, FileInfo& info) override {
      ++owner_.stats[pathOf(name)];
      return target().stat(name, follow, info);
    }
    FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
      ++owner_.opens[pathOf(name)];
      return target().open(name, access, file);
    }
    FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
      std::unique_ptr<Directory> opened;
      FileError error = target().openDirectory(name, opened);
      directory = opened
                      ? std::make_unique<CountingDirectory>(owner_, std::move(opened), pathOf(name))
                      : nullptr;
      return error;
    }

   private:
    std::string pathOf(std::string_view name) const { return hostChild(path_, name); }

    CountingFileSystem& owner_;
    std::string path_;
  };

  static int countOf(const std::map<std::string, int>& counts, const std::string& path) {
    auto found = counts.find(path);
    return found == counts.end() ? 0 : found->second;
  }
};

}  // namespace kalder::testing
