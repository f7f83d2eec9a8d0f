#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_interpreter.h"
#include "support/trace.h"

namespace kalder::testing {

// Keeps every command line (also in a trace, when given one); forwards it to another
// interpreter when given one, else answers `result`. The same for locks.
class RecordingCommandInterpreter final : public CommandInterpreter {
 public:
  RecordingCommandInterpreter() = default;
  explicit RecordingCommandInterpreter(CommandInterpreter& next) : next_(&next) {}

  void traceInto(Trace& trace) { trace_ = &trace; }

  CommandResult run(std::string_view commandLine) override {
    if (beforeRun) beforeRun(commandLine);
    lines.emplace_back(commandLine);
    if (trace_ != nullptr) trace_->emplace_back(commandLine);
    return next_ != nullptr ? next_->run(commandLine) : CommandResult::done(result);
  }

  // Keeps "lock DIR wait" or "lock DIR no wait" in locks and the trace. Answers the next of
  // lockAnswers while there is one (holding nothing), else forwards, else answers None.
  DirectoryLock lockDirectory(std::string_view dosDirectory, LockMode mode,
                              std::unique_ptr<HeldLock>& held) override {
    const std::string event =
        "lock " + std::string(dosDirectory) + (mode == LockMode::Wait ? " wait" : " no wait");
    locks.push_back(event);
    if (trace_ != nullptr) trace_->push_back(event);
    held.reset();
    if (!lockAnswers.empty()) {
      DirectoryLock answer = lockAnswers.front();
      lockAnswers.erase(lockAnswers.begin());
      return answer;
    }
    return next_ != nullptr ? next_->lockDirectory(dosDirectory, mode, held) : DirectoryLock::None;
  }

  std::vector<std::string> lines;
  std::vector<std::string> locks;
  bool result = true;
  std::vector<DirectoryLock> lockAnswers;
  // Called with each command line before it is run.
  std::function<void(std::string_view)> beforeRun;

 private:
  CommandInterpreter* next_ = nullptr;
  Trace* trace_ = nullptr;
};

}  // namespace kalder::testing
