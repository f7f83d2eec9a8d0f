#pragma once

#include <string>
#include <string_view>

#include "input/program_file_table.h"
#include "platform/command_interpreter.h"
#include "platform/text_files.h"

namespace kalder {

// The listings of the inbound directory, work files in the current directory: the TIC files,
// and all files.
inline constexpr const char* kTicListPath = ".\\ticlist.txt";
inline constexpr const char* kProgramListPath = ".\\ticpglst.txt";

// Which lines of a listing name TIC control files.
enum class TicNames {
  TkOnly,  // TK*.TIC: the first two characters are "TK"
  AnyTic,  // *.TIC: characters 10 to 12 are "TIC", the first is not a blank
};

// The path the TIC list lists: the *.tic files behind the inbound directory.
std::string ticListPattern(const std::string& inboundDirectory);

// Whether a host name ends in ".tic" (any case), as the TIC list's pattern takes it.
bool hasTicExtension(std::string_view name);

// Whether a line of the inbound's listing names a TIC file (any case).
bool namesTicFile(std::string_view line, TicNames names);

// Takes stock of the inbound directory: has the command interpreter list it into the TIC list
// and the all-files listing, and reads the latter into a ProgramFileTable.
class InboundLister {
 public:
  // Lines that name TIC files by `names` are no program files.
  InboundLister(CommandInterpreter& commands, TextFiles& files, TicNames names = TicNames::TkOnly);

  // "dir " + inboundDirectory + "*.tic > ticlist.txt", then the same with "*.* > ticpglst.txt".
  // Their outcome is not examined.
  void runListingCommands(const std::string& inboundDirectory);

  // Reads .\ticpglst.txt to its end into table, setting its ListingLineCount and
  // OtherTicFileCount. Throws RunError 53 when the listing is missing, 62 when it is empty,
  // and the errors of closing it.
  void loadProgramFileTable(ProgramFileTable& table);

 private:
  CommandInterpreter& commands_;
  TextFiles& files_;
  TicNames names_;
};

}  // namespace kalder
