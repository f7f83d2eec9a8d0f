/*
 * Turns an error number, or a missing width setting, into an explanation on the screen and in the
 * log. The texts are constant arrays, tied together by Report records that say which lines go
 * where and whether the screen is cleared first. reportRunError picks a record through ownReport,
 * or falls back to a generic text, and gathers the lines into one list for each output.
 * reportMissingWidth fills its two lists directly, without a record. Both end in writeReport,
 * which writes the whole screen list before the log list and carries on when a log line fails.
 */
#include "report/error_reporter.h"

#include <span>
#include <string>
#include <vector>

#include "platform/run_error.h"

namespace kalder {

namespace {

using Lines = std::span<const char* const>;

// Chooses whether the date line stands at the left edge or behind a run of blanks. It affects the
// screen only, since the date is not put in the log list.
enum class DateLine { Plain, Indented };

// One report: the screen shows the date line, then screenHead and screenBody; the log gets
// logHead and logBody. Many reports repeat their screen explanation in the log, so both bodies
// name the same array there.
struct Report {
  // When false, whatever the run has already shown stays visible above the report.
  bool clearsScreen;
  DateLine dateLine;
  // The four spans only point at their lines, so the arrays behind them must live as long as the
  // record. The constant arrays below last for the whole program.
  Lines screenHead;
  Lines screenBody;
  Lines logHead;
  Lines logBody;
};

// The texts keep the program's own spelling and trailing blanks: operators know them so.

constexpr Lines kNoLines{};

constexpr const char* k25ScreenHead[] = {"  Error 25"};
constexpr const char* k25ScreenBody[] = {
    "    DOS informed KALDER that there is a General  ",
    "    Hardware Problem. Either memory or disk",
    "    is causing the error.     ",
    "    ",
    "    Recommend rebooting and try again. ",
};
// Each string is one log line, however many share a source row: this array gives six. A comma left
// out between two strings would join them into one line and still compile.
constexpr const char* k25Log[] = {
    "   KALDER encountered a General  ",        "   Hardware Problem. Either memory or",
    "   disk is causing the error.     ",       "        ",
    "   Recommend rebooting after KALDER ends", "   this run and try again. ",
};

constexpr const char* k52ScreenHead[] = {"        Error 52,  Bad FIle Name", ""};
constexpr const char* k52ScreenBody[] = {
    "   KALDER was not able to locate any TK??????.TIC",
    "   in the Directory you specified as to where",
    "   your mailer puts incoming Tick files. Please",
    "   check the KALDER.CFG file for correct spelling",
    "   of the Mailer's IN directory path.  It is also",
    "   possible that there are no Program files to ",
    "   accompany the *.TIC files in the IN directory.",
};
constexpr const char* k52LogHead[] = {" Error 52,  Bad FIle Name", " "};
// The second line is worded differently from the screen's, so the two outputs cannot share one
// array here.
constexpr const char* k52LogBody[] = {
    "   KALDER was not able to locate any TK??????.TIC",
    "   in the Directory you specified as your where",
    "   your mailer puts incoming Tick files. Please",
    "   check the KALDER.CFG file for correct spelling",
    "   of the Mailer's IN directory path.  It is also",
    "   possible that there are no Program files to ",
    "   accompany the *.TIC files in the IN directory.",
};

constexpr const char* k53SettingsScreenHead[] = {"  Error 53", ""};
constexpr const char* k53SettingsScreenBody[] = {
    "    KALDER could not find the KALDER.CFG file.     ",
    "    Verify that the KALDER.CFG file is in the same",
    "    subdirectory as KALDER.EXE.",
};
constexpr const char* k53SettingsLog[] = {
    "   KALDER could not find the KALDER.CFG file,",
    "   Verify that the KALDER.CFG file is in the same",
    "   subdirectory as KALDER.EXE.  the file",
};

constexpr const char* k53AreaScreenHead[] = {" Error 53", ""};
// Serves as both the screen and the log body, so a change here shows in both. The same holds for
// k55Body, k57Body and k67Body.
constexpr const char* k53AreaBody[] = {
    "    KALDER could not find the TICK.CFG file or it's.     ",
    "    equivalent. Verify that the TICK.CFG or KALDER.ARE file ",
    "    is spelled correctly in the KALDER.CFG file and that the",
    "    files is in the proper subdirectory.",
};

constexpr const char* k53TicScreenHead[] = {"        Error 53", ""};
constexpr const char* k53TicScreenBody[] = {
    "   Consider the possibility there are no tick ",
    "   PROGRAM files, or, TK?????.TIC files in",
    "   in the drive and subdirectory you indicated.",
    "   KALDER will not ouptut a description for a *.TIC",
    "   file if the accompanying PROGRAM file is not present",
    "   in the same directory. It will process all other matches.",
};
// This report has no log head, so the blank first line is what sets the text off from earlier log
// lines.
constexpr const char* k53TicLog[] = {
    " ",
    "   Consider the possibility there are no tick",
    "   PROGRAM files, or, TK?????.TIC files in the; drive",
    "   drive and subdirectory you indicated.",
    "   KALDER will not ouptut a description for a *.TIC",
    "   file if the accompanying PROGRAM file is not present",
    "   in the same directory. It will process all other matches.",
};

constexpr const char* k55ScreenHead[] = {" Error 55", ""};
constexpr const char* k55Body[] = {
    "   KALDER has been informed by DOS that",
    "   the Tic.Cfg file is already open.  ",
    "   ",
    "   If TICK is running in the background, wait",
    "   for it to finish and re-run KALDER.",
    "   You might consider running Share to protect ",
    "   Open Files.",
};

constexpr const char* k57ScreenHead[] = {" Error 57", ""};
constexpr const char* k57LogHead[] = {"  Error 57"};
constexpr const char* k57Body[] = {
    "   KALDER has encountered a Device I/O",   "   Error. This may indicate problems  ",
    "   with your disk. Try running Chkdsk",    "   on the drives that this program ",
    "   attempts to access for a disk health ", "   checkup. ",
};

constexpr const char* k61ScreenHead[] = {"  Error 61", ""};
constexpr const char* k61ScreenBody[] = {
    "   DOS has informed KALDER that your",
    "   Disk is Full.                      ",
    "        ",
    "   Try freeing up some disk space before     ",
    "   running KALDER again.                 ",
};
// Differs from the screen body only in the width of the blank third line.
constexpr const char* k61Log[] = {
    "   DOS has informed KALDER that your",
    "   Disk is Full.                      ",
    "   ",
    "   Try freeing up some disk space before     ",
    "   running KALDER again.                 ",
};

constexpr const char* k67ScreenHead[] = {" Error 67", ""};
constexpr const char* k67LogHead[] = {"  Error 67"};
constexpr const char* k67Body[] = {
    "   KALDER has been informed by DOS  ",
    "   that a subdirectory or directory   ",
    "   has too many files in it.",
    "   File limits are 255 and 112 respectively. ",
    "   Try deleting some files and run KALDER again.",
};

constexpr const char* k75ScreenHead[] = {" Error 75", ""};
// The doubled backslash in the source is written out as a single one.
constexpr const char* k75ScreenBody[] = {
    "   KALDER has encountered an error resulting",
    "   from your input in KALDER.CFG for the Drive:\\Path ",
    "   information for either, 1) the destination path",
    "   for your FMS.APP output, or, 2) your Inbound",
    "   TIC file path. Check to make sure the mailer's",
    "   inbound dir path and your FMS.APP output path are",
    "   spelled correctly in the KALDER.CFG file and that",
    "   those sub-directories actually exist.",
};
constexpr const char* k75LogHead[] = {"  Error 75 "};
// The wording of the screen body, set one blank further to the right.
constexpr const char* k75LogBody[] = {
    "    KALDER has encountered an error resulting",
    "    from your input in KALDER.CFG for the Drive:\\Path ",
    "    information for either, 1) the destination path",
    "    for your FMS.APP output, or, 2) your Inbound",
    "    TIC file path. Check to make sure the mailer's",
    "    inbound dir path and your FMS.APP output path are",
    "    spelled correctly in the KALDER.CFG file and that",
    "    those sub-directories actually exist.",
};

// The generic report's heading names the number; it is built when the report is written.
constexpr const char* kGenericScreenBody[] = {
    "    KALDER has encountered an unidentified DOS",
    "    error. Make note of the Error Number above ",
    "    and see your DOS manual to determine what ",
    "    the Error Number means.",
};
// The same sentence as on the screen, but broken differently over its last two lines.
constexpr const char* kGenericLogBody[] = {
    "    KALDER has encountered an unidentified DOS",
    "    error. Make note of the Error Number above",
    "    and see your DOS manual to determine what the",
    "    Error Number means.",
};

// The heading is part of the body here because this text has no Report record; the log version
// leaves it out.
constexpr const char* kWidthScreenBody[] = {
    " Dlerror",
    "",
    "   KALDER could not find the Description Length",
    "   parameter in the KALDER.CFG file. KALDER is ",
    "   aborting this run. Please check the KALDER.CFG",
    "   file and be sure that one of the options is selected.",
};
constexpr const char* kWidthLog[] = {
    " ",
    "   KALDER could not find the Description Length",
    "   parameter in the KALDER.CFG file. KALDER is ",
    "   aborting this run. Please check the KALDER.CFG",
    "   file and be sure that one of the options is selected.",
    " ",
    " ",
};

// Pairs a record with the error number that ownReport searches for.
struct NumberedReport {
  int number;
  Report report;
};

// The values are matched to Report's fields by position, and the last four share one type, so
// swapping two of them compiles and sends lines to the wrong output. Rows with kNoLines as log
// head put only the explanation in the log, without the error number. File-not-found has no row
// because one number cannot tell its three reports apart.
constexpr NumberedReport kOwnReports[] = {
    {dos_error::kDeviceFault,
     {true, DateLine::Plain, k25ScreenHead, k25ScreenBody, kNoLines, k25Log}},
    {dos_error::kBadFileNumber,
     {true, DateLine::Plain, k52ScreenHead, k52ScreenBody, k52LogHead, k52LogBody}},
    {dos_error::kFileAlreadyOpen,
     {true, DateLine::Plain, k55ScreenHead, k55Body, kNoLines, k55Body}},
    {dos_error::kDeviceIoError,
     {true, DateLine::Plain, k57ScreenHead, k57Body, k57LogHead, k57Body}},
    {dos_error::kDiskFull, {true, DateLine::Plain, k61ScreenHead, k61ScreenBody, kNoLines, k61Log}},
    {dos_error::kTooManyFiles,
     {true, DateLine::Plain, k67ScreenHead, k67Body, k67LogHead, k67Body}},
    {dos_error::kPathFileAccessError,
     {true, DateLine::Plain, k75ScreenHead, k75ScreenBody, k75LogHead, k75LogBody}},
};

constexpr Report k53SettingsReport = {
    false,    DateLine::Indented, k53SettingsScreenHead, k53SettingsScreenBody,
    kNoLines, k53SettingsLog,
};
constexpr Report k53AreaReport = {
    false, DateLine::Indented, k53AreaScreenHead, k53AreaBody, kNoLines, k53AreaBody,
};
// Of the three file-not-found reports, only this one clears the screen.
constexpr Report k53TicReport = {
    true, DateLine::Indented, k53TicScreenHead, k53TicScreenBody, kNoLines, k53TicLog,
};

// The report for an error number that has one of its own; nullptr for the generic report.
const Report* ownReport(int number, OpenPhase openPhase) {
  // This number is settled before the table is searched, since its text depends on which file was
  // being opened.
  if (number == dos_error::kFileNotFound) {
    if (openPhase == OpenPhase::SettingsFile) return &k53SettingsReport;
    if (openPhase == OpenPhase::AreaFile) return &k53AreaReport;
    // Any phase other than the two above ends here, so a phase added to OpenPhase gets the TIC
    // text until it has a case of its own.
    return &k53TicReport;
  }
  // The first matching row wins, so a second row for the same number would have no effect. The
  // pointer returned leads into constant data and stays valid after the call.
  for (const NumberedReport& own : kOwnReports)
    if (own.number == number) return &own.report;
  return nullptr;
}

std::string plainDateLine(const ClockReading& reading) {
  return reading.date() + "     " + reading.time();
}

// Copies each text into a string the list owns, after the lines already there. An empty span such
// as kNoLines adds nothing.
void append(std::vector<std::string>& lines, Lines texts) {
  for (const char* text : texts) lines.emplace_back(text);
}

}  // namespace

ErrorReporter::ErrorReporter(Reporting reporting) : reporting_(reporting) {}

// Sounds the bell, builds both lists completely, and only then touches the screen's contents. For
// kBadFileNumber the screen list holds 1 date line, 2 head lines and 7 body lines, 10 in all, and
// the log list 2 and 7, so 9. The number affects only the choice of text; ending the run is left
// to the caller.
void ErrorReporter::reportRunError(int number, OpenPhase openPhase,
                                   const std::string& explanation) {
  reporting_.console.bell();

  std::vector<std::string> screen;
  std::vector<std::string> log;
  std::string dateLine = plainDateLine(reporting_.clock.now());
  // Stays false for the generic report, which therefore leaves earlier output on the screen.
  bool clears = false;
  if (const Report* report = ownReport(number, openPhase)) {
    clears = report->clearsScreen;
    screen.push_back(report->dateLine == DateLine::Indented ? "       " + dateLine : dateLine);
    append(screen, report->screenHead);
    append(screen, report->screenBody);
    append(log, report->logHead);
    append(log, report->logBody);
  } else {
    // The number has no text of its own, so this line is the reader's only clue to the cause. It
    // goes into both lists: the screen gets 3 lines and the 4 of the body, the log this line and
    // its own 4.
    std::string numberLine = "  Error Number " + countForm(number);
    screen = {dateLine, numberLine, ""};
    append(screen, kGenericScreenBody);
    log = {numberLine};
    append(log, kGenericLogBody);
  }

  // The explanation comes last in both outputs, after own and generic texts alike. An empty one
  // adds no line.
  if (!explanation.empty()) {
    screen.push_back(explanation);
    log.push_back(explanation);
  }
  // Clearing has to come before writeReport, or it would wipe the report itself.
  if (clears) reporting_.console.clearScreen();
  writeReport(screen, log);
}

// Unlike reportRunError, this neither sounds the bell nor clears the screen, and it takes no
// explanation. The date goes to the screen list only.
void ErrorReporter::reportMissingWidth() {
  std::vector<std::string> screen = {"", "", plainDateLine(reporting_.clock.now())};
  append(screen, kWidthScreenBody);
  std::vector<std::string> log;
  append(log, kWidthLog);
  writeReport(screen, log);
}

// The screen comes first, so the operator has the full explanation before the log is tried.
void ErrorReporter::writeReport(const std::vector<std::string>& screen,
                                const std::vector<std::string>& log) {
  for (const std::string& line : screen) reporting_.console.writeLine(line);
  for (const std::string& line : log) {
    // A report is not reported again when the log cannot take it: the line is lost and the
    // next one is still tried, so that the run ends all the same.
    try {
      // The try block sits inside the loop, so a failure costs one line and not the rest. Only
      // RunError is swallowed; an exception of another type still leaves this method.
      reporting_.log.writeLogLine(line);
    } catch (const RunError&) {
    }
  }
}

}  // namespace kalder
