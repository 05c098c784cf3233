#pragma once
// The memory listing ("&Save memory listing as..."): the "Sound clips (%d)"
// line, then one line per listed clip in list order:
//   <tag>;<name>;<fingerprint file>;<duration>
// with the tag "[ENABLED]" or "[DISABLED]" and the duration as hours,
// minutes and seconds (see ListingDurationField). No quoting.
#include <string>
#include <vector>

#include "store/fingerprint_slots.h"

namespace kaz {

struct ListedClip {
  int slot;
  std::string duration;  // play-time text as shown in the list
};

// The duration field of a listing line from the play-time text that the
// list shows. Under an hour it is "00:" and that text ("00:3:07", minutes
// without a leading zero); from an hour on the list shows hours ("3:00:36")
// and the field holds them with at least two digits ("03:00:36"). Either
// way the field has three parts, hours first, as a reader of the column
// expects; a text of another shape is written behind "00:" unchanged.
std::string ListingDurationField(const std::string& playTime);

// The lines without line ends; `clips` in list order.
std::vector<std::string> MemoryListingLines(const FingerprintSlots& list, const std::vector<ListedClip>& clips);

}  // namespace kaz
