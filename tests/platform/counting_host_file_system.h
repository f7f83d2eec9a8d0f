#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/host_file_system.h"

namespace kalder::testing {

// The host's file system, counting the directory reads, the opens and the stat() calls made of
// each path.
class CountingHostFileSystem final : public HostFileSystem {
 public:
  int readDirectory(const std::string& path, std::vector<std::string>& names) override {
    ++directoryReads[path];
    return HostFileSystem::readDirectory(path, names);
  }
  int open(const std::string& path, int flags, mode_t mode, int& fd) override {
    ++opens[path];
    return HostFileSystem::open(path, flags, mode, fd);
  }

  int stat(const std::string& path, struct stat& info) override {
    ++stats[path];
    return HostFileSystem::stat(path, info);
  }

  int directoryReadsOf(const std::string& path) const {
    auto reads = directoryReads.find(path);
    return reads == directoryReads.end() ? 0 : reads->second;
  }

  std::map<std::string, int> directoryReads;
  std::map<std::string, int> opens;
  std::map<std::string, int> stats;
};

}  // namespace kalder::testing
