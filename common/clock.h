#pragma once
// The source of "now" for everything that time-stamps or waits: the wall clock
// when listening live, the recording's own timeline when scanning a file, a
// fake in tests.
#include "common/date_time.h"

namespace kaz {

class IClock {
 public:
  virtual ~IClock() = default;
  virtual DateTime Now() const = 0;
};

class SystemClock final : public IClock {
 public:
  DateTime Now() const override { return ToDateTime(std::chrono::system_clock::now()); }
};

}  // namespace kaz
