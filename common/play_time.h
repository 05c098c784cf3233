#pragma once
// Play-time text: whole minutes, ":" and two-digit seconds ("3:07"); from
// an hour on, hours, two-digit minutes and two-digit seconds ("3:00:36"); a
// negative duration shows as "0:00".
#include <string>

namespace kaz {

// seconds is rounded to whole seconds, halves to even.
std::string PlayTimeText(double seconds);

// Duration of `keyCount` keys at a hop of 128 samples of 11025 Hz audio.
constexpr double KeysToSeconds(long long keyCount) { return static_cast<double>(keyCount) * 128.0 / 11025.0; }

}  // namespace kaz
