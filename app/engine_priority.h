#pragma once
// The engine thread's scheduling priority, as "Engine task &priority" sets
// it once at start-up: below normal, normal and above normal are the nice
// values +5, 0 and −5 of the engine thread alone.
#include <optional>

#include "app/settings_model.h"
#include "common/activity_sink.h"

namespace kaz {

class EnginePriority {
 public:
  static constexpr int kBelowNormalNice = 5;
  static constexpr int kAboveNormalNice = -5;

  // The nice value of a list entry.
  static int NiceValue(SettingsModel::Priority priority);

  // Gives the thread (a kernel thread id) the entry's nice value. No entry
  // (a stored priority out of range) leaves the thread as it is. A raise that
  // the system refuses (no privilege) leaves it at normal and is reported as
  // an attention line; other failures as an error line. Returns the nice
  // value the thread has afterwards, or nullopt when it was left alone.
  static std::optional<int> Apply(int threadId, std::optional<SettingsModel::Priority> priority,
                                  IActivitySink& activity);
};

}  // namespace kaz
