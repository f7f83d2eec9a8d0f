#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder::testing {

// A fresh directory under the system's temp directory, removed with everything in it at the end.
class ScratchDirectory {
 public:
  // A name no other directory has: create_directory() makes it only when it is free.
  ScratchDirectory() {
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "kalder-test-";
      for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
      if (std::filesystem::create_directory(temp / name)) {
        path_ = temp / name;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        return;
      }
    }
    throw std::runtime_error("cannot make a scratch directory in " + temp.string());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The host path of relative below the directory, its '/' as the host's separators.
  std::string host(const std::string& relative) const {
    std::string path = str();
    size_t at = 0;
    for (size_t slash; (slash = relative.find('/', at)) != std::string::npos; at = slash + 1)
      path = hostChild(path, relative.substr(at, slash - at));
    return hostChild(path, relative.substr(at));
  }

  // Writes bytes exactly as given to a file below the directory, creating its directories.
  void write(const std::string& relative, const std::string& bytes) const {
    writeAt(path_ / relative, bytes);
  }

  std::string read(const std::string& relative) const { return readAt(path_ / relative); }

  // The same for a file anywhere.
  static void writeAt(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
  }
  static std::string readAt(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  bool exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative));
  }

  void mkdir(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
  }

 private:
  std::filesystem::path path_;
};

// Joins lines with CR LF after each, the way DOS text files hold them.
inline std::string dosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}
inline std::string dosText(std::initializer_list<std::string> lines) {
  return dosText(std::vector<std::string>(lines));
}

}  // namespace kalder::testing
