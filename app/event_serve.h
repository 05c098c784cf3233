#pragma once
// The table of user-defined events, the order in which they are listed, and
// their firing at the history's trigger moments.
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/event_data.h"
#include "history/event_fire.h"

namespace kaz {

// Starts the reaction of one event. Fire calls it under the engine lock, so
// an implementation must return at once and never wait for the engine.
class IEventStarter {
 public:
  virtual ~IEventStarter() = default;
  // placeholders: valid only during the call.
  virtual void Start(const NamedEvent& event, const PlaceholderList& placeholders) = 0;
};

// Outcome of Add and Rename.
enum class EventChange {
  Done,
  TooManyEvents,  // the list already holds 20 or more events
  BadName,        // empty, or a character other than A-Z, a-z, 0-9 and blank
  NameInUse,      // another event has this name, compared without regard to case
};

// The event table: up to 100 events in load or creation order, and the list
// that shows them (table indexes, sorted by Priority after FillList; added
// events at its end until the next FillList).
//
// Add, Rename, Delete and the moves change the table and the list only; Save
// puts the table into the settings store, Load/FillList drop unsaved changes.
//
// Ownership: the starter is borrowed and must outlive the table. Thread rule:
// window thread only.
class EventServe final : public IEventFire {
 public:
  static constexpr int kCapacity = 100;  // what a load can hold
  static constexpr int kAddLimit = 20;   // what the user may create

  // storeFile: the settings file. enabled: the "Enable events" option, asked
  // at every Fire. The table starts empty.
  EventServe(QString storeFile, IEventStarter& starter, std::function<bool()> enabled);

  int Count() const { return count_; }
  // Precondition: 0 <= index < Count().
  const NamedEvent& Event(int index) const { return events_[static_cast<std::size_t>(index)]; }
  // The listed events as table indexes, top first.
  const std::vector<int>& List() const { return list_; }

  // Appends the event to the table and its index to the end of the list. Its
  // Priority is replaced by the list position at which it appears. Refused
  // (table unchanged) with 20 or more listed events, a bad name or a name in
  // use.
  EventChange Add(const std::string& name, EventData data);

  // Gives entry index a new name and settings (its Priority is kept). Refused
  // for a bad name or a name that another event has. Precondition: valid index.
  EventChange Rename(int index, const std::string& name, EventData data);

  // Removes entry index and closes the gap: the entries behind it move one
  // slot down, priorities above the removed one drop by one, and the list
  // loses the entry's item while the other items follow their entries.
  // Precondition: valid index.
  void Delete(int index);

  // Exchange the priorities of the list item at row and its neighbour above
  // (MoveUp) or below (MoveDown), and swap the two items. Return false and
  // change nothing when there is no such neighbour or row is not in the list.
  bool MoveUp(int row);
  bool MoveDown(int row);

  // Replaces the table by the stored events, in the store's order, at most
  // 100. Throws RegistryError when a stored value cannot be read; the table
  // then holds the events read before it. The list is left empty.
  void Load();

  // Replaces the stored events by the table. Throws RegistryError when the
  // settings file cannot be written.
  void Save() const;

  // Load, then list the entries with priority 0 to Count()-1 by priority,
  // equal priorities in table order; other priorities are not listed. On a
  // load failure the list holds what was loaded and the error propagates.
  void FillList();

  // Starts, when events are enabled, every event of this trigger in priority
  // order (equal priorities in table order). Returns at once.
  void Fire(int trigger, const PlaceholderList& placeholders) override;

 private:
  bool NameInUse(const std::string& name, int except) const;
  void BuildList();

  QString storeFile_;
  IEventStarter& starter_;
  std::function<bool()> enabled_;
  int count_ = 0;
  std::array<NamedEvent, kCapacity> events_{};
  std::vector<int> list_;
};

}  // namespace kaz
