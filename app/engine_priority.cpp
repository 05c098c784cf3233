/*
 * Translates a priority entry into a nice value and applies it to one kernel thread, with normal
 * priority as the fallback when permission is refused.
 */
#include "app/engine_priority.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kaz {

int EnginePriority::NiceValue(SettingsModel::Priority priority) {
  switch (priority) {
    case SettingsModel::Priority::Low:
      return kBelowNormalNice;
    case SettingsModel::Priority::High:
      return kAboveNormalNice;
    case SettingsModel::Priority::Medium:
      break;
  }
  return 0;
}

std::optional<int> EnginePriority::Apply(int threadId, std::optional<SettingsModel::Priority> priority,
                                         IActivitySink& activity) {
  // setpriority takes id 0 as the caller itself, so an unset id would change the wrong thread.
  if (!priority || threadId <= 0) return std::nullopt;
  const int nice = NiceValue(*priority);
  // On Linux PRIO_PROCESS with a thread id sets that one thread's nice value.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice) == 0) return nice;
  // Saved at once, because the calls below can overwrite errno.
  const int error = errno;
  // High asks for −5; without the privilege this branch is taken and 0 is returned.
  if (error == EACCES || error == EPERM) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), 0);
    activity.PostActivity(
        "The engine runs at normal priority: raising it to above normal needs a privilege this user does not have",
        ActivityKind::Attention, 0);
    return 0;
  }
  activity.PostActivity(std::string("Could not set the engine task priority: ") + std::strerror(error),
                        ActivityKind::Error, 0);
  return std::nullopt;
}

}  // namespace kaz
