#include "platform/dos/dos_text_files.h"

#include <new>
#include <string>
#include <utility>

#include "platform/dos/line_reader.h"
#include "platform/run_error.h"

namespace kalder {

namespace {

// Runs f, turning a failed allocation into run-time error 7 (out of memory).
template <typename F>
auto withMemoryError(const std::string& path, F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw RunError(dos_error::kOutOfMemory, path, FileError::of(ErrorKind::OutOfMemory));
  }
}

// A closed file, or reading a file opened for writing and the other way round, is "bad file name
// or file number" (52).
[[noreturn]] void throwBadFileNumber(const std::string& path) {
  throw RunError(dos_error::kBadFileNumber, path);
}

}  // namespace

// What every open text file shares: the file, its identity in the set of open files, and the
// close that leaves that set.
class DosTextFiles::OpenFile : public TextFile {
 public:
  OpenFile(DosTextFiles& owner, std::unique_ptr<File> file, FileId id, std::string path)
      : owner_(owner), file_(std::move(file)), id_(id), path_(std::move(path)) {}

  void close() override {
    FileError error = release();
    if (error) throw RunError(error, path_);
  }

 protected:
  // Closes the file and leaves the owner's set; the failed close, if it failed.
  virtual FileError release() {
    if (!file_) return {};
    owner_.open_.erase(id_);
    FileError error = file_->close();
    file_.reset();
    return error;
  }

  DosTextFiles& owner_;
  std::unique_ptr<File> file_;
  FileId id_;
  std::string path_;
};

// A file opened for input, read ahead in blocks.
class DosTextFiles::InputFile final : public OpenFile {
 public:
  InputFile(DosTextFiles& owner, std::unique_ptr<File> file, FileId id, std::string path)
      : OpenFile(owner, std::move(file), id, path), lines_(*file_, path) {
    if (owner_.spareBlock_) lines_.giveBlock(std::move(owner_.spareBlock_));
  }
  ~InputFile() override { release(); }

  std::string readLine() override {
    if (!file_) throwBadFileNumber(path_);
    return withMemoryError(path_, [&] { return lines_.readLine(); });
  }
  void readLineInto(std::string& line) override {
    if (!file_) throwBadFileNumber(path_);
    withMemoryError(path_, [&] { lines_.readLine(line); });
  }
  bool atEnd() override {
    if (!file_) throwBadFileNumber(path_);
    return withMemoryError(path_, [&] { return lines_.atEnd(); });
  }
  void writeLine(std::string_view) override { throwBadFileNumber(path_); }

 private:
  FileError release() override {
    if (file_ && !owner_.spareBlock_) owner_.spareBlock_ = lines_.takeBlock();
    return OpenFile::release();
  }

  LineReader lines_;
};

// A file opened for output or appending. Every line reaches the system at once, but in
// OutputInBlocks files, which keep up to kOutputBlockSize bytes.
class DosTextFiles::OutputFile final : public OpenFile {
 public:
  OutputFile(DosTextFiles& owner, std::unique_ptr<File> file, FileId id, std::string path,
             bool inBlocks)
      : OpenFile(owner, std::move(file), id, std::move(path)), inBlocks_(inBlocks) {}
  ~OutputFile() override { release(); }

  std::string readLine() override { throwBadFileNumber(path_); }
  bool atEnd() override { throwBadFileNumber(path_); }

  void writeLine(std::string_view text) override {
    if (!file_) throwBadFileNumber(path_);
    if (inBlocks_) {
      // A line that would overfill the block sends the block first; one larger than a block
      // goes on its own.
      if (!pending_.empty() && pending_.size() + text.size() + 2 > kOutputBlockSize) {
        if (FileError error = writePending()) throw RunError(error, path_);
      }
      withMemoryError(path_, [&] {
        if (pending_.capacity() < kOutputBlockSize) pending_.reserve(kOutputBlockSize);
        pending_.append(text);
        pending_ += "\r\n";
      });
      if (pending_.size() >= kOutputBlockSize) {
        if (FileError error = writePending()) throw RunError(error, path_);
      }
      return;
    }
    // One buffer for every line, so that writing a line allocates nothing once it has grown.
    withMemoryError(path_, [&] {
      pending_.assign(text);
      pending_ += "\r\n";
    });
    if (FileError error = writePending()) throw RunError(error, path_);
  }

 private:
  // Hands the kept lines to the system; they are gone afterwards, written or not.
  FileError writePending() {
    FileError error = writeAll(*file_, pending_);
    pending_.clear();
    return error;
  }

  // Writes what is kept, then closes: the failed write, else the failed close.
  FileError release() override {
    if (!file_) return {};
    FileError error = pending_.empty() ? FileError() : writePending();
    std::string().swap(pending_);
    FileError closeError = OpenFile::release();
    return error ? error : closeError;
  }

  bool inBlocks_;
  std::string pending_;  // output not yet handed to the system
};

DosTextFiles::DosTextFiles(DosPaths& paths) : paths_(paths) {}

DosTextFiles::~DosTextFiles() = default;

// The DOS error number of a failed open. A missing name is "file not found" (53) only when the
// directory it should be in is there; otherwise the path is what is missing (76).
int DosTextFiles::openErrorNumber(const FileError& error, const DosPaths::Resolved& path,
                                  OpenMode mode) {
  if (error.kind() != ErrorKind::NotFound) return errorNumberFor(error);
  Directory* directory = nullptr;
  return mode == OpenMode::Input && !paths_.names().directory(path.directory, directory)
             ? dos_error::kFileNotFound
             : dos_error::kPathNotFound;
}

std::unique_ptr<File> DosTextFiles::openHostFile(std::string_view dosPath, OpenMode mode,
                                                 std::string& hostPath,
                                                 std::optional<FileInfo>& listed) {
  DirectoryNames& names = paths_.names();
  std::unique_ptr<File> file;
  const DosPaths::Resolved written = paths_.asWritten(dosPath);
  if (written.hostPath.empty() || namesNothing(written.hostPath))
    throw RunError(dos_error::kBadFileName, std::string(dosPath));
  // A file to read that exists as written is opened without a lookup: that is the file the
  // lookup would find, an exact match coming first.
  hostPath = written.hostPath;
  if (mode == OpenMode::Input &&
      !names.open(written.directory, written.name, FileAccess::Read, file, &listed))
    return file;
  const DosPaths::Resolved path = paths_.resolve(dosPath);
  hostPath = path.hostPath;
  FileAccess access = mode == OpenMode::Input    ? FileAccess::Read
                      : mode == OpenMode::Append ? FileAccess::Append
                                                 : FileAccess::CreateNew;
  if (access == FileAccess::CreateNew && path.found) {
    // The file is made new, so that no link planted under the name is written through. A file
    // this run has open is refused first, as DOS refuses to open a file twice.
    if (path.found->isRegular() && open_.count(path.found->id) != 0)
      throw RunError(dos_error::kFileAlreadyOpen, hostPath);
    if (FileError error = names.unlink(path.directory, path.name)) throw RunError(error, hostPath);
  }
  if (FileError error = names.open(path.directory, path.name, access, file))
    throw RunError(openErrorNumber(error, path, mode), hostPath, error);
  return file;
}

std::unique_ptr<TextFile> DosTextFiles::open(std::string_view dosPath, OpenMode mode) {
  return withMemoryError(std::string(dosPath), [&]() -> std::unique_ptr<TextFile> {
    std::string hostPath;
    std::optional<FileInfo> listed;
    std::unique_ptr<File> file = openHostFile(dosPath, mode, hostPath, listed);
    FileInfo info;
    if (listed) {
      info = *listed;
    } else if (FileError error = file->identity(info)) {
      throw RunError(error, hostPath);
    }
    const FileId id = info.id;
    if (open_.count(id) != 0) throw RunError(dos_error::kFileAlreadyOpen, hostPath);
    // The file moves into its text file only once that is allocated, so a failed allocation
    // still closes it.
    std::unique_ptr<TextFile> text;
    if (mode == OpenMode::Input) {
      text = std::make_unique<InputFile>(*this, std::move(file), id, hostPath);
    } else {
      text = std::make_unique<OutputFile>(*this, std::move(file), id, hostPath,
                                          mode == OpenMode::OutputInBlocks);
    }
    open_.insert(id);
    return text;
  });
}

bool DosTextFiles::isRegularFile(std::string_view dosPath) {
  try {
    return paths_.isRegularFile(paths_.resolve(dosPath, DosPaths::Look::Type));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::optional<uint64_t> DosTextFiles::regularFileSize(std::string_view dosPath) {
  try {
    const auto info = paths_.followedStat(paths_.resolve(dosPath));
    if (!info || !info->isRegular()) return std::nullopt;
    return info->size;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kalder
