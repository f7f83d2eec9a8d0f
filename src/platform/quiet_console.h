#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kalder {

// The screen of a dry run: nothing reaches the terminal (no clear, no bell, no title). Keeps the
// lines written since the last clear.
class QuietConsole final : public Console {
 public:
  void clearScreen() override { lines_.clear(); }
  void write(std::string_view text) override { pending_ += text; }
  void writeLine(std::string_view text) override {
    lines_.push_back(pending_ + std::string(text));
    pending_.clear();
  }
  void bell() override {}

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::string pending_;
};

}  // namespace kalder
