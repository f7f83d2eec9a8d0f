#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalder {

enum class OpenMode {
  Input,
  Output,
  Append,
  // As Output, but the lines are kept in the program, at most kOutputBlockSize bytes, and handed
  // to the system when that is full and at the close: for a work file written in many lines.
  OutputInBlocks,
};

// The most an OutputInBlocks file keeps before it hands its lines to the system.
inline constexpr size_t kOutputBlockSize = 64 * 1024;

// One open DOS text file. Input lines end at CR LF, a lone LF or a lone CR, and a Ctrl-Z (byte 26)
// ends the file. Output lines get CR LF, and each line reaches the system before writeLine
// returns (OutputInBlocks: before the block holding it is full, or at the close). Bytes are kept
// as they are.
//
// Destroying an open file closes it and ignores a failure; close() reports one.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  virtual ~TextFile() = default;

  // The next line, without its line end. Throws RunError 62 when the file is at its end.
  virtual std::string readLine() = 0;
  // readLine() into line, whose room a file read line by line may use again: a reader of many
  // lines keeps one string for them. Unless overridden, line takes readLine()'s result.
  virtual void readLineInto(std::string& line) { line = readLine(); }
  // True when no byte, or only a Ctrl-Z, is left to read.
  virtual bool atEnd() = 0;
  // Appends text and CR LF. Throws RunError (61 for a full disk, ...) when the write fails: for
  // OutputInBlocks, the write of the block this line ended (its lines are then lost).
  virtual void writeLine(std::string_view text) = 0;
  // Closes the file; later calls do nothing. Throws RunError when the system reports a failure,
  // of the close or, for OutputInBlocks, of the write of the lines still kept.
  virtual void close() = 0;
};

// Opens text files by DOS path: "C:\BBS\OUT\FMS1.APP", ".\kalder.cfg", "IN\TK000001.TIC".
class TextFiles {
 public:
  TextFiles() = default;
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  virtual ~TextFiles() = default;

  // Input: the file must exist. Output: a new, empty file replaces any file of that name.
  // Append: an existing file grows, a missing one is created.
  // Throws RunError: 53 file missing, 76 directory missing, 75 access refused, 55 the file is
  // already open in this run, 64 empty or over-long path, and the others of errorNumberFor.
  virtual std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) = 0;

  // True when dosPath names an existing regular file (any case). Never throws.
  virtual bool isRegularFile(std::string_view dosPath) = 0;
  // The size of the regular file dosPath names (any case, a link followed); nothing when it
  // names none. Never throws.
  virtual std::optional<uint64_t> regularFileSize(std::string_view dosPath) = 0;
};

}  // namespace kalder
