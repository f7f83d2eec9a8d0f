/*
 * Passes each call unchanged to a wrapped object, so that a subclass can alter some calls and
 * leave the others alone. The file and directory wrappers own their target and destroy it with
 * themselves, while the file system wrapper only refers to its target, which has to outlive it.
 * Whatever a call hands out comes from the target as it is: a directory opened through these
 * classes is not wrapped in turn. A subclass that wants to see the calls on opened objects has to
 * override the opening calls and wrap their results.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// Bases for the objects that wrap the file system's (as LevelDB's EnvWrapper): every call goes
// to the wrapped object, and a wrapper overrides only the calls it changes.

class ForwardingFile : public File {
 public:
  // The target must not be null: the calls below dereference it without a check.
  explicit ForwardingFile(std::unique_ptr<File> target) : target_(std::move(target)) {}

  FileError read(char* buffer, size_t size, size_t& got) override {
    return target_->read(buffer, size, got);
  }
  FileError write(const char* data, size_t size, size_t& written) override {
    return target_->write(data, size, written);
  }
  FileError sync() override { return target_->sync(); }
  FileError setModified(const FileTime& modified) override {
    return target_->setModified(modified);
  }
  FileError info(FileInfo& info) override { return target_->info(info); }
  FileError identity(FileInfo& info) override { return target_->identity(info); }
  // The target stays owned after this, so later calls still reach it and it decides how to answer.
  // PosixFile then gives EBADF for a read or write and success for a second close().
  FileError close() override { return target_->close(); }
  bool isTerminal() override { return target_->isTerminal(); }

 protected:
  File& target() { return *target_; }

 private:
  std::unique_ptr<File> target_;
};

// A rename forwards `to` as it is: the implementation finds its own directory through
// to.handle(), which every wrapper gives as its target's.
class ForwardingDirectory : public Directory {
 public:
  explicit ForwardingDirectory(std::unique_ptr<Directory> target) : target_(std::move(target)) {}

  FileError list(std::vector<std::string>& names,
                 std::vector<std::optional<FileType>>& types) override {
    return target_->list(names, types);
  }
  FileError stat(std::string_view name, Follow follow, FileInfo& info) override {
    return target_->stat(name, follow, info);
  }
  FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override {
    return target_->open(name, access, file);
  }
  FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override {
    return target_->openDirectory(name, directory);
  }
  FileError rename(std::string_view name, Directory& to, std::string_view toName,
                   Replace replace) override {
    return target_->rename(name, to, toName, replace);
  }
  FileError unlink(std::string_view name) override { return target_->unlink(name); }
  FileError sync() override { return target_->sync(); }
  FileError freeSpace(uint64_t& bytes) override { return target_->freeSpace(bytes); }
  FileError mayChange() override { return target_->mayChange(); }
  FileError mayWrite(std::string_view name) override { return target_->mayWrite(name); }
  FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override {
    return target_->lock(name, mode, held);
  }
  FileError lockDirectory(DirectoryRole role, LockMode mode,
                          std::unique_ptr<HeldLock>& held) override {
    return target_->lockDirectory(role, mode, held);
  }
  // A subclass has to keep this as the target's handle. PosixDirectory::rename() casts the
  // handle's object to its own type once the maker matches, so a wrapper's address beside that
  // maker would be cast to the wrong class.
  DirectoryHandle handle() override { return target_->handle(); }

 protected:
  Directory& target() { return *target_; }

 private:
  std::unique_ptr<Directory> target_;
};

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  FileError openDirectory(const std::string& path, std::unique_ptr<Directory>& directory) override {
    return target_.openDirectory(path, directory);
  }
  FileError currentDirectory(std::string& path) override { return target_.currentDirectory(path); }
  // The wrapper keeps no current directory of its own, so a change made here also holds for
  // whoever uses the target directly.
  FileError changeDirectory(const std::string& path) override {
    return target_.changeDirectory(path);
  }
  std::unique_ptr<File> standardStream(StandardStream stream) override {
    return target_.standardStream(stream);
  }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace kalder
