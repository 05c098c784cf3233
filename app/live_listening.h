#pragma once
// LiveListening: live recognition as the running program wires it, for the
// desktop window and the command-line monitor alike — the engine host on its
// capture source, the engine's requests on the Qt event queue, the song
// history with its 500 ms timer, the caption watch every 250 ms, and the
// order in which all of it closes.
//
// It is built in the order the program starts: the engine (thread not yet
// running, channel 0 off) at construction, the song history when attached,
// the engine thread with Start, the caption timer with StartCaptionTimer.
//
// Views never touch the engine: they call the operations here and react to
// the signals.
//
// Thread rules: window thread only (the thread that constructs it). The
// engine lock (Host().Server().EngineLock()) guards the channel's fields;
// every read and write of them here takes it.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/channel_display.h"
#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/fpt_recorder.h"
#include "app/song_history.h"
#include "app/window_state_flags.h"
#include "audio/device_info.h"

namespace kaz {

class LiveListening : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCaptionMilliseconds = 250;

  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    // Shows a sound input that cannot be opened.
    IMessageBox& messages;
    const IFingerprintMemory& memory;
    // The process-wide compatibility mode flag; empty stands for false.
    std::function<bool()> compatibilityMode;
  };

  // Builds the engine around capture (not null); the engine thread does not
  // run yet and channel 0 is off. Every reference must outlive this object.
  LiveListening(Services services, std::unique_ptr<ICaptureSource> capture, QObject* parent = nullptr);
  // Runs Close if it has not run.
  ~LiveListening() override;

  // Attaches the song history (once, before Start). Its trigger moments go
  // to events (null: none); entryWritten (may be empty) hears of every entry.
  void AttachHistory(LogSettings settings, IEventFire* events,
                     std::function<void(const HistoryEntry&)> entryWritten = {});
  // New settings for the history (the preferences changed).
  void SetHistorySettings(LogSettings settings);

  // The channel's name, part of the input and device; the device must be
  // resolved already (DeviceList). Takes effect the next time the channel is
  // switched on.
  void ConfigureChannel(const std::string& name, int splitMode, const DeviceInfo& device);
  void SetChannelName(const std::string& name);
  std::string ChannelName();
  bool ChannelActive();
  // Hands the settings to the engine under the engine lock.
  void RefreshEngineCopies(const EngineSettings& settings) { host_.RefreshEngineCopies(settings); }

  // Resumes the engine thread and starts the song history's timer.
  void Start();
  // Starts the 250 ms caption timer (the end of start-up).
  void StartCaptionTimer();

  // The channel's check box.
  void SetChannelActive(bool on);
  // The capture is set up when the channel starts, so a change of its
  // source or format takes effect by switching the channel off, making the
  // change (change may be empty) and switching it on again when it was on.
  void RestartChannel(const std::function<void()>& change);
  // "Activate &all channels": with the engine paused every channel is
  // switched on; "Listening..." (kind 2).
  void ActivateAllChannels();
  // "&Deactivate all channels": every channel off; "Stopped..." (kind 2).
  void DeactivateAllChannels();

  // The caption timer's work, once: reads the channel under the engine lock
  // and stores the position text it shows in the detection record.
  ChannelDisplay ReadDisplay();

  // The close order: the history's timer stops, the engine is paused, the
  // history writes its pending entries, the engine thread ends, the caption
  // timer stops and the channel is switched off. Failures while switching
  // off are swallowed so that closing always completes.
  void Close();

  // Hears of every change of the recognised clip (at caption ticks).
  void WatchDetections(std::function<void(const DetectionChange&)> onChange);

  // The two timers' work, once each, for a front end that runs them in its
  // own timeline instead (a recording's scan): the caption timer's (the
  // display read, the detections watched) and the song history's tick.
  void CaptionTick();
  void HistoryTick();

  EngineHost& Host() { return host_; }
  // The recordings of "&Capture from audio in...", kept in the engine's
  // capture list.
  FptRecorder& Recorder() { return recorder_; }
  EngineActionQueue& Actions() { return actions_; }
  WindowStateFlags& WindowState() { return window_; }
  // The thread id of the running engine thread (for its priority); 0
  // before Start.
  int EngineThreadId() { return host_.Server().ThreadId(); }

 signals:
  // Every caption tick, after the display was read.
  void displayChanged(const kaz::ChannelDisplay& display);
  // "Engine paused", or "" when the last pause ends.
  void statusText(const QString& text);
  // The channel was switched on or off through this object.
  void channelSwitched(bool active);

 private:
  Services services_;
  WindowStateFlags window_;
  EngineActionQueue actions_;
  EngineHost host_;
  FptRecorder recorder_;
  std::unique_ptr<SongHistory> history_;
  std::unique_ptr<DetectionWatcher> watcher_;
  QTimer historyTimer_;
  QTimer captionTimer_;
  bool closed_ = false;
};

}  // namespace kaz
