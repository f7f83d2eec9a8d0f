#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run_error.h"
#include "platform/text_files.h"
#include "support/recording_console.h"
#include "support/trace.h"

namespace kalder::testing {

// Wraps real text files. It can note what happens to them (opens and closes into a trace, and
// for each line written how many console events came before it) and make chosen operations
// fail with a chosen error number: the open of a path, the writes to a path after some lines
// went through, the write with a given index counted over all files, the close of a path.
// Paths compare as written.
class TestTextFiles final : public TextFiles {
 public:
  explicit TestTextFiles(TextFiles& real) : real_(real) {}

  void traceInto(Trace& trace) { trace_ = &trace; }
  void noteScreenOrder(const RecordingConsole& console) { console_ = &console; }

  void failOpen(std::string path, int number) { openFailures_[std::move(path)] = number; }
  void failWritesAfter(std::string path, int goodLines, int number) {
    writeFailures_[std::move(path)] = {goodLines, number};
  }
  void failWrite(int index, int number = dos_error::kDiskFull) { failingWrites_[index] = number; }
  void failClose(std::string path, int number) { closeFailures_[std::move(path)] = number; }
  void clearFailures() {
    openFailures_.clear();
    writeFailures_.clear();
    failingWrites_.clear();
    closeFailures_.clear();
  }

  // Called with the path before each open: a test may change the files there.
  std::function<void(std::string_view)> beforeOpen;

  // For each line written through any file, the number of console events before it.
  std::vector<size_t> screenEventsBefore;

  std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) override {
    std::string path(dosPath);
    note("open " + path + " " + modeName(mode));
    if (beforeOpen) beforeOpen(dosPath);
    if (auto failure = openFailures_.find(path); failure != openFailures_.end())
      throw RunError(failure->second, path);
    return std::make_unique<Observed>(real_.open(dosPath, mode), std::move(path), *this);
  }
  bool isRegularFile(std::string_view dosPath) override { return real_.isRegularFile(dosPath); }
  std::optional<uint64_t> regularFileSize(std::string_view dosPath) override {
    return real_.regularFileSize(dosPath);
  }

 private:
  static const char* modeName(OpenMode mode) {
    switch (mode) {
      case OpenMode::Input:
        return "input";
      case OpenMode::Output:
        return "output";
      case OpenMode::Append:
        return "append";
      case OpenMode::OutputInBlocks:
        return "output in blocks";
    }
    return "?";
  }

  void note(std::string event) {
    if (trace_ != nullptr) trace_->push_back(std::move(event));
  }

  class Observed final : public TextFile {
   public:
    Observed(std::unique_ptr<TextFile> inner, std::string path, TestTextFiles& owner)
        : inner_(std::move(inner)), path_(std::move(path)), owner_(owner) {}
    std::string readLine() override { return inner_->readLine(); }
    bool atEnd() override { return inner_->atEnd(); }
    void writeLine(std::string_view text) override {
      const int index = owner_.writes_++;
      if (auto failure = owner_.failingWrites_.find(index); failure != owner_.failingWrites_.end())
        throw RunError(failure->second, path_);
      if (auto failure = owner_.writeFailures_.find(path_);
          failure != owner_.writeFailures_.end()) {
        if (written_ >= failure->second.first) throw RunError(failure->second.second, path_);
      }
      inner_->writeLine(text);
      ++written_;
      if (owner_.console_ != nullptr)
        owner_.screenEventsBefore.push_back(owner_.console_->events.size());
    }
    // The real file is closed in any case; a chosen failure is reported after it.
    void close() override {
      if (closed_) return;
      closed_ = true;
      owner_.note("close " + path_);
      inner_->close();
      if (auto failure = owner_.closeFailures_.find(path_); failure != owner_.closeFailures_.end())
        throw RunError(failure->second, path_);
    }

   private:
    std::unique_ptr<TextFile> inner_;
    std::string path_;
    TestTextFiles& owner_;
    int written_ = 0;
    bool closed_ = false;
  };

  TextFiles& real_;
  Trace* trace_ = nullptr;
  const RecordingConsole* console_ = nullptr;
  std::map<std::string, int> openFailures_;
  std::map<std::string, std::pair<int, int>> writeFailures_;
  std::map<int, int> failingWrites_;
  std::map<std::string, int> closeFailures_;
  int writes_ = 0;
};

}  // namespace kalder::testing
