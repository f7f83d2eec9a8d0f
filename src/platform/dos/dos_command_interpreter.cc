#include "platform/dos/dos_command_interpreter.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dir_command.h"
#include "platform/dos/dos_text.h"
#include "platform/host/file_system.h"

namespace kalder {

namespace {

constexpr std::string_view kBadCommand = "Bad command or file name";
constexpr std::string_view kDuplicateName = "Duplicate file name or file not found";
constexpr std::string_view kAccessDenied = "Access denied";
constexpr std::string_view kOntoItself = "File cannot be copied onto itself";
constexpr std::string_view kInvalidDirectory = "Invalid directory";
constexpr std::string_view kDiskFull = "Insufficient disk space";
constexpr std::string_view kOneCopied = "        1 file(s) copied";
constexpr std::string_view kNoneCopied = "        0 file(s) copied";

// The words of a command line: runs of blanks separate them, as in DOS; there is no quoting.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Command words are case-insensitive, as in DOS: "dir", "DIR" and "Dir" are the same. upper is
// in capitals, so a case-blind comparison is the same as one of word in capitals.
bool isWord(std::string_view word, std::string_view upper) {
  return equalIgnoringCase(word, upper);
}

// A name without a directory or drive in it, as the new name of "rename" must be.
bool isBareName(std::string_view name) {
  return name.find_first_of("\\/:") == std::string_view::npos;
}

// A failure for want of room: a full disk, a used-up quota, or a file larger than allowed.
bool isLackOfRoom(const FileError& error) {
  return error.kind() == ErrorKind::NoRoom || error.kind() == ErrorKind::TooLarge;
}

// ---- rename, copy, del ----

// if exist A rename A B. "exist" holds for a regular file only; any entry named B in A's
// directory, in any case, blocks the rename, also one that another process makes after the look:
// the rename never replaces a name. Both names are found as DOS finds them, among the directory's
// entries, which tell their types.
CommandResult renameFile(DosPaths& paths, Console& console, std::string_view from,
                         std::string_view to) {
  using Is = CommandResult::Is;
  DosPaths::Resolved hostFrom = paths.resolve(from, DosPaths::Look::Type);
  if (!paths.isRegularFile(hostFrom)) return {Is::NotRun};
  DosPaths::Resolved hostTo =
      paths.resolve(std::string(splitLast(from).directory).append(to), DosPaths::Look::Type);
  if (hostTo.exists()) {
    console.writeLine(kDuplicateName);
    return {Is::NameTaken};
  }
  if (FileError error = paths.names().rename(hostFrom.directory, hostFrom.name, hostTo.directory,
                                             hostTo.name, Replace::Never)) {
    const bool taken = error.kind() == ErrorKind::Exists;
    console.writeLine(taken ? kDuplicateName : kAccessDenied);
    return {taken ? Is::NameTaken : Is::Failed};
  }
  return {Is::Done};
}

// A hidden file in the target directory that the copy is written to, removed again unless it was
// renamed into place. Its name follows from the target's, so a copy left behind by a run that was
// killed is removed by the next copy of the same file. Whatever stands under the name is removed
// first (unlink never follows a link), and the file is then made new, never opened through a
// link: a link planted under the name cannot redirect the copy.
class TemporaryFile {
 public:
  TemporaryFile(DirectoryNames& names, const std::string& hostDirectory,
                const std::string& targetName)
      : names_(names), directory_(hostDirectory), name_("." + targetName + ".copy") {
    names_.unlink(directory_, name_);  // a failure shows in the creation
    error_ = names_.open(directory_, name_, FileAccess::CreateNew, file_);
  }
  ~TemporaryFile() {
    if (file_) file_->close();
    if (!kept_ && !error_) names_.unlink(directory_, name_);
  }

  File& file() { return *file_; }
  FileError close() {
    FileError error = file_->close();
    file_.reset();
    return error;
  }
  const std::string& name() const { return name_; }
  // The failed creation, if it failed.
  const FileError& error() const { return error_; }
  void keep() { kept_ = true; }

 private:
  DirectoryNames& names_;
  std::string directory_;
  std::string name_;
  std::unique_ptr<File> file_;
  FileError error_;
  bool kept_ = false;
};

// Writes a copy of the source next to the target, with the source's modification time as DOS
// keeps it, makes it durable, then renames it over the target, so the target directory never
// holds a partial copy, and makes the rename durable. A target that was not there when it was
// looked up is not replaced either: a file another process puts under its name meanwhile stays,
// and the rename fails (Exists). The failing step's error; a temporary file that cannot be made
// is refused access, whatever the system said.
FileError copyInto(DirectoryNames& names, const DosPaths::Resolved& source,
                   const FileInfo& sourceInfo, const DosPaths::Resolved& target) {
  const std::string& hostDirectory = target.directory;
  const std::string& targetName = target.name;
  std::unique_ptr<File> in;
  if (FileError error = names.open(source.directory, source.name, FileAccess::Read, in))
    return error;
  TemporaryFile temporary(names, hostDirectory, targetName);
  if (temporary.error()) return FileError::of(ErrorKind::AccessDenied);
  File& out = temporary.file();
  if (FileError error = copyAll(*in, out)) return error;
  out.setModified(sourceInfo.modified);  // a copy with the wrong date is still a copy
  if (FileError error = out.sync()) return error;
  if (FileError error = temporary.close()) return error;
  const Replace replace = target.found ? Replace::Allowed : Replace::Never;
  if (FileError error =
          names.rename(hostDirectory, temporary.name(), hostDirectory, targetName, replace))
    return error;
  temporary.keep();
  // The copy is in place; a directory that fails to sync cannot take it back.
  Directory* open = nullptr;
  if (!names.directory(hostDirectory, open)) open->sync();
  return {};
}

// Whether a copy's destination is written as D\NAME: a directory part ending in a separator,
// then a name.
bool namesFileInDirectory(std::string_view destination) {
  const DosPathParts parts = splitLast(destination);
  return !parts.directory.empty() && isSeparator(parts.directory.back()) && !parts.name.empty();
}

// Where a copy goes: the file it makes or replaces, or the message that refuses it. "copy A D",
// D an existing directory, copies into D under the name of A as the command writes it, or the
// spelling of a file of that name already in D; "copy A D\NAME", D an existing directory, under
// NAME in the same way. A copy onto the source itself is refused.
std::string_view copyTarget(DosPaths& paths, std::string_view source,
                            const DosPaths::Resolved& resolvedSource, const FileInfo& sourceInfo,
                            std::string_view destination, DosPaths::Resolved& target) {
  if (destination.empty()) return kOntoItself;
  DosPaths::Resolved resolved = paths.resolve(destination);
  auto info = paths.followedStat(resolved);
  if (info && info->isDirectory()) {
    FileInfo sourceDirectory;
    if (!paths.names().stat(resolvedSource.directory, ".", Follow::Links, sourceDirectory) &&
        info->sameFileAs(sourceDirectory))
      return kOntoItself;
    target = paths.resolve(inDirectory(destination, splitLast(source).name));
    return {};
  }
  FileInfo directoryInfo;
  if (!namesFileInDirectory(destination) ||
      paths.names().stat(resolved.directory, ".", Follow::Links, directoryInfo) ||
      !directoryInfo.isDirectory())
    return kInvalidDirectory;
  if (info && info->sameFileAs(sourceInfo)) return kOntoItself;
  target = std::move(resolved);
  return {};
}

// copy A D or copy A D\NAME (see copyTarget).
bool copyFile(DosPaths& paths, Console& console, std::string_view source,
              std::string_view destination) {
  DosPaths::Resolved resolvedSource = paths.resolve(source);
  auto sourceInfo = paths.followedStat(resolvedSource);
  if (!sourceInfo || !sourceInfo->isRegular()) {
    console.writeLine("File not found - " + std::string(source));
    return false;
  }
  DosPaths::Resolved target;
  std::string_view refusal =
      copyTarget(paths, source, resolvedSource, *sourceInfo, destination, target);
  if (!refusal.empty()) {
    console.writeLine(refusal);
    return false;
  }
  FileError error = copyInto(paths.names(), resolvedSource, *sourceInfo, target);
  if (error) {
    console.writeLine(isLackOfRoom(error) ? kDiskFull : kAccessDenied);
    return false;
  }
  return true;
}

// del F, for a regular file; anything else is not a file DOS could delete.
bool deleteFile(DosPaths& paths, Console& console, std::string_view file) {
  DosPaths::Resolved hostPath = paths.resolve(file, DosPaths::Look::Type);
  if (!paths.isRegularFile(hostPath)) {
    console.writeLine(kFileNotFoundText);
    return false;
  }
  if (paths.names().unlink(hostPath.directory, hostPath.name)) {
    console.writeLine(kAccessDenied);
    return false;
  }
  return true;
}

}  // namespace

DosCommandInterpreter::DosCommandInterpreter(DosPaths& paths, Console& console)
    : paths_(paths), console_(console), dir_(paths, console) {}

CommandResult DosCommandInterpreter::run(std::string_view commandLine) {
  const std::vector<std::string_view> words = splitWords(commandLine);
  const size_t count = words.size();
  const bool redirected = count >= 2 && words[count - 2] == ">";
  if (count == 4 && redirected && isWord(words[0], "DIR"))
    return CommandResult::done(dir_.list(words[1], words[3]));
  // Another command comes between: the next listing examines every entry afresh.
  paths_.names().forgetListedStats();
  if (redirected) {
    // DOS opens the redirection before it finds out that the command is unknown.
    if (!createRedirection(paths_, words[count - 1])) {
      console_.writeLine(kFileCreationErrorText);
      return {};
    }
  } else if (count == 6 && isWord(words[0], "IF") && isWord(words[1], "EXIST") &&
             isWord(words[3], "RENAME") && words[2] == words[4] && isBareName(words[5])) {
    return renameFile(paths_, console_, words[2], words[5]);
  } else if ((count == 2 || count == 3) && isWord(words[0], "COPY")) {
    bool copied = copyFile(paths_, console_, words[1], count == 3 ? words[2] : std::string_view());
    console_.writeLine(copied ? kOneCopied : kNoneCopied);
    return CommandResult::done(copied);
  } else if (count == 2 && isWord(words[0], "DEL")) {
    return CommandResult::done(deleteFile(paths_, console_, words[1]));
  }
  console_.writeLine(kBadCommand);
  return {};
}

DirectoryLock DosCommandInterpreter::lockDirectory(std::string_view dosDirectory, LockMode mode,
                                                   std::unique_ptr<HeldLock>& held) {
  held.reset();
  // The directory's own path: the "." behind it is looked up in no directory.
  const DosPaths::Resolved resolved = paths_.resolve(inDirectory(dosDirectory, "."));
  Directory* directory = nullptr;
  if (resolved.hostPath.empty() || paths_.names().directory(resolved.hostPath, directory))
    return DirectoryLock::None;
  FileError error = directory->lockDirectory(DirectoryRole::Output, mode, held);
  if (error.kind() == ErrorKind::WouldBlock) return DirectoryLock::Busy;
  if (error) return DirectoryLock::None;
  paths_.names().forgetNames(resolved.hostPath);
  return DirectoryLock::Held;
}

}  // namespace kalder
