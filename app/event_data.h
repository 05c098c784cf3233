#pragma once
// One user-defined event: a name and the reaction to one of the history's
// four triggers.
#include <cstdint>
#include <string>

namespace kaz {

// The history's trigger moments; the number is what the settings store keeps.
enum class EventTrigger : std::uint8_t {
  SongDetected = 0,
  SongLogged = 1,
  IdleStart = 2,
  IdleEnd = 3,
};

// The settings of one event. Command is UTF-8 and may hold the placeholders
// of its trigger ("%title", "%date", ...).
struct EventData {
  std::uint8_t Event = 0;     // trigger number, 0 to 3; other numbers never fire
  std::string Command;        // command line or http/https address
  bool Hidden = false;        // start without a visible window / in the background
  std::int32_t Priority = 0;  // position in the list, 0 first

  friend bool operator==(const EventData&, const EventData&) = default;
};

// One table entry; Name (UTF-8) is also the event's key in the settings store.
struct NamedEvent {
  std::string Name;
  EventData Data;

  friend bool operator==(const NamedEvent&, const NamedEvent&) = default;
};

}  // namespace kaz
