#pragma once
// What a monitor run does with the song history besides showing it: the log
// file, the user's events and the spoken announcements, configured from the
// settings and the command line.
#include <memory>
#include <optional>
#include <string>

#include "app/engine_action_queue.h"
#include "app/event_serve.h"
#include "cli/cli_session.h"
#include "history/log_settings.h"

namespace kaz::cli {

struct HistoryOptions {
  // --log FILE: logging on, to this file. Otherwise the settings decide.
  std::optional<std::string> logFile;
  // --format FORMAT: the log line's format instead of the settings'.
  std::optional<std::string> logFormat;
  // --speak: announce new clips even when the settings do not.
  bool speak = false;
  // Whether the settings' events and announcements apply; a history export
  // runs without them.
  bool settingsReactions = true;
};

class HistoryReactions {
 public:
  // Reads the event table when events are enabled; a table that cannot be
  // read is reported as an error line and the run goes on without events.
  HistoryReactions(CliSession& session, const HistoryOptions& options);
  ~HistoryReactions();
  HistoryReactions(const HistoryReactions&) = delete;
  HistoryReactions& operator=(const HistoryReactions&) = delete;

  LogSettings Log() const { return log_; }
  // Null when no events are to fire.
  IEventFire* Events() { return events_; }
  // Speaks the clips that a scan's engine announces through `actions` (the
  // services' own engine is heard from its creation on).
  void ListenTo(EngineActionQueue& actions);
  // At the end of a run: waits until the queued announcements are spoken and
  // the events' web requests are answered (a few seconds at most for those),
  // or Ctrl+C.
  void Finish();

 private:
  CliSession& session_;
  LogSettings log_;
  // The session's event table, when events fire in this run.
  EventServe* events_ = nullptr;
  // Whether announcements are spoken in this run.
  bool speaking_ = false;
};

}  // namespace kaz::cli
