#pragma once
// IEventFire: where the song history reports its trigger moments (the user's
// events run from there).
#include <string>
#include <utility>
#include <vector>

namespace kaz {

// Placeholder and value, e.g. {"%title", "Artist - Song"}; values are UTF-8.
using PlaceholderList = std::vector<std::pair<std::string, std::string>>;

// Trigger numbers.
inline constexpr int kTriggerSongDetected = 0;
inline constexpr int kTriggerSongLogged = 1;
inline constexpr int kTriggerIdleStart = 2;
inline constexpr int kTriggerIdleEnd = 3;

// Fire is called on the window thread with the engine lock held; it must
// return at once (start whatever it starts without waiting for it).
class IEventFire {
 public:
  virtual ~IEventFire() = default;
  virtual void Fire(int trigger, const PlaceholderList& placeholders) = 0;
};

// Used while no event table exists.
class NoEventFire final : public IEventFire {
 public:
  void Fire(int, const PlaceholderList&) override {}
};

}  // namespace kaz
