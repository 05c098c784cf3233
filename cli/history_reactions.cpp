/*
 * Combines the settings with the command line's options once, in the constructor, and keeps the
 * result for the run: the log settings, the event table and whether to speak. ListenTo and Finish
 * then act only on what was switched on there. The speech and event objects are obtained through
 * the session, which is held by reference and must outlive this object.
 */
#include "cli/history_reactions.h"

#include <QDeadlineTimer>
#include <chrono>

#include "app/event_launcher.h"
#include "audio/sound_output_probe.h"
#include "history/announcer.h"

namespace kaz::cli {

namespace {
constexpr int kRequestWaitMilliseconds = 5000;
}

HistoryReactions::HistoryReactions(CliSession& session, const HistoryOptions& options)
    : session_(session), log_(session.Settings().HistoryCopies()) {
  if (options.logFile) {
    log_.logging = true;
    log_.logFile = *options.logFile;
  }
  if (options.logFormat) log_.logFormat = *options.logFormat;

  // The services are created in the program's order: the speech queue
  // before the event table.
  ProgramServices& services = session.Services();
  // An explicit request to speak counts even when settingsReactions is false; the stored setting
  // does not.
  const bool speak = options.speak || (options.settingsReactions && session.Settings().announce);
  if (speak) {
    if (SoundOutputProbe::Available()) {
      services.CreateSpeech();
      // For this run only: the settings are not written back.
      session.Settings().announce = true;
      speaking_ = true;
    } else {
      session.Activity().PostActivity(
          "No sound output (no sound server answers and no sound card plays): new clips are not announced",
          ActivityKind::Attention, 0);
    }
  }

  if (options.settingsReactions && session.Settings().eventsEnabled) {
    services.CreateEvents();
    try {
      services.Events()->Load();
      // Set only after Load has returned, so a table that failed to load leaves events_ null and
      // Finish skips the launcher.
      events_ = services.Events();
    } catch (const std::exception& error) {
      session.Activity().PostActivity(std::string("Events are off for this run: ") + error.what(),
                                      ActivityKind::Error, 0);
    }
  }
}

HistoryReactions::~HistoryReactions() = default;

void HistoryReactions::ListenTo(EngineActionQueue& actions) {
  if (speaking_) session_.Services().SpeakAnnouncements(actions);
}

void HistoryReactions::Finish() {
  Announcer* announcer = speaking_ ? session_.Services().Speech() : nullptr;
  if (announcer != nullptr) {
    // Waits in steps of 100 ms, so that Ctrl+C is noticed while a long queue is still being
    // spoken.
    while (!announcer->WaitIdle(std::chrono::milliseconds(100)) && !InterruptCatcher::Interrupted()) {
    }
  }
  EventLauncher* launcher = events_ != nullptr ? session_.Services().Launcher() : nullptr;
  if (launcher != nullptr) {
    QDeadlineTimer deadline(kRequestWaitMilliseconds);
    // Ends at the first of three: no request pending, 5 seconds gone, or Ctrl+C. Qt events are
    // processed inside the loop because this thread does not get back to an event loop while it
    // waits.
    while (launcher->PendingRequests() > 0 && !deadline.hasExpired() && !InterruptCatcher::Interrupted()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  session_.Flush();
}

}  // namespace kaz::cli
