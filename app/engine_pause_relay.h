#pragma once
// EnginePauseRelay: the engine pause for services that exist before the
// engine does. The fingerprint memory is made early in start-up and the
// engine thread later; until the engine is attached a pause has nothing to
// stop and returns at once.
#include "common/engine_pause.h"

namespace kaz {

// Window thread only, like the pause it relays.
class EnginePauseRelay final : public IEnginePause {
 public:
  // engine (may be null: detach) must outlive the relay or be detached first.
  void Attach(IEnginePause* engine) { engine_ = engine; }

  void PauseEngine() override {
    if (engine_ != nullptr) engine_->PauseEngine();
  }
  void ResumeEngine() override {
    if (engine_ != nullptr) engine_->ResumeEngine();
  }

 private:
  IEnginePause* engine_ = nullptr;
};

}  // namespace kaz
