#pragma once
// The memory listing ("&Save memory listing as..."): the "Sound clips (%d)"
// line, then one line per listed clip in list order:
//   <tag>;<name>;<fingerprint file>;00:<duration>
// with the tag "[ENABLED]" or "[DISABLED]" and the duration as play-time
// text (so "00:3:07"). No quoting.
#include <string>
#include <vector>

#include "store/fingerprint_slots.h"

namespace kaz {

struct ListedClip {
  int slot;
  std::string duration;  // play-time text as shown in the list
};

// The lines without line ends; `clips` in list order.
std::vector<std::string> MemoryListingLines(const FingerprintSlots& list, const std::vector<ListedClip>& clips);

}  // namespace kaz
