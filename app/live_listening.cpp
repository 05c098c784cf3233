/*
 * Wires the engine host, recorder, song history and detection watcher together and drives them
 * from two timers. Channel switches go to the host's channel and are announced through
 * channelSwitched with the state read back under the engine lock. The history tick passes straight
 * to SongHistory, while the caption tick reads the channel into a ChannelDisplay, emits it and
 * then ticks the watcher. Once Close has set closed_, switch requests return without touching the
 * channel.
 */
#include "app/live_listening.h"

#include <QCoreApplication>
#include <cmath>
#include <mutex>

#include "common/mutex_lock.h"

namespace kaz {

// Members initialise in declaration order: window_ and actions_ must come before host_, which is
// handed both, and recorder_ after host_, whose captures and engine lock it takes.
LiveListening::LiveListening(Services services, std::unique_ptr<ICaptureSource> capture, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      actions_(services_.activity, services_.clock),
      host_(EngineHost::Services{services_.activity,
                                 services_.clock,
                                 services_.messages,
                                 services_.memory,
                                 actions_,
                                 actions_.BalloonHidden(),
                                 window_,
                                 services_.compatibilityMode,
                                 [this](const std::string& text) { emit statusText(QString::fromStdString(text)); },
                                 nullptr},
            std::move(capture)),
      recorder_(host_.Captures(), host_, host_.Server().EngineLock()) {
  historyTimer_.setInterval(SongHistory::kTickMilliseconds);
  connect(&historyTimer_, &QTimer::timeout, this, &LiveListening::HistoryTick);
  captionTimer_.setInterval(kCaptionMilliseconds);
  connect(&captionTimer_, &QTimer::timeout, this, &LiveListening::CaptionTick);
}

LiveListening::~LiveListening() { Close(); }

void LiveListening::AttachHistory(LogSettings settings, IEventFire* events,
                                  std::function<void(const HistoryEntry&)> entryWritten) {
  history_ = std::make_unique<SongHistory>(
      host_, SongHistory::Services{services_.activity, services_.clock, events, std::move(entryWritten)},
      std::move(settings));
}

void LiveListening::SetHistorySettings(LogSettings settings) {
  // Without an attached history the settings are dropped, not kept for a later AttachHistory.
  if (history_) history_->SetSettings(std::move(settings));
}

void LiveListening::ConfigureChannel(const std::string& name, int splitMode, const DeviceInfo& device) {
  CaptureChannel& channel = host_.Channel();
  channel.SetName(name);
  channel.SetSource(device, splitMode);
}

void LiveListening::SetChannelName(const std::string& name) {
  host_.Channel().SetName(name);
}

std::string LiveListening::ChannelName() {
  return host_.Channel().DisplayName();
}

bool LiveListening::ChannelActive() {
  MutexLock lock(host_.Channel().EngineLock());
  return host_.Channel().Active();
}

void LiveListening::Start() {
  host_.Start();
  historyTimer_.start();
}

void LiveListening::StartCaptionTimer() { captionTimer_.start(); }

void LiveListening::SetChannelActive(bool on) {
  if (closed_) return;
  host_.Channel().SetActive(on);
  // Sends the state read back, not the one asked for, so listeners follow the channel itself.
  emit channelSwitched(ChannelActive());
}

void LiveListening::RestartChannel(const std::function<void()>& change) {
  // After Close this is false, so change still runs but the channel is not switched.
  const bool wasActive = !closed_ && ChannelActive();
  if (wasActive) SetChannelActive(false);
  if (change) change();
  if (wasActive) SetChannelActive(true);
}

void LiveListening::ActivateAllChannels() {
  if (closed_) return;
  host_.PauseEngine();
  try {
    host_.Channel().SetActive(true);
  } catch (...) {
    // The pause must be undone on failure too, or the engine would stay paused; the rethrow then
    // skips the signal and the "Listening..." line.
    host_.ResumeEngine();
    throw;
  }
  host_.ResumeEngine();
  emit channelSwitched(ChannelActive());
  services_.activity.PostActivity("Listening...", ActivityKind::Information, 0);
}

void LiveListening::DeactivateAllChannels() {
  if (closed_) return;
  host_.Channel().SetActive(false);
  emit channelSwitched(ChannelActive());
  services_.activity.PostActivity("Stopped...", ActivityKind::Information, 0);
}

ChannelDisplay LiveListening::ReadDisplay() {
  ChannelDisplay display;
  const DateTime now = services_.clock.Now();
  CaptureChannel& channel = host_.Channel();
  MutexLock lock(channel.EngineLock());
  display.active = channel.Active();
  display.integrity = channel.Recognition().Integrity;
  display.signal = channel.Recognition().Signal;
  DetectionRecord& detection = channel.Recognition().Detection;
  // With no detection, only active, integrity and signal are filled in.
  if (detection.IsNone()) return display;
  display.hasClip = true;
  display.title = detection.Title;
  // The clock difference is in days. A clip detected 10 seconds ago at position 20 gives 30; with
  // a duration of 120 the track position is a quarter of kTrackScale.
  const double seconds = (now - detection.DetectedAt) * kSecondsPerDay + detection.Position;
  // Guards the division: without a positive duration, trackPosition keeps its default.
  if (detection.Duration > 0) {
    display.trackPosition = static_cast<int>(std::lround(seconds / detection.Duration * ChannelDisplay::kTrackScale));
  }
  display.positionText = DetectionWatcher::PositionText(detection, now);
  // detection refers to the channel's own record, so this write needs the lock taken above.
  detection.PositionText = display.positionText;
  return display;
}

void LiveListening::WatchDetections(std::function<void(const DetectionChange&)> onChange) {
  watcher_ = std::make_unique<DetectionWatcher>(host_.Server(), host_.Channel(), services_.clock, std::move(onChange));
}

void LiveListening::HistoryTick() {
  if (history_) history_->Tick();
}

void LiveListening::CaptionTick() {
  emit displayChanged(ReadDisplay());
  if (watcher_) watcher_->Tick();
}

void LiveListening::Close() {
  if (closed_) return;
  // Set before the work, so that a repeated call, such as the destructor's, returns at once.
  closed_ = true;
  historyTimer_.stop();
  // The engine is paused before the history closes, and stopped only after that.
  host_.PauseEngine();
  if (history_) history_->Close();
  try {
    host_.Stop();
  } catch (...) {
    // Closing completes whatever the engine or the capture does.
  }
  // The engine's last requests (a tray hint, an announcement) are still
  // carried out; only the action queue's own events are delivered here, not
  // a nested round of every window event.
  QCoreApplication::sendPostedEvents(&actions_);
  captionTimer_.stop();
  // A last look, so that a watcher sees the channel go quiet.
  if (watcher_) watcher_->Tick();
}

}  // namespace kaz
