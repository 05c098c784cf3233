#pragma once
// Engine pause bookkeeping for front ends that run without a recognition
// engine: pauses nest and are only counted.
#include <cassert>

#include "common/engine_pause.h"

namespace kaz {

class EnginePauseCounter final : public IEnginePause {
 public:
  void PauseEngine() override { ++depth_; }
  void ResumeEngine() override {
    assert(depth_ > 0 && "ResumeEngine without PauseEngine");
    if (depth_ > 0) --depth_;
  }

 private:
  int depth_ = 0;
};

}  // namespace kaz
