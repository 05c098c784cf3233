#pragma once
// An engine pause that counts pauses and resumes and remembers the deepest
// nesting, so a test can check that every pause was matched.
#include <algorithm>

#include "common/engine_pause.h"

namespace kaz::test {

class CountingEnginePause : public IEnginePause {
 public:
  void PauseEngine() override {
    ++pauses;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
  }
  void ResumeEngine() override {
    ++resumes;
    --depth;
  }
  bool Paused() const { return depth > 0; }
  bool Balanced() const { return pauses == resumes && depth == 0; }

  int pauses = 0;
  int resumes = 0;
  int depth = 0;
  int maxDepth = 0;
};

}  // namespace kaz::test
