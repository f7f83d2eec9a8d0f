#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "support/trace.h"

namespace kalder::testing {

// Keeps every command line (also in a trace, when given one); forwards it to another
// interpreter when given one, else answers `result`.
class RecordingCommandInterpreter final : public CommandInterpreter {
 public:
  RecordingCommandInterpreter() = default;
  explicit RecordingCommandInterpreter(CommandInterpreter& next) : next_(&next) {}

  void traceInto(Trace& trace) { trace_ = &trace; }

  bool run(std::string_view commandLine) override {
    lines.emplace_back(commandLine);
    if (trace_ != nullptr) trace_->emplace_back(commandLine);
    return next_ != nullptr ? next_->run(commandLine) : result;
  }

  std::vector<std::string> lines;
  bool result = true;

 private:
  CommandInterpreter* next_ = nullptr;
  Trace* trace_ = nullptr;
};

}  // namespace kalder::testing
