#include "app/recording_scan.h"

#include <QCoreApplication>

#include "app/idle_capture_source.h"

namespace kaz {

namespace {

EngineHost::Services ScanServices(IActivitySink& activity, const IClock& clock, IMessageBox& messages,
                                  const IFingerprintMemory& memory, EngineActionQueue& actions,
                                  const IWindowState& window) {
  return EngineHost::Services{activity, clock, messages, memory, actions, actions.BalloonHidden(), window,
                              // A recording is fed at 11025 Hz whatever the compatibility setting.
                              [] { return false; }, {}, nullptr};
}

}  // namespace

RecordingScan::RecordingScan(IActivitySink& activity, IMessageBox& messages, const IFingerprintMemory& memory,
                             const SettingsModel& settings)
    : activity_(activity),
      actions_(activity, clock_),
      host_(ScanServices(activity, clock_, messages, memory, actions_, window_), std::make_unique<IdleCaptureSource>()),
      scanner_(host_.Server(), host_.Channel(), clock_),
      watcher_(host_.Server(), host_.Channel(), clock_, [this](const DetectionChange& change) {
        if (onChange_) onChange_(change);
      }) {
  host_.RefreshEngineCopies(settings.EngineCopies());
  host_.Channel().SetName(settings.channelName.toStdString());
  host_.Channel().SetSource(host_.Channel().Device(), 0);
}

RecordingScan::~RecordingScan() = default;

SongHistory& RecordingScan::AttachHistory(LogSettings settings, IEventFire* events,
                                          std::function<void(const HistoryEntry&)> entryWritten) {
  history_ = std::make_unique<SongHistory>(
      host_, SongHistory::Services{activity_, clock_, events, std::move(entryWritten)}, std::move(settings));
  scanner_.AddTimer(SongHistory::kTickMilliseconds / 1000.0, [this] { history_->Tick(); });
  return *history_;
}

void RecordingScan::Finish() {
  if (history_) history_->Close();
  host_.Stop();
}

bool RecordingScan::Run(TAudioReader& reader, TDateTime start, const std::function<bool(double)>& progress,
                        std::function<void(const DetectionChange&)> onChange) {
  onChange_ = std::move(onChange);
  scanner_.AddTimer(kCaptionSeconds, [this] { watcher_.Tick(); });
  host_.Channel().SetActive(true);
  bool complete = false;
  try {
    complete = scanner_.Scan(reader, start, progress);
  } catch (...) {
    // A recording damaged halfway still gets the entries of what was heard.
    Finish();
    throw;
  }
  Finish();
  watcher_.Tick();
  QCoreApplication::processEvents();
  return complete;
}

}  // namespace kaz
