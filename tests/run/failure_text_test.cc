/*
 * Checks the sentence that failureText builds from an error number, a phase, a path, the system's
 * error and the settings. A table pairs each set of inputs with its full text, one loop compares
 * them under the same settings, and a last check repeats the call with an empty area file path.
 * The phase decides how a path is named where the path alone does not show it, so the table holds
 * the same number under several phases.
 */
#include "run/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kalder {
namespace {

// Every error number a run can end with, in plain words: what failed, the path as the settings
// write it with the host path, and the system's reason where it adds one.
TEST(FailureText, SaysWhatFailedForEveryErrorNumber) {
  struct Case {
    int number;
    OpenPhase phase;
    // This is not bound to be a host path: cases also pass a DOS path, nothing at all, or words
    // such as "description width 47", which the text then repeats as they are.
    std::string path;
    ErrorKind systemError;
    // The mark {reason} stands where the system's own words belong. They differ between systems,
    // so the loop fills them in instead of the table spelling them out.
    std::string text;
  };
  RunSettings settings;
  settings.AreaFilePath = ".\\TICK\\TICK.CFG";
  // The phase matters for the area file: under AreaFile its path is shown as the settings write it
  // with the host path in brackets, while error 62 passes the same host path under None and gets
  // only "the file /srv/bbs/TICK/TICK.CFG".
  const Case cases[] = {
      {53, OpenPhase::AreaFile, "/srv/bbs/TICK/TICK.CFG", ErrorKind::NotFound,
       "error 53: the area file .\\TICK\\TICK.CFG (/srv/bbs/TICK/TICK.CFG) was not found"},
      {53, OpenPhase::SettingsFile, "/srv/bbs/kalder.cfg", ErrorKind::NotFound,
       "error 53: the settings file .\\kalder.cfg (/srv/bbs/kalder.cfg) was not found"},
      {53, OpenPhase::None, "/in/TK000002.TIC", ErrorKind::NotFound,
       "error 53: the TIC file /in/TK000002.TIC was not found"},
      {76, OpenPhase::AreaFile, "/srv/bbs/TICK/TICK.CFG", ErrorKind::NotFound,
       "error 76: the area file .\\TICK\\TICK.CFG (/srv/bbs/TICK/TICK.CFG) is in a directory "
       "that does not exist"},
      {75, OpenPhase::None, "/srv/bbs/ticlist.txt", ErrorKind::AccessDenied,
       "error 75: the work file .\\ticlist.txt (/srv/bbs/ticlist.txt) cannot be used: the access "
       "is refused, {reason}"},
      {61, OpenPhase::None, ".\\FMS1.APP", ErrorKind::NoRoom,
       "error 61: the work file .\\FMS1.APP could not be written: the disk is full, {reason}"},
      {62, OpenPhase::None, "/srv/bbs/TICK/TICK.CFG", ErrorKind::None,
       "error 62: the file /srv/bbs/TICK/TICK.CFG ended before a line the run needs (it is empty, "
       "or too short)"},
      {57, OpenPhase::None, "/in/NODEDIFF.A23", ErrorKind::DeviceError,
       "error 57: the file /in/NODEDIFF.A23 could not be read or written, {reason}"},
      {64, OpenPhase::None, "C:\\IN\\BAD\x01NAME", ErrorKind::None,
       "error 64: the file C:\\IN\\BAD\x01NAME has a name no file can have (empty, too long, or "
       "with a byte no name may hold)"},
      {55, OpenPhase::None, "/srv/bbs/kalder.log", ErrorKind::None,
       "error 55: the log .\\kalder.log (/srv/bbs/kalder.log) is open already in this run"},
      {70, OpenPhase::None, "/out/fms1.app", ErrorKind::Busy,
       "error 70: the file /out/fms1.app is held by another program, {reason}"},
      {67, OpenPhase::None, "/in/TK000001.TIC", ErrorKind::TooManyFiles,
       "error 67: the TIC file /in/TK000001.TIC could not be opened: too many files are open, {reason}"},
      {7, OpenPhase::AreaFile, "", ErrorKind::OutOfMemory,
       "error 7: the area file .\\TICK\\TICK.CFG could not be handled: the memory ran out"},
      {25, OpenPhase::None, "/in/TK000001.TIC", ErrorKind::NoDevice,
       "error 25: the TIC file /in/TK000001.TIC is on a device that failed, {reason}"},
      {52, OpenPhase::None, ".\\kalder.log", ErrorKind::None,
       "error 52: the log .\\kalder.log is not open as it was used"},
      {5, OpenPhase::None, "description width 47", ErrorKind::None,
       "error 5: description width 47 cannot be used"},
      {9, OpenPhase::None, "program-file table slot 0", ErrorKind::None,
       "error 9: program-file table slot 0 is beyond its table"},
      {14, OpenPhase::None, "", ErrorKind::None,
       "error 14: a file of an empty path could not be handled: the memory for texts ran out"},
      {99, OpenPhase::None, "/x", ErrorKind::None,
       "error 99: the file /x failed with an unidentified DOS error"},
  };
  // The host paths of the cases are POSIX ones, shown beside the settings' paths there.
  if (!isAbsoluteHostPath("/srv")) GTEST_SKIP() << "the cases' host paths are POSIX paths";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const FileError error = FileError::of(c.systemError);
    std::string text = c.text;
    // The 8 below is the length of {reason}. Only the first mark is replaced, so a case may hold
    // one at most; a text without the mark is compared as it stands.
    if (const size_t at = text.find("{reason}"); at != std::string::npos)
      text.replace(at, 8, error.text());
    EXPECT_EQ(failureText(c.number, c.phase, c.path, error, settings), text);
  }
  // This comes after the loop because the cases share these settings and expect the path set
  // above. With no path from the settings and none in the call, the text has to say that the path
  // is empty.
  settings.AreaFilePath = "";
  EXPECT_EQ(failureText(64, OpenPhase::AreaFile, "", {}, settings),
            "error 64: the area file's path is empty");
}

}  // namespace
}  // namespace kalder
