#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/host_file_system.h"

namespace kalder::testing {

// The host's file system with one kind of call made to fail: the call fails with `error` when
// its path, or the path its descriptor was opened under, contains `pathPart`, after `passes`
// such calls went through. Writes can also be cut short, to at most `writeLimit` bytes a call.
// `trace` keeps the fsync and rename calls made, with their paths.
class FaultyHostFileSystem final : public HostFileSystem {
 public:
  enum class Call { None, Open, Read, Write, Fsync, Close, Rename, Unlink, ReadDirectory, Stat };

  void fail(Call call, int error, std::string pathPart, int passes = 0) {
    call_ = call;
    error_ = error;
    pathPart_ = std::move(pathPart);
    passes_ = passes;
  }
  size_t writeLimit = static_cast<size_t>(-1);
  int failures = 0;  // how many calls were made to fail
  std::vector<std::string> trace;

  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    if (hits(Call::Open, path)) return failure();
    int error = HostFileSystem::open(path, flags, mode, fd);
    if (error == 0) opened_[fd] = path;
    return error;
  }
  int read(int fd, char* buffer, size_t size, size_t& got) override {
    if (hits(Call::Read, fd)) return failure();
    return HostFileSystem::read(fd, buffer, size, got);
  }
  int write(int fd, const char* data, size_t size, size_t& written) override {
    if (hits(Call::Write, fd)) return failure();
    return HostFileSystem::write(fd, data, std::min(size, writeLimit), written);
  }
  int fsync(int fd) override {
    trace.push_back("fsync " + opened_[fd]);
    if (hits(Call::Fsync, fd)) return failure();
    return HostFileSystem::fsync(fd);
  }
  int close(int fd) override {
    bool fails = hits(Call::Close, fd);
    opened_.erase(fd);
    int error = HostFileSystem::close(fd);  // the descriptor goes in any case
    return fails ? failure() : error;
  }
  int stat(const std::string& path, struct stat& info) override {
    if (hits(Call::Stat, path)) return failure();
    return HostFileSystem::stat(path, info);
  }
  int rename(const std::string& from, const std::string& to) override {
    trace.push_back("rename " + from + " " + to);
    if (hits(Call::Rename, from) || hits(Call::Rename, to)) return failure();
    return HostFileSystem::rename(from, to);
  }
  int unlink(const std::string& path) override {
    if (hits(Call::Unlink, path)) return failure();
    return HostFileSystem::unlink(path);
  }
  int readDirectory(const std::string& path, std::vector<std::string>& names) override {
    if (hits(Call::ReadDirectory, path)) return failure();
    return HostFileSystem::readDirectory(path, names);
  }

 private:
  bool hits(Call call, const std::string& path) {
    if (call != call_ || path.find(pathPart_) == std::string::npos) return false;
    return passes_-- <= 0;
  }
  bool hits(Call call, int fd) {
    auto opened = opened_.find(fd);
    return opened != opened_.end() && hits(call, opened->second);
  }
  int failure() {
    ++failures;
    return error_;
  }

  Call call_ = Call::None;
  int error_ = 0;
  std::string pathPart_;
  int passes_ = 0;
  std::map<int, std::string> opened_;
};

}  // namespace kalder::testing
