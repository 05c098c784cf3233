#pragma once
// One line of the activity list.
#include <string>

#include "common/activity_sink.h"
#include "common/date_time.h"

namespace kaz {

struct ActivityLine {
  DateTime time = 0;
  std::string text;  // UTF-8, at most 255 characters
  ActivityKind kind = ActivityKind::Information;
};

}  // namespace kaz
