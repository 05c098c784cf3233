#pragma once
// DetectionRecord: a channel's detection record — what it is playing.
#include <cstdint>
#include <limits>
#include <string>

#include "common/date_time.h"

namespace kaz {

// The serial of "no clip".
inline constexpr std::int64_t kNoClipSerial = std::numeric_limits<std::int64_t>::max();

struct DetectionRecord {
  // Name of the recognised fingerprint (UTF-8); empty when no clip.
  std::string Title;
  // Text shown behind the title on the channel panel.
  std::string PositionText;
  // Serial the fingerprint memory gave the fingerprint; kNoClipSerial: none.
  std::int64_t Serial = kNoClipSerial;
  // Seconds into the clip at which the heard audio matched.
  float Position = 0;
  // Length of the clip in seconds.
  float Duration = 0;
  // Moment at which the matched audio was heard.
  DateTime DetectedAt = 0;
  // Set by the recognition step while it rewrites the record.
  std::uint8_t Updating = 0;

  bool IsNone() const { return Serial == kNoClipSerial; }
  bool SameClip(const DetectionRecord& other) const { return Serial == other.Serial; }
  // Empties the strings, sets every number to 0 and the serial to none.
  void Reset() { *this = DetectionRecord{}; }
};

}  // namespace kaz
