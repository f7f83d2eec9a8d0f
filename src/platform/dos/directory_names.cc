#include "platform/dos/directory_names.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/dos/dos_text.h"

namespace kalder {

// One directory of the run: the open directory, its names once read, and the entry stats of
// its last listing.
struct DirectoryNames::Known {
  std::shared_ptr<Directory> directory;
  std::optional<FileInfo> identity;  // the open directory's own, once opened
  std::optional<std::vector<std::string>> names;
  // The type of each name in names, as the reading told it or the run's change made it: nothing
  // where neither says.
  std::vector<std::optional<FileType>> types;
  // Each name's place in names, for the question whether one is there, asked by a view of the
  // name.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> held;
  std::optional<std::vector<Examined>> listed;
  // The names by their upper-case form, for the searches in another case; made at the first.
  std::optional<std::unordered_map<std::string, std::vector<std::string>>> byUpperCase;

  bool holds(std::string_view name) const { return held.find(name) != held.end(); }
  // What the last listing found of name, where it examined it.
  const Examined* examined(std::string_view name) const {
    auto at = held.find(name);
    if (!listed || at == held.end() || at->second >= listed->size()) return nullptr;
    const Examined& seen = (*listed)[at->second];
    return seen.done ? &seen : nullptr;
  }
  void index(const std::string& name) { (*byUpperCase)[upperCase(name)].push_back(name); }
  void unindex(std::string_view name) {
    auto spellings = byUpperCase->find(upperCase(name));
    if (spellings == byUpperCase->end()) return;
    std::vector<std::string>& list = spellings->second;
    list.erase(std::find(list.begin(), list.end(), name));
    if (list.empty()) byUpperCase->erase(spellings);
  }
};

DirectoryNames::DirectoryNames(FileSystem& fs) : fs_(fs) {}

DirectoryNames::~DirectoryNames() = default;

// Most calls name the directory the call before named: that one is looked up first.
DirectoryNames::Known* DirectoryNames::known(const std::string& hostPath) {
  if (last_ != nullptr && lastPath_ == hostPath) return last_;
  std::shared_ptr<Known>& entry = known_[hostPath];
  if (!entry) entry = std::make_shared<Known>();
  lastPath_ = hostPath;
  last_ = entry.get();
  return last_;
}

const DirectoryNames::Known* DirectoryNames::knownIfAny(const std::string& hostPath) const {
  if (last_ != nullptr && lastPath_ == hostPath) return last_;
  auto found = known_.find(hostPath);
  return found == known_.end() ? nullptr : found->second.get();
}

void DirectoryNames::anchor(const std::string& hostPath, std::shared_ptr<Directory> directory) {
  Known* entry = known(hostPath);
  entry->directory = std::move(directory);
  FileInfo identity;
  if (!entry->directory->stat(".", Follow::Links, identity)) entry->identity = identity;
  anchor_ = hostPath;
}

FileError DirectoryNames::openDirectory(const std::string& hostPath,
                                        std::shared_ptr<Directory>& opened) {
  // Below the run's own directory, each component is opened from the one above it, starting
  // from the directory the run opened first: a directory renamed or swapped for a link under its
  // path meanwhile is not followed.
  const std::string anchorPrefix = anchor_.empty() ? std::string() : hostChild(anchor_, "");
  const bool below = !anchor_.empty() && hostPath.size() > anchorPrefix.size() &&
                     hostPath.compare(0, anchorPrefix.size(), anchorPrefix) == 0;
  if (!below) {
    std::unique_ptr<Directory> fresh;
    FileError error = fs_.openDirectory(hostPath, fresh);
    opened = std::move(fresh);
    return error;
  }
  Directory* parent = nullptr;
  if (FileError error = directory(hostParent(hostPath), parent)) return error;
  std::unique_ptr<Directory> child;
  FileError error = parent->openDirectory(hostName(hostPath), child);
  opened = std::move(child);
  return error;
}

FileError DirectoryNames::directory(const std::string& hostPath, Directory*& directory) {
  directory = nullptr;
  if (hostPath.empty() || namesNothing(hostPath)) return FileError::of(ErrorKind::NotFound);
  Known* entry = known(hostPath);
  if (!entry->directory) {
    std::shared_ptr<Directory> opened;
    if (FileError error = openDirectory(hostPath, opened)) return error;
    // The same directory reached by another path is the one the run knows: one reading, and
    // every change through either path seen through both.
    FileInfo identity;
    if (!opened->stat(".", Follow::Links, identity)) {
      for (auto& [path, other] : known_) {
        if (other.get() == entry || !other->identity || !other->identity->sameFileAs(identity))
          continue;
        known_[hostPath] = other;
        last_ = nullptr;
        directory = other->directory.get();
        return {};
      }
      entry = known(hostPath);  // the walk above may have added entries
      entry->identity = identity;
    }
    entry->directory = std::move(opened);
  }
  directory = entry->directory.get();
  return {};
}

FileError DirectoryNames::names(const std::string& hostPath,
                                const std::vector<std::string>*& names) {
  names = nullptr;
  Directory* open = nullptr;
  if (FileError error = directory(hostPath, open)) return error;
  Known* entry = known(hostPath);
  if (!entry->names) {
    std::vector<std::string> read;
    std::vector<std::optional<FileType>> types;
    if (FileError error = open->list(read, types)) return error;
    // A directory that tells fewer types than names tells none.
    if (types.size() != read.size()) types.assign(read.size(), std::nullopt);
    entry->held.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) entry->held.emplace(read[i], i);
    entry->names = std::move(read);
    entry->types = std::move(types);
  }
  names = &*entry->names;
  return {};
}

FileError DirectoryNames::otherSpelling(const std::string& hostPath, std::string_view name,
                                        std::optional<std::string>& spelling) {
  spelling.reset();
  const std::vector<std::string>* held = nullptr;
  if (FileError error = names(hostPath, held)) return error;
  Known* entry = known(hostPath);
  if (!entry->byUpperCase) {
    entry->byUpperCase.emplace();
    for (const std::string& each : *held) entry->index(each);
  }
  auto spellings = entry->byUpperCase->find(upperCase(name));
  if (spellings == entry->byUpperCase->end()) return {};
  for (const std::string& each : spellings->second)
    if (each != name && (!spelling || each < *spelling)) spelling = each;
  return {};
}

FileError DirectoryNames::listedType(const std::string& hostDirectory, std::string_view name,
                                     std::optional<FileType>& type) {
  type.reset();
  const std::vector<std::string>* held = nullptr;
  if (FileError error = names(hostDirectory, held)) return error;
  const Known* entry = knownIfAny(hostDirectory);
  auto at = entry->held.find(name);
  if (at == entry->held.end()) return FileError::of(ErrorKind::NotFound);
  type = entry->types[at->second];
  return {};
}

bool DirectoryNames::knowsNames(const std::string& hostPath) const {
  const Known* entry = knownIfAny(hostPath);
  return entry != nullptr && entry->names.has_value();
}

FileError DirectoryNames::stat(const std::string& hostDirectory, std::string_view name,
                               Follow follow, FileInfo& info) {
  Directory* open = nullptr;
  if (FileError error = directory(hostDirectory, open)) return error;
  const Known* entry = knownIfAny(hostDirectory);
  // The run's names of the directory are the names it has: one not among them is not there.
  if (name != "." && name != ".." && entry->names && !entry->holds(name))
    return FileError::of(ErrorKind::NotFound);
  return open->stat(name, follow, info);
}

std::vector<DirectoryNames::Examined>* DirectoryNames::listedStats(
    const std::string& hostDirectory) {
  Known* entry = known(hostDirectory);
  if (!entry->listed) entry->listed.emplace();
  if (entry->names) entry->listed->resize(entry->names->size());
  return &*entry->listed;
}

const FileInfo* DirectoryNames::examinedInfo(const std::string& hostDirectory,
                                             std::string_view name) const {
  const Known* entry = knownIfAny(hostDirectory);
  if (entry == nullptr || !entry->names) return nullptr;
  auto at = entry->held.find(name);
  if (at == entry->held.end()) return nullptr;
  const std::optional<FileType>& type = entry->types[at->second];
  if (type != FileType::Regular && type != FileType::Directory) return nullptr;
  const Examined* seen = entry->examined(name);
  return seen != nullptr && seen->info && seen->info->type == *type ? &*seen->info : nullptr;
}

void DirectoryNames::forgetListedStats() {
  for (auto& [path, entry] : known_) entry->listed.reset();
}

const std::string* DirectoryNames::spelledDirectory(const std::string& writtenPath) const {
  auto found = spelled_.find(writtenPath);
  return found == spelled_.end() ? nullptr : &found->second;
}

void DirectoryNames::noteSpelledDirectory(const std::string& writtenPath,
                                          const std::string& spelledPath) {
  spelled_[writtenPath] = spelledPath;
}

void DirectoryNames::forgetNames(const std::string& hostPath) {
  auto found = known_.find(hostPath);
  if (found == known_.end()) return;
  Known& entry = *found->second;
  entry.names.reset();
  entry.types.clear();
  entry.held.clear();
  entry.listed.reset();
}

void DirectoryNames::forgetAll() {
  // The directory the run opened first stays its own.
  std::shared_ptr<Known> anchored;
  if (!anchor_.empty()) {
    auto found = known_.find(anchor_);
    if (found != known_.end() && found->second->directory) {
      anchored = std::make_shared<Known>();
      anchored->directory = found->second->directory;
      anchored->identity = found->second->identity;
    }
  }
  known_.clear();
  if (anchored) known_[anchor_] = anchored;
  spelled_.clear();
  last_ = nullptr;
  ++generation_;
}

void DirectoryNames::note(const std::string& hostDirectory, std::string_view name, bool present,
                          std::optional<FileType> type) {
  Known* entry = known(hostDirectory);
  entry->listed.reset();
  if (!entry->names) return;
  std::vector<std::string>& names = *entry->names;
  auto at = entry->held.find(name);
  if (present && at != entry->held.end()) {
    // What now stands under a name that was there is what the change put there.
    entry->types[at->second] = type;
    return;
  }
  if (present == (at != entry->held.end())) return;
  if (present) {
    names.emplace_back(name);
    entry->types.push_back(type);
    entry->held.emplace(names.back(), names.size() - 1);
    if (entry->byUpperCase) entry->index(names.back());
  } else {
    // The last name takes the place of the one that goes: no listing depends on the order.
    if (entry->byUpperCase) entry->unindex(name);
    const size_t place = at->second;
    entry->held.erase(at);
    if (place + 1 != names.size()) {
      names[place] = std::move(names.back());
      entry->types[place] = entry->types.back();
      entry->held.find(names[place])->second = place;
    }
    names.pop_back();
    entry->types.pop_back();
  }
}

FileError DirectoryNames::open(const std::string& hostDirectory, std::string_view name,
                               FileAccess access, std::unique_ptr<File>& file,
                               std::optional<FileInfo>* listed) {
  if (listed) listed->reset();
  Directory* open = nullptr;
  if (FileError error = directory(hostDirectory, open)) return error;
  if (access == FileAccess::Read) {
    // A regular file the last listing of the directory examined needs no second look: the run
    // keeps what it learnt of the directory until it changes a name there.
    const Known* entry = knownIfAny(hostDirectory);
    const Examined* seen = entry ? entry->examined(name) : nullptr;
    if (seen && seen->info && seen->info->isRegular() && listed) {
      if (FileError error = open->open(name, FileAccess::ReadRegular, file)) return error;
      *listed = seen->info;
      return {};
    }
    return open->open(name, access, file);
  }
  // An append may open a file that is there; only a name that was missing is new. What the run
  // keeps of the directory tells which, where it keeps anything: the names it holds, where they
  // are known (a name among them was there), else a look.
  const Known* entry = knownIfAny(hostDirectory);
  const bool watched = entry->names || entry->listed;
  FileInfo info;
  const bool existed =
      watched && access == FileAccess::Append &&
      (entry->names ? entry->holds(name) : !open->stat(name, Follow::NoLinks, info));
  if (FileError error = open->open(name, access, file)) return error;
  // A new file made with CreateNew is a regular file; an append may have gone through a link.
  if (watched && !existed)
    note(hostDirectory, name, true,
         access == FileAccess::CreateNew ? std::optional(FileType::Regular) : std::nullopt);
  return {};
}

FileError DirectoryNames::rename(const std::string& fromDirectory, std::string_view from,
                                 const std::string& toDirectory, std::string_view to,
                                 Replace replace) {
  Directory* source = nullptr;
  Directory* target = nullptr;
  if (FileError error = directory(fromDirectory, source)) return error;
  if (FileError error = directory(toDirectory, target)) return error;
  // The entry keeps its type under its new name.
  std::optional<FileType> type;
  if (const Known* entry = knownIfAny(fromDirectory); entry && entry->names) {
    auto at = entry->held.find(from);
    if (at != entry->held.end()) type = entry->types[at->second];
  }
  if (FileError error = source->rename(from, *target, to, replace)) {
    // The name is there after all: another process made it after the names were read.
    if (error.kind() == ErrorKind::Exists && replace == Replace::Never)
      note(toDirectory, to, true, std::nullopt);
    return error;
  }
  // A rename onto the same name leaves it where it was.
  if (fromDirectory != toDirectory || from != to) note(fromDirectory, from, false);
  note(toDirectory, to, true, type);
  return {};
}

FileError DirectoryNames::unlink(const std::string& hostDirectory, std::string_view name) {
  Directory* open = nullptr;
  if (FileError error = directory(hostDirectory, open)) return error;
  if (FileError error = open->unlink(name)) return error;
  note(hostDirectory, name, false);
  return {};
}

}  // namespace kalder
