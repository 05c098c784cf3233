#pragma once
// IProgramFront: the front end's part of the program's start-up. The
// start-up (ProgramServices::StartUp) runs its steps in the program's fixed
// order; at the steps that belong to the window (its size, the tray, drops,
// the minimise, the caption, the menus) it calls the front end, and after
// creating a service that views connect to it hands that service over.
//
// Thread rule: called on the window thread, during StartUp only. Every
// method does nothing by default, so a front end without a window (tests,
// tools) implements only what it shows.
#include <QString>

namespace kaz {

class EventServe;
class ExtractionService;
class FingerprintLibrary;
class LiveListening;

class IProgramFront {
 public:
  virtual ~IProgramFront() = default;

  // "size constraints": fit the window's size limits to its panels.
  virtual void FitSize() {}
  // "tray icon": create the tray icon (not shown yet).
  virtual void CreateTray() {}
  // End of "fingerprint memory": the library and the extraction exist.
  virtual void LibraryCreated(FingerprintLibrary&, ExtractionService&) {}
  // "accept dropped files".
  virtual void AcceptDrops() {}
  // End of "event table": the event table exists (not loaded yet).
  virtual void EventsCreated(EventServe&) {}
  // End of "engine thread": live listening exists, its thread not running.
  virtual void EngineCreated(LiveListening&) {}
  // "minimise routing": from now on a minimise may go to the tray.
  virtual void RouteMinimise() {}
  // "caption": the main window's caption.
  virtual void ShowCaption() {}
  // End of "timers and menus", after the caption timer started: commands
  // may run from now on.
  virtual void EnableCommands() {}
};

}  // namespace kaz
