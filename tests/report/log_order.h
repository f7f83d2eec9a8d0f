#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run_error.h"
#include "platform/text_files.h"
#include "support/recording_console.h"

namespace kalder::testing {

// Wraps real text files and notes, for every line written to any file it opened, how many
// console events came before it, so that a test sees how screen and log lines interleave. A
// chosen write (counted from 0 over all files) fails with error 61 instead.
class LogOrderFiles final : public TextFiles {
 public:
  LogOrderFiles(TextFiles& real, const RecordingConsole& console)
      : real_(real), console_(console) {}

  void failWrite(int index) { failing_.insert(index); }

  std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) override {
    return std::make_unique<Observed>(real_.open(dosPath, mode), *this);
  }
  bool isRegularFile(std::string_view dosPath) override { return real_.isRegularFile(dosPath); }

  // For each line that was written, the number of console events before it.
  std::vector<size_t> screenEventsBefore;

 private:
  class Observed final : public TextFile {
   public:
    Observed(std::unique_ptr<TextFile> inner, LogOrderFiles& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    std::string readLine() override { return inner_->readLine(); }
    bool atEnd() override { return inner_->atEnd(); }
    void writeLine(std::string_view text) override {
      if (owner_.failing_.count(owner_.writes_++) != 0) throw RunError(61, "log");
      inner_->writeLine(text);
      owner_.screenEventsBefore.push_back(owner_.console_.events.size());
    }
    void close() override { inner_->close(); }

   private:
    std::unique_ptr<TextFile> inner_;
    LogOrderFiles& owner_;
  };

  TextFiles& real_;
  const RecordingConsole& console_;
  std::set<int> failing_;
  int writes_ = 0;
};

}  // namespace kalder::testing
