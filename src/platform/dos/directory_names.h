#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/file_system.h"

namespace kalder {

// The directories a run works in and what it has learnt of them, for the rest of the run (like
// a stat cache switched on for the run's length). Each directory is opened once, when it is
// first used, and every later call in it is made relative to that open directory: a directory
// renamed or replaced under its path while the run goes on is not followed.
//
// The names a directory holds are read once, when they are first needed (a listing, or a search
// for a name in another case), and kept; the run's own creations, renames and removals, which all
// go through this class, keep them true. Nothing here is judged by timestamps, so the run behaves
// the same on file systems with coarse times. A name another process makes after the reading is
// not seen in that directory's names.
//
// Directories are named by absolute host paths as DosPaths resolves them.
class DirectoryNames {
 public:
  // fs must outlive this object.
  explicit DirectoryNames(FileSystem& fs);
  ~DirectoryNames();
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;

  FileSystem& fileSystem() { return fs_; }

  // The open directory at hostPath, opened now when it is not yet (a failure is not kept: the
  // next use tries again). A directory below the anchor is opened from it, one component at a
  // time; a directory that is one the run knows under another path (the same device and inode)
  // is that one, with its names.
  FileError directory(const std::string& hostPath, Directory*& directory);
  // Makes directory, opened by the caller, the open directory of hostPath, from which every
  // directory below it is opened: the run's own directory, opened once when the run starts.
  void anchor(const std::string& hostPath, std::shared_ptr<Directory> directory);

  // The names the directory holds, read now when they are not yet known, in the order of the
  // reading with the run's changes (a new name last, a name that goes replaced by the last).
  // The vector stays valid until the next change in that directory.
  FileError names(const std::string& hostPath, const std::vector<std::string>*& names);
  // The first name the directory holds, in byte order, that is name when a to z are taken as A
  // to Z, name itself left out; nothing when there is none. Reads the names when they are not
  // yet known (a failure to read them is returned).
  FileError otherSpelling(const std::string& hostPath, std::string_view name,
                          std::optional<std::string>& spelling);
  // The type of name as the reading of the directory's names told it, kept true by the run's
  // changes since (a file the run made new is a regular file; a renamed entry keeps its type):
  // nothing where the reading did not tell (a Link is a link, whatever it leads to). Reads the
  // names when they are not yet known (a failure to read them is returned); NotFound for a name
  // they do not hold.
  FileError listedType(const std::string& hostDirectory, std::string_view name,
                       std::optional<FileType>& type);
  // Whether the names of the directory have been read.
  bool knowsNames(const std::string& hostPath) const;

  // What name in the directory is (Directory::stat). Where the names are known and hold no such
  // name, it is NotFound without asking the system.
  FileError stat(const std::string& hostDirectory, std::string_view name, Follow follow,
                 FileInfo& info);

  // What a listing found of an entry: its name as a listing shows it (nothing when no DOS
  // listing can hold the name), and what examining it found (nothing when it was missing).
  struct Examined {
    bool named = false;
    std::optional<std::string> dosName;
    bool done = false;
    std::optional<FileInfo> info;
  };
  // The entry stats the last listing of a directory made, by the place of each name in names(),
  // kept for the next listing of it: they hold until the run changes a name there or
  // forgetListedStats() is called. Sized to the names when they are known.
  std::vector<Examined>* listedStats(const std::string& hostDirectory);
  // What the last listing of the directory found of name, where the directory's reading told
  // that it is a regular file or a directory (no link): then it is what a look at the name itself
  // finds. Nothing otherwise.
  const FileInfo* examinedInfo(const std::string& hostDirectory, std::string_view name) const;
  void forgetListedStats();

  // Forgets the names of the directory at hostPath (it stays open), so that they are read afresh
  // when next needed: where another process may have changed them.
  void forgetNames(const std::string& hostPath);
  // Forgets every directory and every name, so that each is opened and read afresh: where a
  // new run starts on the same object.
  void forgetAll();
  // Goes up by one at every forgetAll(): what a caller keeps of the run's directories holds
  // while it stands.
  unsigned generation() const { return generation_; }

  // The spelling found for a directory path written in another case, kept for the run.
  const std::string* spelledDirectory(const std::string& writtenPath) const;
  void noteSpelledDirectory(const std::string& writtenPath, const std::string& spelledPath);

  // ---- The run's changes, each made in the open directories and noted in the names ----

  // Opens name; a creation (FileAccess::Append of a missing name, FileAccess::CreateNew) adds
  // the name. A file to read that the last listing of the directory examined and found regular
  // is opened without a look of its own when listed is given: listed then holds what the
  // listing found (its device and inode are the file's).
  FileError open(const std::string& hostDirectory, std::string_view name, FileAccess access,
                 std::unique_ptr<File>& file, std::optional<FileInfo>* listed = nullptr);
  // A rename refused with Exists under Replace::Never adds the name it found.
  FileError rename(const std::string& fromDirectory, std::string_view from,
                   const std::string& toDirectory, std::string_view to, Replace replace);
  FileError unlink(const std::string& hostDirectory, std::string_view name);

 private:
  struct Known;
  Known* known(const std::string& hostPath);
  // Opens the directory at hostPath: from the anchor where it is below it, else by its path.
  FileError openDirectory(const std::string& hostPath, std::shared_ptr<Directory>& opened);
  const Known* knownIfAny(const std::string& hostPath) const;
  // A name has appeared in (present, with its type where the change tells it) or left (not
  // present) the directory.
  void note(const std::string& hostDirectory, std::string_view name, bool present,
            std::optional<FileType> type = std::nullopt);

  FileSystem& fs_;
  std::map<std::string, std::shared_ptr<Known>> known_;
  std::string anchor_;  // the host path of the anchor, empty when there is none
  std::map<std::string, std::string> spelled_;
  std::string lastPath_;  // the directory the last call named
  Known* last_ = nullptr;
  unsigned generation_ = 0;
};

}  // namespace kalder
