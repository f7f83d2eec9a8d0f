#include "platform/host/shadow_file_system.h"

#include <algorithm>
#include <functional>
#include <set>

#include "platform/host/forwarding_file_system.h"
#include "platform/host/host_clock.h"

namespace kalder {

namespace {

FileError notFound() { return FileError::of(ErrorKind::NotFound); }
FileError badHandle() { return FileError::of(ErrorKind::BadHandle); }

// No call can make an entry of the empty name or of one holding a byte 0.
bool namesNoEntry(std::string_view name) { return name.empty() || namesNothing(name); }

// name with a to z taken as A to Z.
std::string upperCaseAtoZ(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Whether a and b are one name when a to z are taken as A to Z.
bool sameInAnyCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return upper(x) == upper(y); });
}

// The path without separators at its end, as the changes name the directory.
std::string withoutTrailingSeparators(std::string path) {
  while (!path.empty() && hostName(path).empty() && hostParent(path) != path)
    path = hostParent(path);
  return path;
}

// A file of the host by the directory it was opened in and its name there.
struct HostPlace {
  std::shared_ptr<Directory> directory;
  std::string name;
};

// A host file opened to read. The calls that would change it on the disk do not reach the host:
// its time cannot be set (BadHandle, as for a file not open for the call), and sync() does
// nothing.
class HostReadFile final : public ForwardingFile {
 public:
  using ForwardingFile::ForwardingFile;

  FileError write(const char*, size_t, size_t& written) override {
    written = 0;
    return badHandle();
  }
  FileError sync() override {
    FileInfo info;
    return target().info(info);  // BadHandle once closed
  }
  FileError setModified(const FileTime&) override { return badHandle(); }
};

}  // namespace

// A file's bytes in memory. A copy of a host file reads the host's bytes only when it must: until
// then its first backingSize bytes are the host file's and `bytes` holds what was appended.
struct ShadowFileSystem::MemoryFile {
  std::string bytes;
  std::optional<HostPlace> backing;
  uint64_t backingSize = 0;
  FileInfo info;

  uint64_t size() const { return (backing ? backingSize : 0) + bytes.size(); }
  void touch() { info.modified = currentTime(); }
  FileInfo currentInfo() const {
    FileInfo current = info;
    current.size = size();
    return current;
  }
  FileError readIn();
};

FileError ShadowFileSystem::MemoryFile::readIn() {
  if (!backing) return {};
  std::unique_ptr<File> in;
  if (FileError error = backing->directory->open(backing->name, FileAccess::Read, in)) return error;
  std::string prefix;
  std::vector<char> block(64 * 1024);
  while (prefix.size() < backingSize) {
    const size_t wanted = std::min<uint64_t>(block.size(), backingSize - prefix.size());
    size_t got = 0;
    if (FileError error = in->read(block.data(), wanted, got)) return error;
    if (got == 0) break;
    prefix.append(block.data(), got);
  }
  bytes.insert(0, prefix);
  backing.reset();
  return {};
}

// One opening of a memory file: Read reads from the start, Append writes at the end, CreateNew
// writes at its position.
class ShadowFileSystem::MemoryHandle final : public File {
 public:
  MemoryHandle(std::shared_ptr<MemoryFile> file, FileAccess access)
      : file_(std::move(file)), access_(access) {}

  FileError read(char* buffer, size_t size, size_t& got) override;
  FileError write(const char* data, size_t size, size_t& written) override;
  FileError sync() override { return file_ ? FileError() : badHandle(); }
  FileError setModified(const FileTime& modified) override {
    if (!file_) return badHandle();
    file_->info.modified = modified;
    return {};
  }
  FileError info(FileInfo& info) override {
    if (!file_) return badHandle();
    info = file_->currentInfo();
    return {};
  }
  FileError identity(FileInfo& info) override { return this->info(info); }
  FileError close() override {
    file_.reset();
    return {};
  }
  bool isTerminal() override { return false; }

 private:
  std::shared_ptr<MemoryFile> file_;  // empty once closed
  FileAccess access_;
  uint64_t offset_ = 0;
};

FileError ShadowFileSystem::MemoryHandle::read(char* buffer, size_t size, size_t& got) {
  got = 0;
  if (!file_ || access_ != FileAccess::Read) return badHandle();
  if (FileError error = file_->readIn()) return error;
  if (offset_ >= file_->bytes.size()) return {};
  got = std::min<uint64_t>(size, file_->bytes.size() - offset_);
  std::copy_n(file_->bytes.data() + offset_, got, buffer);
  offset_ += got;
  return {};
}

FileError ShadowFileSystem::MemoryHandle::write(const char* data, size_t size, size_t& written) {
  written = 0;
  if (!file_ || access_ == FileAccess::Read) return badHandle();
  MemoryFile& file = *file_;
  if (access_ == FileAccess::Append) offset_ = file.size();
  if (offset_ < file.size()) {
    // Another opening appended since this one last wrote: this one writes over those bytes.
    if (FileError error = file.readIn()) return error;
    file.bytes.replace(offset_, size, data, size);
  } else {
    file.bytes.append(data, size);
  }
  offset_ += size;
  file.touch();
  written = size;
  return {};
}

// What a name of a directory holds now that the run has changed it: a memory file the run
// created, a host file moved there, or nothing.
struct ShadowFileSystem::Node {
  std::shared_ptr<MemoryFile> memory;
  std::optional<HostPlace> host;
  bool gone() const { return memory == nullptr && !host; }
};

// The host's names of a directory, read once for the run: the dry run changes nothing on the
// disk, so every later question is answered from this reading and the run's changes.
struct HostListing {
  FileError error;  // the reading failed: nothing else is kept
  std::vector<std::string> names;
  std::vector<std::optional<FileType>> types;         // as the reading told them
  std::map<std::string, size_t, std::less<>> places;  // each name's place in names
  // The names in upper case (a to z), made at the first question for a name the reading lacks.
  std::optional<std::set<std::string, std::less<>>> upper;

  std::optional<FileType> typeOf(std::string_view name) const {
    auto at = places.find(name);
    return at == places.end() ? std::nullopt : types[at->second];
  }
  std::set<std::string, std::less<>> held;
  // The names of each host file, by its identity, in the order of the reading; made when a name
  // the host finds in another spelling is first asked about.
  std::optional<std::map<FileId, std::vector<size_t>>> byIdentity;
};

struct ShadowFileSystem::Overlay {
  std::string hostPath;  // of the first opening, for the changes' paths
  std::map<std::string, Node, std::less<>> nodes;
  std::set<std::string, std::less<>> locked;  // the names this file system holds a lock on
  std::optional<HostListing> listing;
  std::optional<FileError> mayChange;  // whether the user may change names there, once asked
  // What the host said of a name it was asked for, by Follow::NoLinks and Follow::Links: the dry
  // run reads the disk as it is once, and answers every later question from that.
  struct Look {
    FileError error;
    FileInfo info;
  };
  std::map<std::string, Look, std::less<>> hostLooks[2];
};

// A lock held in memory, let go with the object.
class ShadowFileSystem::ShadowLock final : public HeldLock {
 public:
  ShadowLock(Overlay& overlay, std::string name) : overlay_(overlay), name_(std::move(name)) {
    overlay_.locked.insert(name_);
  }
  ~ShadowLock() override { overlay_.locked.erase(name_); }

 private:
  Overlay& overlay_;
  std::string name_;
};

// A host directory seen through its overlay. Names the run has not changed go to the host.
class ShadowFileSystem::ShadowDirectory final : public Directory {
 public:
  ShadowDirectory(ShadowFileSystem& fs, std::unique_ptr<Directory> host, Overlay& overlay)
      : fs_(fs), host_(std::move(host)), overlay_(overlay) {}

  FileError list(std::vector<std::string>& names,
                 std::vector<std::optional<FileType>>& types) override;
  FileError stat(std::string_view name, Follow follow, FileInfo& info) override;
  FileError open(std::string_view name, FileAccess access, std::unique_ptr<File>& file) override;
  FileError openDirectory(std::string_view name, std::unique_ptr<Directory>& directory) override;
  FileError rename(std::string_view name, Directory& to, std::string_view toName,
                   Replace replace) override;
  FileError unlink(std::string_view name) override;
  FileError sync() override { return {}; }
  FileError freeSpace(uint64_t& bytes) override { return host_->freeSpace(bytes); }
  FileError mayChange() override { return host_->mayChange(); }
  FileError mayWrite(std::string_view name) override;
  FileError lock(std::string_view name, LockMode mode, std::unique_ptr<HeldLock>& held) override;
  FileError lockDirectory(DirectoryRole role, LockMode mode,
                          std::unique_ptr<HeldLock>& held) override;
  DirectoryHandle handle() override { return {&fs_, this}; }

  // The memory file name leads to, or nothing when it leads to none.
  std::shared_ptr<MemoryFile> memoryFileAt(std::string_view name);

 private:
  // What name leads to: the name the overlay keeps it under and its node there, nothing when
  // the run has not changed it.
  struct Entry {
    std::string key;
    const Node* node = nullptr;
  };
  // A host that finds a name in any case (vfat, a Samba share) finds name as an entry it lists
  // under another spelling: that entry is what name leads to, and where the run has renamed or
  // removed it, name leads to nothing and a new file under name keeps that spelling. `changing`
  // is for the calls that record a change; the others only ask the host when the run has changed
  // a name here, as an unchanged entry reads the same under either spelling.
  Entry entryOf(std::string_view name, bool changing) const;
  const Node* nodeAt(std::string_view name) const;
  // The other spelling the host lists the entry under that name leads to on the host, when it
  // does not list name itself; without `changing`, only a spelling the run has changed counts.
  std::optional<std::string> hostSpelling(std::string_view name, bool changing) const;
  // The host file that serves name: the node's when the run moved one there, else name here.
  HostPlace hostPlace(std::string_view name, const Node* node) const;
  std::string pathOf(std::string_view name) const { return hostChild(overlay_.hostPath, name); }
  FileError openToRead(std::string_view name, std::unique_ptr<File>& file);
  FileError openToAppend(std::string_view name, std::unique_ptr<File>& file);
  FileError createNew(std::string_view name, std::unique_ptr<File>& file);
  // The memory file an Append on name writes: the run's own, a new one, or a copy of the host's.
  FileError memoryToAppend(std::string_view name, std::shared_ptr<MemoryFile>& memory);
  // A new empty memory file under name, when the host directory lets the run create one.
  FileError createMemoryFile(std::string_view name, std::shared_ptr<MemoryFile>& memory);
  // What the host's lock file under name would let a run do now.
  FileError probe(std::string_view name);
  // The host's names here, read at the first question.
  HostListing& hostListing() const;
  // Whether the user may change names in the host directory, asked once.
  FileError hostMayChange() const;
  // What the host directory says of name, asked once for each way of looking (a failure other
  // than NotFound is asked again).
  FileError hostStat(std::string_view name, Follow follow, FileInfo& info) const;

  ShadowFileSystem& fs_;
  std::shared_ptr<Directory> host_;
  Overlay& overlay_;
};

const ShadowFileSystem::Node* ShadowFileSystem::ShadowDirectory::nodeAt(
    std::string_view name) const {
  auto found = overlay_.nodes.find(name);
  return found == overlay_.nodes.end() ? nullptr : &found->second;
}

HostListing& ShadowFileSystem::ShadowDirectory::hostListing() const {
  if (!overlay_.listing) {
    HostListing& listing = overlay_.listing.emplace();
    listing.error = host_->list(listing.names, listing.types);
    if (listing.types.size() != listing.names.size())
      listing.types.assign(listing.names.size(), std::nullopt);
    if (listing.error) {
      listing.names.clear();
      listing.types.clear();
    }
    listing.held.insert(listing.names.begin(), listing.names.end());
    for (size_t i = 0; i < listing.names.size(); ++i) listing.places.emplace(listing.names[i], i);
  }
  return *overlay_.listing;
}

FileError ShadowFileSystem::ShadowDirectory::hostStat(std::string_view name, Follow follow,
                                                      FileInfo& info) const {
  auto& looks = overlay_.hostLooks[follow == Follow::Links ? 1 : 0];
  if (auto seen = looks.find(name); seen != looks.end()) {
    info = seen->second.info;
    return seen->second.error;
  }
  // What the name itself is answers a look through it, where it is no link; and a look through
  // a name the host's reading told is no link answers a look at the name itself.
  if (follow == Follow::Links) {
    auto& own = overlay_.hostLooks[0];
    if (auto seen = own.find(name); seen != own.end() && !seen->second.info.isLink()) {
      info = seen->second.info;
      return seen->second.error;
    }
  } else if (const std::optional<FileType> type =
                 overlay_.listing ? overlay_.listing->typeOf(name) : std::nullopt;
             type == FileType::Regular || type == FileType::Directory) {
    auto& through = overlay_.hostLooks[1];
    if (auto seen = through.find(name);
        seen != through.end() && !seen->second.error && seen->second.info.type == *type) {
      info = seen->second.info;
      return {};
    }
  }
  // A name the host's reading lacks in every case is not there: a host that finds names in any
  // case finds them among the names it lists. Only a short alias of a long name (with a "~", as
  // vfat and Samba make them) can be found without being listed.
  if (overlay_.listing && !overlay_.listing->error && name.find('~') == std::string_view::npos &&
      overlay_.listing->places.find(name) == overlay_.listing->places.end()) {
    HostListing& listing = *overlay_.listing;
    if (!listing.upper) {
      listing.upper.emplace();
      for (const std::string& each : listing.names) listing.upper->insert(upperCaseAtoZ(each));
    }
    if (listing.upper->count(upperCaseAtoZ(name)) == 0) {
      const FileError missing = notFound();
      looks.emplace(name, Overlay::Look{missing, FileInfo{}});
      return missing;
    }
  }
  const FileError error = host_->stat(name, follow, info);
  if (!error || error.kind() == ErrorKind::NotFound)
    looks.emplace(name, Overlay::Look{error, info});
  return error;
}

FileError ShadowFileSystem::ShadowDirectory::hostMayChange() const {
  if (!overlay_.mayChange) overlay_.mayChange = host_->mayChange();
  return *overlay_.mayChange;
}

std::optional<std::string> ShadowFileSystem::ShadowDirectory::hostSpelling(std::string_view name,
                                                                           bool changing) const {
  if (name == "." || name == ".." || (!changing && overlay_.nodes.empty())) return std::nullopt;
  HostListing& listing = hostListing();
  if (listing.error || listing.held.count(name) != 0) return std::nullopt;
  FileInfo asked;
  if (hostStat(name, Follow::NoLinks, asked)) return std::nullopt;
  if (!listing.byIdentity) {
    auto& byIdentity = listing.byIdentity.emplace();
    for (size_t i = 0; i < listing.names.size(); ++i) {
      FileInfo info;
      if (!hostStat(listing.names[i], Follow::NoLinks, info)) byIdentity[info.id].push_back(i);
    }
  }
  const auto same = listing.byIdentity->find(asked.id);
  if (same == listing.byIdentity->end()) return std::nullopt;
  // The names that are name in another case come first: the entry is most likely among them.
  const std::string* other = nullptr;
  for (size_t i : same->second) {
    const std::string& each = listing.names[i];
    if (!changing && nodeAt(each) == nullptr) continue;
    if (sameInAnyCase(each, name)) return each;
    if (other == nullptr) other = &each;
  }
  if (other == nullptr) return std::nullopt;
  return *other;
}

ShadowFileSystem::ShadowDirectory::Entry ShadowFileSystem::ShadowDirectory::entryOf(
    std::string_view name, bool changing) const {
  static const Node kNothing;
  if (const Node* node = nodeAt(name)) return {std::string(name), node};
  std::optional<std::string> spelling =
      namesNoEntry(name) ? std::nullopt : hostSpelling(name, changing);
  if (!spelling) return {std::string(name), nullptr};
  const Node* node = nodeAt(*spelling);
  if (node != nullptr && node->gone()) return {std::string(name), &kNothing};
  return {std::move(*spelling), node};
}

HostPlace ShadowFileSystem::ShadowDirectory::hostPlace(std::string_view name,
                                                       const Node* node) const {
  if (node != nullptr && node->host) return *node->host;
  return {host_, std::string(name)};
}

std::shared_ptr<ShadowFileSystem::MemoryFile> ShadowFileSystem::ShadowDirectory::memoryFileAt(
    std::string_view name) {
  const Entry entry = entryOf(name, false);
  const Node* node = entry.node;
  if (node != nullptr && node->memory) return node->memory;
  if ((node != nullptr && node->gone()) || fs_.copies_.empty()) return nullptr;
  const HostPlace place = hostPlace(entry.key, node);
  FileInfo info;
  if (place.directory->stat(place.name, Follow::Links, info)) return nullptr;
  return fs_.copyOf(info);
}

// A name the run has not changed has the type the host's reading told; the types of the others
// are left to a look, as the run's changes in memory may have put another entry under a name.
FileError ShadowFileSystem::ShadowDirectory::list(std::vector<std::string>& names,
                                                  std::vector<std::optional<FileType>>& types) {
  const HostListing& listing = hostListing();
  if (listing.error) return listing.error;
  names.clear();
  types.clear();
  for (size_t i = 0; i < listing.names.size(); ++i) {
    const std::string& name = listing.names[i];
    const Node* node = nodeAt(name);
    if (node != nullptr && node->gone()) continue;
    names.push_back(name);
    types.push_back(node == nullptr ? listing.types[i] : std::nullopt);
  }
  for (const auto& [name, node] : overlay_.nodes) {
    if (node.gone() || listing.held.count(name) != 0) continue;
    names.push_back(name);
    types.push_back(std::nullopt);
  }
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::stat(std::string_view name, Follow follow,
                                                  FileInfo& info) {
  const Entry entry = entryOf(name, false);
  const Node* node = entry.node;
  if (node != nullptr && node->memory) {
    info = node->memory->currentInfo();
    return {};
  }
  if (node != nullptr && node->gone()) return notFound();
  const HostPlace place = hostPlace(entry.key, node);
  // A name the run has not changed is the host's, as it was found once.
  if (FileError error = node == nullptr ? hostStat(place.name, follow, info)
                                        : place.directory->stat(place.name, follow, info))
    return error;
  if (std::shared_ptr<MemoryFile> copy = fs_.copyOf(info)) info = copy->currentInfo();
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::open(std::string_view name, FileAccess access,
                                                  std::unique_ptr<File>& file) {
  switch (access) {
    case FileAccess::Read:
    case FileAccess::ReadRegular:
      return openToRead(name, file);
    case FileAccess::Append:
      return openToAppend(name, file);
    case FileAccess::CreateNew:
      return createNew(name, file);
  }
  return FileError::of(ErrorKind::Unsupported);
}

FileError ShadowFileSystem::ShadowDirectory::openToRead(std::string_view name,
                                                        std::unique_ptr<File>& file) {
  if (std::shared_ptr<MemoryFile> memory = memoryFileAt(name)) {
    file = std::make_unique<MemoryHandle>(std::move(memory), FileAccess::Read);
    return {};
  }
  const Entry entry = entryOf(name, false);
  if (entry.node != nullptr && entry.node->gone()) return notFound();
  const HostPlace place = hostPlace(entry.key, entry.node);
  std::unique_ptr<File> opened;
  if (FileError error = place.directory->open(place.name, FileAccess::Read, opened)) return error;
  file = std::make_unique<HostReadFile>(std::move(opened));
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::openToAppend(std::string_view name,
                                                          std::unique_ptr<File>& file) {
  if (namesNoEntry(name)) return notFound();
  std::shared_ptr<MemoryFile> memory;
  if (FileError error = memoryToAppend(name, memory)) return error;
  file = std::make_unique<MemoryHandle>(std::move(memory), FileAccess::Append);
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::memoryToAppend(std::string_view name,
                                                            std::shared_ptr<MemoryFile>& memory) {
  const Entry entry = entryOf(name, true);
  const Node* node = entry.node;
  if (node != nullptr && node->memory) {
    memory = node->memory;
    return {};
  }
  if (node != nullptr && node->gone()) return createMemoryFile(entry.key, memory);
  HostPlace place = hostPlace(entry.key, node);
  FileInfo info;
  FileError error = place.directory->stat(place.name, Follow::Links, info);
  if (error.kind() == ErrorKind::NotFound) return createMemoryFile(entry.key, memory);
  if (error) return error;
  if (info.isDirectory()) return FileError::of(ErrorKind::IsDirectory);
  if (FileError refused = place.directory->mayWrite(place.name)) return refused;
  memory = fs_.copyOf(info);
  if (memory != nullptr) return {};

  // The copy stays the same file to the run: its id and time are the host file's.
  memory = std::make_shared<MemoryFile>();
  memory->info = info;
  if (info.isRegular()) {
    memory->backingSize = info.size;
    memory->backing = std::move(place);
  }
  fs_.copies_[info.id] = memory;
  fs_.changes_.push_back({Change::Kind::Write, pathOf(name), {}});
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::createNew(std::string_view name,
                                                       std::unique_ptr<File>& file) {
  if (namesNoEntry(name)) return notFound();
  FileInfo info;
  FileError error = stat(name, Follow::NoLinks, info);
  if (!error) return FileError::of(ErrorKind::Exists);
  if (error.kind() != ErrorKind::NotFound) return error;
  std::shared_ptr<MemoryFile> memory;
  if (FileError refused = createMemoryFile(name, memory)) return refused;
  file = std::make_unique<MemoryHandle>(std::move(memory), FileAccess::CreateNew);
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::createMemoryFile(std::string_view name,
                                                              std::shared_ptr<MemoryFile>& memory) {
  if (FileError refused = hostMayChange()) return refused;
  memory = std::make_shared<MemoryFile>();
  memory->info.type = FileType::Regular;
  memory->info.id = {kShadowDevice, fs_.nextInode_++};
  memory->touch();
  overlay_.nodes[std::string(name)] = Node{memory, std::nullopt};
  fs_.changes_.push_back({Change::Kind::Create, pathOf(name), {}});
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::openDirectory(std::string_view name,
                                                           std::unique_ptr<Directory>& directory) {
  const Entry entry = entryOf(name, false);
  const Node* node = entry.node;
  if (node != nullptr && node->memory) return FileError::of(ErrorKind::NotDirectory);
  if (node != nullptr && node->gone()) return notFound();
  const HostPlace place = hostPlace(entry.key, node);
  std::unique_ptr<Directory> child;
  if (FileError error = place.directory->openDirectory(place.name, child)) return error;
  std::string path;
  if (name == ".")
    path = overlay_.hostPath;
  else if (name == "..")
    path = hostParent(overlay_.hostPath);
  else
    path = pathOf(name);
  return fs_.wrap(std::move(child), path, directory);
}

FileError ShadowFileSystem::ShadowDirectory::rename(std::string_view name, Directory& to,
                                                    std::string_view toName, Replace replace) {
  const DirectoryHandle handle = to.handle();
  if (handle.maker != &fs_) return FileError::of(ErrorKind::Unsupported);
  auto* target = static_cast<ShadowDirectory*>(handle.object);
  if (namesNoEntry(name) || namesNoEntry(toName)) return notFound();
  FileInfo info;
  if (FileError error = stat(name, Follow::NoLinks, info)) return error;
  if (info.isDirectory()) return FileError::of(ErrorKind::AccessDenied);
  FileError missing = target->stat(toName, Follow::NoLinks, info);
  if (!missing) {
    if (replace == Replace::Never) return FileError::of(ErrorKind::Exists);
    if (info.isDirectory()) return FileError::of(ErrorKind::IsDirectory);
  } else if (missing.kind() != ErrorKind::NotFound) {
    return missing;
  }
  const Entry from = entryOf(name, true);
  const Entry onto = target->entryOf(toName, true);
  if (&target->overlay_ == &overlay_ && from.key == onto.key) return {};
  if (FileError refused = hostMayChange()) return refused;
  if (FileError refused = target->hostMayChange()) return refused;

  Node moved = from.node != nullptr ? *from.node : Node{nullptr, hostPlace(from.key, nullptr)};
  overlay_.nodes[from.key] = Node{};
  target->overlay_.nodes[onto.key] = std::move(moved);
  fs_.changes_.push_back({Change::Kind::Rename, pathOf(name), target->pathOf(toName)});
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::unlink(std::string_view name) {
  if (namesNoEntry(name)) return notFound();
  FileInfo info;
  if (FileError error = stat(name, Follow::NoLinks, info)) return error;
  if (info.isDirectory()) return FileError::of(ErrorKind::IsDirectory);
  if (FileError refused = hostMayChange()) return refused;
  overlay_.nodes[entryOf(name, true).key] = Node{};
  fs_.changes_.push_back({Change::Kind::Unlink, pathOf(name), {}});
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::mayWrite(std::string_view name) {
  const Entry entry = entryOf(name, false);
  const Node* node = entry.node;
  if (node != nullptr && node->memory) return {};
  if (node != nullptr && node->gone()) return notFound();
  const HostPlace place = hostPlace(entry.key, node);
  return place.directory->mayWrite(place.name);
}

FileError ShadowFileSystem::ShadowDirectory::probe(std::string_view name) {
  if (overlay_.locked.count(name) != 0) return FileError::of(ErrorKind::WouldBlock);
  const Entry entry = entryOf(name, false);
  const Node* node = entry.node;
  // A lock file only this run has made is one no other process can hold.
  if (node != nullptr && node->memory) return {};
  if (node != nullptr && node->gone()) return notFound();
  const HostPlace place = hostPlace(entry.key, node);
  std::unique_ptr<HeldLock> none;
  return place.directory->lock(place.name, LockMode::Probe, none);
}

FileError ShadowFileSystem::ShadowDirectory::lock(std::string_view name, LockMode mode,
                                                  std::unique_ptr<HeldLock>& held) {
  held.reset();
  if (namesNoEntry(name)) return notFound();
  FileError result = probe(name);
  if (mode == LockMode::Probe) return result;
  // Wait does not wait: another holder blocks the run at once (WouldBlock). A missing lock file
  // is created in memory, where the directory lets the run create one.
  if (result.kind() == ErrorKind::NotFound) {
    std::shared_ptr<MemoryFile> created;
    result = createMemoryFile(name, created);
  }
  if (result) return result;
  held = std::make_unique<ShadowLock>(overlay_, std::string(name));
  return {};
}

FileError ShadowFileSystem::ShadowDirectory::lockDirectory(DirectoryRole role, LockMode mode,
                                                           std::unique_ptr<HeldLock>& held) {
  held.reset();
  // Held in memory under a key no name can be: each role has its own.
  std::string key(1, '\0');
  key += role == DirectoryRole::Output ? 'O' : 'H';
  if (overlay_.locked.count(key) != 0) return FileError::of(ErrorKind::WouldBlock);
  std::unique_ptr<HeldLock> none;
  FileError result = host_->lockDirectory(role, LockMode::Probe, none);
  if (mode == LockMode::Probe || result) return result;
  held = std::make_unique<ShadowLock>(overlay_, std::move(key));
  return {};
}

ShadowFileSystem::ShadowFileSystem(FileSystem& host) : host_(host) {}

ShadowFileSystem::~ShadowFileSystem() = default;

std::shared_ptr<ShadowFileSystem::MemoryFile> ShadowFileSystem::copyOf(const FileInfo& info) const {
  if (copies_.empty() || info.isDirectory() || info.isLink()) return nullptr;
  auto found = copies_.find(info.id);
  return found == copies_.end() ? nullptr : found->second;
}

FileError ShadowFileSystem::wrap(std::unique_ptr<Directory> host, const std::string& hostPath,
                                 std::unique_ptr<Directory>& directory) {
  FileInfo info;
  if (FileError error = host->stat(".", Follow::Links, info)) return error;
  std::unique_ptr<Overlay>& overlay = overlays_[info.id];
  if (!overlay) {
    overlay = std::make_unique<Overlay>();
    overlay->hostPath = withoutTrailingSeparators(hostPath);
  }
  directory = std::make_unique<ShadowDirectory>(*this, std::move(host), *overlay);
  return {};
}

FileError ShadowFileSystem::openDirectory(const std::string& path,
                                          std::unique_ptr<Directory>& directory) {
  std::unique_ptr<Directory> host;
  if (FileError error = host_.openDirectory(path, host)) return error;
  return wrap(std::move(host), path, directory);
}

FileError ShadowFileSystem::currentDirectory(std::string& path) {
  return host_.currentDirectory(path);
}

FileError ShadowFileSystem::changeDirectory(const std::string& path) {
  return host_.changeDirectory(path);
}

std::unique_ptr<File> ShadowFileSystem::standardStream(StandardStream stream) {
  return host_.standardStream(stream);
}

std::optional<std::string> ShadowFileSystem::contents(const std::string& hostPath) {
  std::unique_ptr<Directory> directory;
  if (openDirectory(hostParent(hostPath), directory)) return std::nullopt;
  const std::string name = hostName(hostPath);
  std::shared_ptr<MemoryFile> memory = static_cast<ShadowDirectory&>(*directory).memoryFileAt(name);
  if (memory == nullptr || memory->readIn()) return std::nullopt;
  return memory->bytes;
}

}  // namespace kalder
