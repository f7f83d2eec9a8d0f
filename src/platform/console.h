#pragma once

#include <string_view>

namespace kalder {

// The operator's screen. Texts are single-byte code page 437 characters; the console shows them
// as such. Writing to the screen never fails the run.
class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  virtual void clearScreen() = 0;
  // Writes text without ending the line.
  virtual void write(std::string_view text) = 0;
  // Writes text and ends the line.
  virtual void writeLine(std::string_view text) = 0;
  virtual void bell() = 0;
  // Hands what the screen keeps to the system, before a message on standard error, say. A
  // screen that keeps nothing has nothing to do.
  virtual void flush() {}
};

// Writes count empty lines: the screens' spacing.
inline void writeEmptyLines(Console& console, int count) {
  for (int i = 0; i < count; ++i) console.writeLine("");
}

}  // namespace kalder
