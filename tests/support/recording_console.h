#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "support/trace.h"

namespace kalder::testing {

// Keeps everything written to the screen, in order, as events; with a trace, also notes each
// line ("screen TEXT") and clear ("<clear>") there.
class RecordingConsole final : public Console {
 public:
  void traceInto(Trace& trace) { trace_ = &trace; }

  enum class Kind { Line, Text, Clear, Bell };
  struct Event {
    Kind kind;
    std::string text;
  };

  void clearScreen() override {
    events.push_back({Kind::Clear, {}});
    if (trace_ != nullptr) trace_->push_back("<clear>");
  }
  void write(std::string_view text) override { events.push_back({Kind::Text, std::string(text)}); }
  void writeLine(std::string_view text) override {
    events.push_back({Kind::Line, std::string(text)});
    if (trace_ != nullptr) trace_->push_back("screen " + std::string(text));
  }
  void bell() override { events.push_back({Kind::Bell, {}}); }

  // Every line written, clears and bells left out.
  std::vector<std::string> lines() const { return linesFrom(0); }

  // The lines written since the last clear (all lines when there was none).
  std::vector<std::string> screen() const {
    size_t start = 0;
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == Kind::Clear) start = i + 1;
    return linesFrom(start);
  }

  int count(Kind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }
  int bells() const { return count(Kind::Bell); }
  int clears() const { return count(Kind::Clear); }

  // The events as one text: lines end with "\n", a clear is "<clear>\n", a bell "<bell>".
  std::string transcript() const {
    std::string out;
    for (const auto& e : events) {
      switch (e.kind) {
        case Kind::Line:
          out += e.text + "\n";
          break;
        case Kind::Text:
          out += e.text;
          break;
        case Kind::Clear:
          out += "<clear>\n";
          break;
        case Kind::Bell:
          out += "<bell>";
          break;
      }
    }
    return out;
  }

  std::vector<Event> events;

 private:
  Trace* trace_ = nullptr;

  std::vector<std::string> linesFrom(size_t start) const {
    std::vector<std::string> out;
    for (size_t i = start; i < events.size(); ++i)
      if (events[i].kind == Kind::Line) out.push_back(events[i].text);
    return out;
  }
};

}  // namespace kalder::testing
