#include "run/failure_text.h"

#include <string_view>

#include "input/inbound_lister.h"
#include "output/entry_writer.h"
#include "platform/dos/dos_text.h"
#include "platform/host/file_system.h"
#include "platform/run_error.h"
#include "report/run_log.h"
#include "run/config_reader.h"

namespace kalder {

namespace {

// What happened to the subject, by the error number.
std::string whatHappened(int number) {
  switch (number) {
    case dos_error::kIllegalFunctionCall:
      return "cannot be used";
    case dos_error::kOutOfMemory:
      return "could not be handled: the memory ran out";
    case dos_error::kSubscriptOutOfRange:
      return "is beyond its table";
    case dos_error::kOutOfStringSpace:
      return "could not be handled: the memory for texts ran out";
    case dos_error::kDeviceFault:
      return "is on a device that failed";
    case dos_error::kBadFileNumber:
      return "is not open as it was used";
    case dos_error::kFileNotFound:
      return "was not found";
    case dos_error::kFileAlreadyOpen:
      return "is open already in this run";
    case dos_error::kDeviceIoError:
      return "could not be read or written";
    case dos_error::kDiskFull:
      return "could not be written: the disk is full";
    case dos_error::kInputPastEnd:
      return "ended before a line the run needs (it is empty, or too short)";
    case dos_error::kBadFileName:
      return "has a name no file can have (empty, too long, or with a byte no name may hold)";
    case dos_error::kTooManyFiles:
      return "could not be opened: too many files are open";
    case dos_error::kPermissionDenied:
      return "is held by another program";
    case dos_error::kPathFileAccessError:
      return "cannot be used: the access is refused";
    case dos_error::kPathNotFound:
      return "is in a directory that does not exist";
    default:
      return "failed with an unidentified DOS error";
  }
}

// The last component of a host or DOS path.
std::string_view lastName(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool isHostPath(const std::string& path) { return isAbsoluteHostPath(path); }

// The subject with the path as the settings write it and the host path in parentheses.
std::string named(const std::string& what, const std::string& dosPath, const std::string& path) {
  std::string text = what + " " + dosPath;
  if (isHostPath(path)) text += " (" + path + ")";
  return text;
}

std::string subjectOf(OpenPhase phase, const std::string& path, const RunSettings& settings) {
  if (phase == OpenPhase::AreaFile) {
    const std::string written = trimTrailingBlanks(settings.AreaFilePath);
    return named("the area file", written, path);
  }
  const std::string_view name = lastName(path);
  // A host path names a work file by its exact name: fms1.app in the output directory is no
  // .\FMS1.APP.
  auto names = [&](const char* work) {
    return isHostPath(path) ? name == lastName(work) : equalIgnoringCase(name, lastName(work));
  };
  if (phase == OpenPhase::SettingsFile || names(kSettingsPath))
    return named("the settings file", kSettingsPath, path);
  for (const char* work : {kTicListPath, kProgramListPath, kEntryFilePath})
    if (names(work)) return named("the work file", work, path);
  if (names(kLogPath)) return named("the log", kLogPath, path);
  if (path.empty()) return "a file of an empty path";
  if (!isHostPath(path) && path.find_first_of("\\/") == std::string::npos) return path;
  if (hasTicExtension(name)) return "the TIC file " + path;
  return "the file " + path;
}

}  // namespace

std::string failureText(int number, OpenPhase phase, const std::string& path,
                        const FileError& systemError, const RunSettings& settings) {
  if (phase == OpenPhase::AreaFile && trimTrailingBlanks(settings.AreaFilePath).empty())
    return "error " + std::to_string(number) + ": the area file's path is empty";
  std::string text = "error " + std::to_string(number) + ": " + subjectOf(phase, path, settings) +
                     " " + whatHappened(number);
  // "No such file or directory" and "Cannot allocate memory" would only say it again.
  // "not found" and "out of memory" say no more than the error's own text.
  if (systemError && systemError.kind() != ErrorKind::NotFound &&
      systemError.kind() != ErrorKind::OutOfMemory)
    text += ", " + systemError.text();
  return text;
}

}  // namespace kalder
