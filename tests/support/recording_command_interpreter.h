#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"

namespace kalder::testing {

// Keeps every command line; forwards it to another interpreter when given one, else answers
// `result`.
class RecordingCommandInterpreter final : public CommandInterpreter {
 public:
  RecordingCommandInterpreter() = default;
  explicit RecordingCommandInterpreter(CommandInterpreter& next) : next_(&next) {}

  bool run(std::string_view commandLine) override {
    lines.emplace_back(commandLine);
    return next_ != nullptr ? next_->run(commandLine) : result;
  }

  std::vector<std::string> lines;
  bool result = true;

 private:
  CommandInterpreter* next_ = nullptr;
};

}  // namespace kalder::testing
