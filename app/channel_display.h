#pragma once
// What the channel panel shows of a channel at one caption tick.
#include <string>

namespace kaz {

struct ChannelDisplay {
  // The track bar's scale: a clip that has played to its end shows 2000.
  static constexpr int kTrackScale = 2000;

  bool active = false;
  int integrity = 0;  // 0 … 100
  int signal = 0;     // level of the last step
  // False while no clip is recognised: the panel says so in italics.
  bool hasClip = false;
  std::string title;         // UTF-8, as the fingerprint is named
  std::string positionText;  // "1:05", or "ended" past the clip's end
  // Seconds into the clip that should be playing now × 2000 / its duration,
  // rounded (may exceed 2000 once the clip is over).
  int trackPosition = 0;
};

}  // namespace kaz
