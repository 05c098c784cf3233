#include "cli/history_reactions.h"

#include <QDeadlineTimer>
#include <chrono>

#include "app/settings_store.h"
#include "audio/sound_output_probe.h"
#include "history/espeak_voice.h"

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

  if (options.settingsReactions && session.Settings().eventsEnabled) {
    launcher_ = std::make_unique<EventLauncher>(session.Activity(), session.Clock());
    events_ = std::make_unique<EventServe>(SettingsStore::UserStoreFile(), *launcher_,
                                           [&session] { return session.Settings().eventsEnabled; });
    try {
      events_->Load();
    } catch (const std::exception& error) {
      session.Activity().PostActivity(std::string("Events are off for this run: ") + error.what(),
                                      ActivityKind::Error, 0);
      events_.reset();
    }
  }

  if (options.speak || (options.settingsReactions && session.Settings().announce)) {
    IActivitySink& activity = session.Activity();
    if (!TSoundOutputProbe::Available()) {
      activity.PostActivity("No sound output (no sound server answers and no sound card plays): new clips are "
                            "not announced",
                            ActivityKind::Attention, 0);
      return;
    }
    announcer_ = std::make_unique<Announcer>([] { return std::make_unique<EspeakVoice>(); },
                                             [&activity](const std::string& reason) {
                                               activity.PostActivity(reason, ActivityKind::Error, 0);
                                             });
    announcer_->SetEnabled(true);
  }
}

HistoryReactions::~HistoryReactions() = default;

void HistoryReactions::ListenTo(EngineActionQueue& actions) {
  if (!announcer_) return;
  QObject::connect(&actions, &EngineActionQueue::announce,
                   [this](const QString& title, const QString&) { announcer_->Announce(title.toStdString()); });
}

void HistoryReactions::Finish() {
  if (announcer_) {
    while (!announcer_->WaitIdle(std::chrono::milliseconds(100)) && !InterruptCatcher::Interrupted()) {
    }
  }
  if (launcher_) {
    QDeadlineTimer deadline(kRequestWaitMilliseconds);
    while (launcher_->PendingRequests() > 0 && !deadline.hasExpired() && !InterruptCatcher::Interrupted()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  session_.Flush();
}

}  // namespace kaz::cli
