#pragma once
// Pausing the recognition engine around every change of the shared state it
// reads (fingerprint memory, key index, the shared key generator).
namespace kaz {

// PauseEngine returns once the engine is outside any recognition step; pauses
// nest and each must be matched by ResumeEngine. Window thread only.
class IEnginePause {
 public:
  virtual ~IEnginePause() = default;
  virtual void PauseEngine() = 0;
  virtual void ResumeEngine() = 0;
};

// Holds the engine paused for the lifetime of the object.
class EnginePauseScope {
 public:
  explicit EnginePauseScope(IEnginePause& engine) : engine_(engine) { engine_.PauseEngine(); }
  ~EnginePauseScope() { engine_.ResumeEngine(); }
  EnginePauseScope(const EnginePauseScope&) = delete;
  EnginePauseScope& operator=(const EnginePauseScope&) = delete;

 private:
  IEnginePause& engine_;
};

}  // namespace kaz
