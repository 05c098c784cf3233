#pragma once
// Activity lines: the program's running report to the user (the activity list
// of the main window, the terminal of the command-line front end).
#include <string>

#include "common/date_time.h"

namespace kaz {

enum class ActivityKind : int {
  // A recurring sound clip was found.
  Discovery = 1,
  Information = 2,
  Attention = 3,
  Error = 4,
  HistoryEntry = 5,
};

// Receives activity lines. Any thread may call PostActivity; an implementation
// delivers the lines to the user in the order they were posted.
class IActivitySink {
 public:
  virtual ~IActivitySink() = default;
  // text is UTF-8.
  virtual void PostActivity(const std::string& text, ActivityKind kind, DateTime time) = 0;
};

}  // namespace kaz
