#include "platform/dos/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/run_error.h"

namespace kalder {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

inline bool LineReader::fill() {
  if (next_ < size_) return true;
  if (ended_) return false;
  if (!block_) block_.reset(new char[kBlockSize]);
  next_ = size_ = 0;
  if (FileError error = file_.read(block_.get(), kBlockSize, size_)) throw RunError(error, path_);
  ended_ = size_ == 0;
  return size_ > 0;
}

bool LineReader::atEndOfData() {
  if (!fill()) return true;
  if (block_[next_] != kCtrlZ) return false;
  ended_ = true;
  next_ = size_ = 0;
  return true;
}

inline size_t LineReader::nextStop() const {
  const char* bytes = block_.get();
  size_t at = next_;
  const auto isStop = [](char c) { return c == '\r' || c == '\n' || c == kCtrlZ; };
  while (at < size_) {
    // The three stops are control bytes: eight bytes of ordinary text are passed over at once.
    if (at + sizeof(uint64_t) <= size_) {
      const uint64_t control = controlBytesOf(bytes + at);
      if (control == 0) {
        at += sizeof(uint64_t);
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        // The byte first in memory is the word's lowest: the first one flagged is a control byte.
        at += static_cast<size_t>(std::countr_zero(control)) / 8;
        if (isStop(bytes[at])) return at;
        ++at;  // a tab or another control byte that ends no line
        continue;
      }
    }
    for (const size_t end = std::min(at + sizeof(uint64_t), size_); at < end; ++at)
      if (isStop(bytes[at])) return at;
  }
  return size_;
}

std::string LineReader::readLine() {
  std::string line;
  readLine(line);
  return line;
}

void LineReader::readLine(std::string& line) {
  if (atEnd()) throw RunError(dos_error::kInputPastEnd, path_);
  line.clear();
  while (!atEnd()) {
    size_t stop = nextStop();
    line.append(block_.get() + next_, stop - next_);
    next_ = stop;
    if (stop == size_) continue;
    if (block_[next_] == kCtrlZ) break;
    bool carriageReturn = block_[next_++] == '\r';
    if (carriageReturn && fill() && block_[next_] == '\n') ++next_;
    break;
  }
}

}  // namespace kalder
