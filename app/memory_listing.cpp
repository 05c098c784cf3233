#include "app/memory_listing.h"

namespace kaz {

std::vector<std::string> MemoryListingLines(const FingerprintSlots& list, const std::vector<ListedClip>& clips) {
  std::vector<std::string> lines;
  lines.reserve(clips.size() + 1);
  lines.push_back("Sound clips (" + std::to_string(clips.size()) + ")");
  for (const ListedClip& clip : clips) {
    const FingerprintSlot* entry = list.Entry(clip.slot);
    if (entry == nullptr || !entry->Fingerprint()) continue;
    const IFingerprint& fingerprint = *entry->Fingerprint();
    const char* tag = fingerprint.Enabled() ? "[ENABLED]" : "[DISABLED]";
    lines.push_back(std::string(tag) + ";" + fingerprint.Name() + ";" + entry->Path() + ";00:" + clip.duration);
  }
  return lines;
}

}  // namespace kaz
