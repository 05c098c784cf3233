#pragma once
// Setting an environment variable of the test process for a while.
#include <optional>
#include <string>

namespace kaz::test_support {

// Sets name to value (or removes it when value is nullopt) and restores the
// previous state on destruction. The environment is process-wide: use it
// only while no other thread reads the variable.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace kaz::test_support
