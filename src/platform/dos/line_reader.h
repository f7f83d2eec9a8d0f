#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/host/file_system.h"

namespace kalder {

// The lines of a DOS text file, read ahead from an open file in blocks of kBlockSize bytes. A
// line ends at CR LF, a lone LF or a lone CR, and a Ctrl-Z (byte 26) ends the file: nothing after
// it is ever read.
class LineReader {
 public:
  static constexpr size_t kBlockSize = 16384;

  // file must outlive the reader; path names it in errors.
  LineReader(File& file, std::string path) : file_(file), path_(std::move(path)) {}

  // The next line, without its line end. Throws RunError 62 when the file is at its end, and
  // the error of a failing read.
  std::string readLine();
  // readLine() into line, which keeps its room.
  void readLine(std::string& line);
  // True when no byte, or only a Ctrl-Z, is left to read. Throws the error of a failing read.
  // A byte in the block that is no Ctrl-Z answers at once, without a call.
  bool atEnd() { return (next_ < size_ && block_[next_] != 26) ? false : atEndOfData(); }

  // The block, given in (before the first read) and taken back (when the file closes), so that
  // files read one after another share one.
  void giveBlock(std::unique_ptr<char[]> block) { block_ = std::move(block); }
  std::unique_ptr<char[]> takeBlock() { return std::move(block_); }

 private:
  bool atEndOfData();
  // Has at least one unread byte buffered, reading the next block when needed; false at the end.
  bool fill();
  // The first CR, LF or Ctrl-Z at or after next_ in the block, or size_ when there is none.
  size_t nextStop() const;

  File& file_;
  std::string path_;
  std::unique_ptr<char[]> block_;  // the block read ahead
  size_t size_ = 0;                // bytes of block_ in use
  size_t next_ = 0;                // the first unread byte of block_
  bool ended_ = false;             // the file has no more bytes, or a Ctrl-Z was met
};

// The eight bytes at `bytes` with the top bit set of those below 27 (Ctrl-Z, CR and LF are among
// them) and of some that follow one of those, nothing else set: zero when none is below 27.
// Subtracting 27 from each byte sets its top bit, for a byte that had it clear, only when the
// byte is below 27. A borrow can only run on from a byte that is below 27 itself, towards the
// bytes of higher value in the word: the answer for the eight bytes as a whole is right whatever
// the order the machine keeps them in, and the lowest byte flagged is below 27 itself.
inline uint64_t controlBytesOf(const char* bytes) {
  constexpr uint64_t kEachByte = 0x0101010101010101u;
  constexpr uint64_t kCtrlZ = 26;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word - kEachByte * (kCtrlZ + 1)) & ~word & (kEachByte * 0x80);
}

// Whether one of the eight bytes at `bytes` is below 27.
inline bool holdsControlByte(const char* bytes) { return controlBytesOf(bytes) != 0; }

}  // namespace kalder
