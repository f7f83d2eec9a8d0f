#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/run_error.h"
#include "platform/text_files.h"

namespace kalder::testing {

// Wraps real text files and makes chosen operations fail with a chosen error number: the open of
// a path, or every write to a path after a number of lines went through. Paths compare as
// written.
class FailingTextFiles final : public TextFiles {
 public:
  explicit FailingTextFiles(TextFiles& real) : real_(real) {}

  void failOpen(std::string path, int number) {
    openPath_ = std::move(path);
    openNumber_ = number;
  }
  void failWritesAfter(std::string path, int goodLines, int number) {
    writePath_ = std::move(path);
    goodLines_ = goodLines;
    writeNumber_ = number;
  }

  std::unique_ptr<TextFile> open(std::string_view dosPath, OpenMode mode) override {
    if (openNumber_ != 0 && dosPath == openPath_) throw RunError(openNumber_, openPath_);
    auto file = real_.open(dosPath, mode);
    if (writeNumber_ != 0 && dosPath == writePath_)
      return std::make_unique<Failing>(std::move(file), goodLines_, writeNumber_, writePath_);
    return file;
  }
  bool isRegularFile(std::string_view dosPath) override { return real_.isRegularFile(dosPath); }

 private:
  class Failing final : public TextFile {
   public:
    Failing(std::unique_ptr<TextFile> inner, int goodLines, int number, std::string path)
        : inner_(std::move(inner)), left_(goodLines), number_(number), path_(std::move(path)) {}
    std::string readLine() override { return inner_->readLine(); }
    bool atEnd() override { return inner_->atEnd(); }
    void writeLine(std::string_view text) override {
      if (left_ <= 0) throw RunError(number_, path_);
      --left_;
      inner_->writeLine(text);
    }
    void close() override { inner_->close(); }

   private:
    std::unique_ptr<TextFile> inner_;
    int left_;
    int number_;
    std::string path_;
  };

  TextFiles& real_;
  std::string openPath_;
  int openNumber_ = 0;
  std::string writePath_;
  int goodLines_ = 0;
  int writeNumber_ = 0;
};

}  // namespace kalder::testing
