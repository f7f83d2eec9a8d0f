#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/host/file_system.h"

namespace kalder {

// The screen on an open file (standard output in main()). Lines end with LF and are never
// wrapped, cut or padded. Bytes 128 to 255, and the control bytes 0 to 31 and 127, are written as
// their code page 437 characters in UTF-8, so no text can send control sequences to the terminal.
// Clearing writes ESC [ H ESC [ 2 J, only when the screen is a terminal. The bell is one BEL
// byte. Write failures are ignored: a closed screen never ends a run. screen must outlive the
// console.
// The bytes are kept and handed to the system in one write at each clearing of the screen, each
// bell, when kScreenBlock bytes are kept, at flush() and when the console goes: a run writes
// dozens of short lines.
class Cp437Console final : public Console {
 public:
  explicit Cp437Console(File& screen);
  ~Cp437Console() override;
  Cp437Console(const Cp437Console&) = delete;
  Cp437Console& operator=(const Cp437Console&) = delete;

  static constexpr size_t kScreenBlock = 8192;

  void clearScreen() override;
  void write(std::string_view text) override;
  void writeLine(std::string_view text) override;
  void bell() override;
  void flush() override;

 private:
  void writeRaw(std::string_view bytes);

  File& screen_;
  bool isTerminal_;
  std::string pending_;
};

// The UTF-8 form of code page 437 text, as the console shows it.
std::string cp437ToUtf8(std::string_view text);

}  // namespace kalder
