#pragma once

#include <string>

namespace kalder {

// What kalder.cfg says, for the whole run. Filled once by ConfigReader, then only read.
struct RunSettings {
  std::string InboundDirectory;  // put in front of file names: ends with "\" (or is a bare drive)
  std::string AreaFilePath;      // opened as written
  std::string OutputDirectory;   // a "\" and a file name are appended to it
  bool ReverseOrder = false;     // continuation lines of an entry before its first line
  int DescriptionWidth = 0;      // 40 to 46; 0 while no DL option gave one
};

}  // namespace kalder
