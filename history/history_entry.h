#pragma once
// One song history entry as numbers, for front ends that present the history
// in their own form (the activity line and the log line are its texts).
#include <string>

#include "common/date_time.h"

namespace kaz {

struct HistoryEntry {
  std::string title;
  std::string channel;  // the channel's display name
  // The moment the clip was first heard; the activity line carries it too.
  DateTime firstDetectedAt = 0;
  // Whole seconds into the clip, as the entry's texts show them.
  double begin = 0;
  double end = 0;
  // end - begin, but never more than the time from the first to the last
  // match plus one match window; negative when an older match of the play
  // came last.
  double duration = 0;
};

}  // namespace kaz
