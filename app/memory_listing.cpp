/*
 * Turns the listed clips into text lines, looking up each clip's slot for its name and file and
 * bringing its duration to three parts.
 */
#include "app/memory_listing.h"

#include <algorithm>

namespace kaz {

std::string ListingDurationField(const std::string& playTime) {
  if (std::count(playTime.begin(), playTime.end(), ':') != 2) return "00:" + playTime;
  const std::size_t hoursEnd = playTime.find(':');
  // The first colon's position is the number of hour digits: "3:00:36" gives 1 and gets one zero,
  // "12:00:36" gives 2 and stays.
  return hoursEnd < 2 ? std::string(2 - hoursEnd, '0') + playTime : playTime;
}

std::vector<std::string> MemoryListingLines(const FingerprintSlots& list, const std::vector<ListedClip>& clips) {
  std::vector<std::string> lines;
  lines.reserve(clips.size() + 1);
  lines.push_back("Sound clips (" + std::to_string(clips.size()) + ")");
  for (const ListedClip& clip : clips) {
    const FingerprintSlot* entry = list.Entry(clip.slot);
    // A slot without an entry or a fingerprint gives no line.
    if (entry == nullptr || !entry->Fingerprint()) continue;
    const IFingerprint& fingerprint = *entry->Fingerprint();
    const char* tag = fingerprint.Enabled() ? "[ENABLED]" : "[DISABLED]";
    lines.push_back(std::string(tag) + ";" + fingerprint.Name() + ";" + entry->Path() + ";" +
                    ListingDurationField(clip.duration));
  }
  return lines;
}

}  // namespace kaz
