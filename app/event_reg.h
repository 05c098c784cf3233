#pragma once
// Storage of the event definitions in the settings store.
#include <QString>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/event_data.h"

class QSettings;

namespace kaz {

// A stored event value that is missing or not an integer, or a store that
// cannot be written.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The events in the settings file: group "Events" holds one subgroup per
// event, named like the event, with the values "Event" (integer), "Command"
// (text), "Hidden" (integer 0 or 1) and "Priority" (integer).
//
// Each object opens the file for its lifetime; changes reach the file at the
// latest when it is destroyed. Thread rule: window thread only.
class EventReg {
 public:
  // storeFile: the settings file; it and its folder need not exist yet.
  explicit EventReg(const QString& storeFile);
  EventReg(const EventReg&) = delete;
  EventReg& operator=(const EventReg&) = delete;
  ~EventReg();

  // Writes the four values of the event under its name. Precondition: name
  // is not empty and holds no "/" or "\" (it would name a different group).
  void WriteEvent(const std::string& name, const EventData& data);

  // Reads the four values of the named event. A missing "Command" reads as
  // empty text. Throws RegistryError when "Event", "Hidden" or "Priority" is
  // missing or not an integer.
  EventData ReadEvent(const std::string& name) const;

  // The names of the stored events, in the order the store enumerates them.
  std::vector<std::string> ListNames() const;

  // Removes every stored event.
  void DeleteAll();

  // Writes pending changes to the file. Throws RegistryError when the file
  // cannot be written.
  void Flush();

 private:
  std::unique_ptr<QSettings> store_;
};

}  // namespace kaz
