#pragma once
// An activity sink that records every line instead of showing it.
#include <algorithm>
#include <string>
#include <vector>

#include "common/activity_sink.h"

namespace kaz::test {

class FakeActivitySink : public IActivitySink {
 public:
  struct Line {
    std::string text;
    ActivityKind kind;
    DateTime time;
  };

  void PostActivity(const std::string& text, ActivityKind kind, DateTime time) override {
    lines.push_back({text, kind, time});
  }

  // Number of recorded lines with exactly this text.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; }));
  }
  // The first recorded line with exactly this text, or nullptr.
  const Line* Find(const std::string& text) const {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; });
    return it == lines.end() ? nullptr : &*it;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Line& l : lines) texts.push_back(l.text);
    return texts;
  }

  std::vector<Line> lines;
};

}  // namespace kaz::test
