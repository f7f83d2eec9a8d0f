#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/forwarding_file_system.h"
#include "support/wrapped_directories.h"

namespace kalder::testing {

// A host file system with one kind of call made to fail: the call fails with a FileError of the
// kind when its path contains `pathPart`, after `passes` such calls went through. The path of a
// file call is the path the file was opened under, of a directory call the directory's path, of
// Open and Stat the entry's path, of a rename either path. Open stands for the opening of files
// only. Writes can also be cut short, to at most `writeLimit` bytes a call. `trace` keeps a
// "sync PATH" for every sync of a file or a directory and a "rename FROM TO" for every rename.
// Access stands for the permission checks mayChange() (the directory's path) and mayWrite() (the
// entry's path). When `freeBytes` is set, every directory's freeSpace() reports that many bytes.
// `beforeRename` may plant a file under a rename's target.
// Paths are host paths: the directory's path as opened, then each name (hostChild()); a part
// matches with '/' standing for every separator.
//
// The files and directories it hands out must not outlive it.
class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  enum class Call { None, Open, Read, Write, Sync, Close, Rename, Unlink, List, Stat, Access };

  explicit FaultyFileSystem(FileSystem& host) : ForwardingFileSystem(host) {}

  void fail(Call call, ErrorKind kind, std::string pathPart, int passes = 0) {
    call_ = call;
    error_ = FileError::of(kind);
    pathPart_ = std::move(pathPart);
    passes_ = passes;
  }
  size_t writeLimit = static_cast<size_t>(-1);
  std::optional<uint64_t> freeBytes;
  // Called with a rename's target path just before the rename is made: another process that puts
  // something under the name after the program looked.
  std::function<void(const std::string&)> beforeRename;
  // Called at the start of every call of the file system and of its directories: another process
  // that changes the tree while the program works.
  std::function<void()> beforeCall;
  int failures = 0;  // how many calls were made to fail
  std::vector<std::string> trace;

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    if (beforeCall) beforeCall();
    std::unique_ptr<Directory> opened;
    FileError error = target().openDirectory(path, opened);
    directory =
        opened ? std::make_unique<FaultyDirectory>(*this, std::move(opened), path) : nullptr;
    return error;
  }
  // The stream's path is "standard output" or "standard error".
  std::unique_ptr<File> standardStream(StandardStream stream) override {
    return std::make_unique<FaultyFile>(
        *this, target().standardStream(stream),
        stream == StandardStream::Output ? "standard output" : "standard error");
  }

 private:
  class FaultyFile final : public ForwardingFile {
   public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> file, std::string path)
        : ForwardingFile(std::move(file)), owner_(owner), path_(std::move(path)) {}

    FileError read(char* buffer, size_t size, size_t& got) override {
      if (owner_.hits(Call::Read, path_)) return owner_.failure();
      return target().read(buffer, size, got);
    }
    FileError write(const char* data, size_t size, size_t& written) override {
      if (owner_.hits(Call::Write, path_)) {
        written = 0;
        return owner_.failure();
      }
      return target().write(data, std::min(size, owner_.writeLimit), written);
    }
    FileError sync() override {
      owner_.trace.push_back("sync " + path_);
      if (owner_.hits(Call::Sync, path_)) return owner_.failure();
      return target().sync();
    }
    FileError close() override {
      bool fails = owner_.hits(Call::Close, path_);
      FileError error = target().close();  // the file is closed in any case
      return fails ? owner_.failure() : error;
    }

   private:
    FaultyFileSystem& owner_;
    std::string path_;
  };

  class FaultyDirectory final : public ForwardingDirectory {
   public:
    FaultyDirectory(FaultyFileSystem& owner, std::unique_ptr<Directory> directory, std::string path)
        : ForwardingDirectory(std::move(directory)), owner_(owner), path_(std::move(path)) {
      owner_.wrapped_.add(*this, target());
    }
    ~FaultyDirectory() override { owner_.wrapped_.remove(target()); }

    FileError list(std::vector<std::string>& names,
                   std::vector<std::optional<FileType>>& types) override {
      if (owner_.hits(Call::List, path_)) return owner_.failure();
      return target().list(names, types);
    }
    FileError stat(std::string_view name, Follow follow, FileInfo& info) override {
      if (owner_.hits(Call::Stat, pathOf(name))) return owner_.failure();
      return target().stat(name, follow, info);
    }
    FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
      file.reset();
      std::string path = pathOf(name);
      if (owner_.hits(Call::Open, path)) return owner_.failure();
      std::unique_ptr<File> opened;
      FileError error = target().open(name, access, opened);
      if (opened) file = std::make_unique<FaultyFile>(owner_, std::move(opened), path);
      return error;
    }
    FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
      std::unique_ptr<Directory> opened;
      FileError error = target().openDirectory(name, opened);
      directory = opened
                      ? std::make_unique<FaultyDirectory>(owner_, std::move(opened), pathOf(name))
                      : nullptr;
      return error;
    }
    FileError rename(std::string_view name, Directory& to, std::string_view toName,
                     Replace replace) override {
      FaultyDirectory* faultyTo = owner_.wrapped_.of(to);
      std::string from = pathOf(name);
      std::string into = faultyTo ? faultyTo->pathOf(toName) : std::string(toName);
      owner_.trace.push_back("rename " + from + " " + into);
      if (owner_.hits(Call::Rename, from) || owner_.hits(Call::Rename, into)) {
        return owner_.failure();
      }
      if (owner_.beforeRename) owner_.beforeRename(into);
      return target().rename(name, to, toName, replace);
    }
    FileError unlink(std::string_view name) override {
      if (owner_.hits(Call::Unlink, pathOf(name))) return owner_.failure();
      return target().unlink(name);
    }
    FileError sync() override {
      owner_.trace.push_back("sync " + path_);
      if (owner_.hits(Call::Sync, path_)) return owner_.failure();
      return target().sync();
    }
    FileError freeSpace(uint64_t& bytes) override {
      if (!owner_.freeBytes) return target().freeSpace(bytes);
      bytes = *owner_.freeBytes;
      return {};
    }
    FileError mayChange() override {
      if (owner_.hits(Call::Access, path_)) return owner_.failure();
      return target().mayChange();
    }
    FileError mayWrite(std::string_view name) override {
      if (owner_.hits(Call::Access, pathOf(name))) return owner_.failure();
      return target().mayWrite(name);
    }

   private:
    std::string pathOf(std::string_view name) const { return hostChild(path_, name); }

    FaultyFileSystem& owner_;
    std::string path_;
  };

  bool hits(Call call, const std::string& path) {
    if (beforeCall) beforeCall();
    if (call != call_ || slashed(path).find(slashed(pathPart_)) == std::string::npos) return false;
    return passes_-- <= 0;
  }
  // A path with '/' for every separator, so that a part names the same entry on every host.
  static std::string slashed(std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    return path;
  }
  FileError failure() {
    ++failures;
    return error_;
  }

  WrappedDirectories<FaultyDirectory> wrapped_;
  Call call_ = Call::None;
  FileError error_;
  std::string pathPart_;
  int passes_ = 0;
};

}  // namespace kalder::testing
