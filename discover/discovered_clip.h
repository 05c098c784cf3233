#pragma once
// What the discovery finds: clips heard more than once, each with its plays.
#include <cstdint>
#include <vector>

#include "common/date_time.h"

namespace kaz {

// One play of a clip in the input.
struct ClipPlay {
  // Its first and last key (key numbers of the key cache).
  std::uint64_t firstKey = 0;
  std::uint64_t lastKey = 0;
  // When it began and ended.
  DateTime begin = 0;
  DateTime end = 0;
  // Where it begins and ends in the caller's stream, in samples of 11025 Hz
  // (end is one past the last sample), to cut its audio from the caller's audio.
  std::int64_t beginSample = 0;
  std::int64_t endSample = 0;
};

struct DiscoveredClip {
  int id = 0;                        // 1, 2, … in order of discovery; never reused
  std::vector<std::uint32_t> keys;   // of its latest play
  std::vector<ClipPlay> plays;       // in the order they were heard
  DateTime discoveredAt = 0;         // the end of the play that made it a clip
  // Plays heard before the keys of this run (a clip found in an earlier run
  // of the program): counted, but not placed in the key cache.
  int earlierPlays = 0;

  int PlayCount() const { return earlierPlays + static_cast<int>(plays.size()); }
  double Seconds() const { return static_cast<double>(keys.size()) * 128.0 / 11025.0; }
};

// A change the discovery reports: a clip found at its second play, a later
// play of a clip found before, or a clip given up to make room for a new one
// (the clip is gone when the event is seen).
struct DiscoveryEvent {
  enum class Kind { Found, PlayedAgain, Dropped };
  Kind kind = Kind::Found;
  int clipId = 0;
  // The play that was heard, in plays: the second for Found (the first is
  // plays[0]).
  int playIndex = 0;
};

}  // namespace kaz
