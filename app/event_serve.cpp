/*
 * Keeps the events in a fixed table and, beside it, a list of table indexes that gives their
 * display order. Adding, deleting and moving keep the two in step: Priority records an entry's
 * place, so the list can be rebuilt from the table alone. Filling reads the settings file through
 * a short-lived EventReg and then builds the list; saving writes the whole table back. Firing
 * bypasses the list and scans the table, handing matching entries to the starter by Priority.
 */
#include "app/event_serve.h"

#include <algorithm>
#include <utility>

#include "app/event_reg.h"

namespace kaz {

namespace {

// Names become group names in the settings file: letters, digits and blanks
// are safe there, and an empty name would write into the parent group where
// no load finds it again.
bool IsGoodName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
  });
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

EventServe::EventServe(QString storeFile, IEventStarter& starter, std::function<bool()> enabled)
    : storeFile_(std::move(storeFile)), starter_(starter), enabled_(std::move(enabled)) {}

// An except of -1 matches no index, so Add checks the whole table; Rename passes its own index, so
// an event may keep its name or change only its case.
bool EventServe::NameInUse(const std::string& name, int except) const {
  for (int i = 0; i < count_; ++i) {
    if (i != except && SameNameIgnoringCase(Event(i).Name, name)) return true;
  }
  return false;
}

EventChange EventServe::Add(const std::string& name, EventData data) {
  // The limit counts the listed events, as the user sees them; the capacity
  // check guards the table itself after a large load.
  if (static_cast<int>(list_.size()) >= kAddLimit || count_ >= kCapacity) return EventChange::TooManyEvents;
  if (!IsGoodName(name)) return EventChange::BadName;
  if (NameInUse(name, -1)) return EventChange::NameInUse;
  data.Priority = static_cast<std::int32_t>(list_.size());
  events_[static_cast<std::size_t>(count_)] = NamedEvent{name, std::move(data)};
  list_.push_back(count_);
  ++count_;
  return EventChange::Done;
}

EventChange EventServe::Rename(int index, const std::string& name, EventData data) {
  if (!IsGoodName(name)) return EventChange::BadName;
  if (NameInUse(name, index)) return EventChange::NameInUse;
  NamedEvent& entry = events_[static_cast<std::size_t>(index)];
  data.Priority = entry.Data.Priority;
  entry = NamedEvent{name, std::move(data)};
  return EventChange::Done;
}

// With priorities 2, 0, 1 and list 1, 2, 0, deleting index 1 leaves priorities 1, 0 and list 1, 0.
void EventServe::Delete(int index) {
  const std::int32_t removed = Event(index).Data.Priority;
  std::move(events_.begin() + index + 1, events_.begin() + count_, events_.begin() + index);
  --count_;
  events_[static_cast<std::size_t>(count_)] = NamedEvent{};
  for (int i = 0; i < count_; ++i) {
    std::int32_t& p = events_[static_cast<std::size_t>(i)].Data.Priority;
    if (p > removed) --p;
  }
  // Must come before the indexes shift: afterwards the item of the next entry would equal index
  // and be erased too.
  list_.erase(std::remove(list_.begin(), list_.end(), index), list_.end());
  for (int& item : list_) {
    if (item > index) --item;
  }
}

bool EventServe::MoveUp(int row) {
  if (row < 1 || row >= static_cast<int>(list_.size())) return false;
  const auto r = static_cast<std::size_t>(row);
  // The priorities swap along with the items, so a later BuildList or Save keeps the new order.
  std::swap(events_[static_cast<std::size_t>(list_[r])].Data.Priority,
            events_[static_cast<std::size_t>(list_[r - 1])].Data.Priority);
  std::swap(list_[r], list_[r - 1]);
  return true;
}

bool EventServe::MoveDown(int row) {
  if (row < 0 || row + 1 >= static_cast<int>(list_.size())) return false;
  return MoveUp(row + 1);
}

void EventServe::Load() {
  EventReg reg(storeFile_);
  const std::vector<std::string> names = reg.ListNames();
  count_ = 0;
  events_.fill(NamedEvent{});
  list_.clear();
  for (const std::string& name : names) {
    if (count_ >= kCapacity) break;
    EventData data = reg.ReadEvent(name);
    events_[static_cast<std::size_t>(count_)] = NamedEvent{name, std::move(data)};
    // Counted only once the read succeeded, so a throw leaves count_ covering complete entries.
    ++count_;
  }
}

void EventServe::Save() const {
  EventReg reg(storeFile_);
  // Clears the groups of deleted or renamed events, which writing the table alone would leave
  // behind.
  reg.DeleteAll();
  for (int i = 0; i < count_; ++i) reg.WriteEvent(Event(i).Name, Event(i).Data);
  reg.Flush();
}

// Each outer pass collects one priority: 1, 0, 1 gives the list 1, 0, 2.
void EventServe::BuildList() {
  list_.clear();
  for (int p = 0; p < count_; ++p) {
    for (int j = 0; j < count_; ++j) {
      if (Event(j).Data.Priority == p) list_.push_back(j);
    }
  }
}

void EventServe::FillList() {
  try {
    Load();
  } catch (...) {
    BuildList();
    throw;
  }
  BuildList();
}

void EventServe::Fire(int trigger, const PlaceholderList& placeholders) {
  if (!enabled_ || !enabled_()) return;
  std::vector<int> chosen;
  for (int i = 0; i < count_; ++i) {
    if (Event(i).Data.Event == trigger) chosen.push_back(i);
  }
  // The indexes were gathered in table order, which the stable sort keeps for equal priorities.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [this](int a, int b) { return Event(a).Data.Priority < Event(b).Data.Priority; });
  for (int i : chosen) starter_.Start(Event(i), placeholders);
}

}  // namespace kaz
