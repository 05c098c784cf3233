#pragma once
// ProgramServices: the services of the running program — the fingerprint
// memory with its extraction and file dispatch, the speech queue, the event
// table, live listening (the engine) — with the order in which they start
// and close. The desktop window and the command line's commands build their
// services here; the window adds its widgets through IProgramFront and the
// signals of the services it is handed.
//
// Start order (StartUp, the desktop program): the tray icon, the welcome
// line, the fingerprint memory (library, extraction), the speech queue, the
// event table, the engine (live listening, its thread not running), the key
// index's dispatcher, the song history, the settings read and written back,
// the channel's device, the event definitions, the engine resumed and given
// its priority, the finder of recurring clips (Tolvane) on the engine's
// keys, the command line's names, the key index ordered, the fingerprint
// folder read (with "LoadAtStart"), the clips Tolvane found in earlier runs,
// the channels switched on (with "ListenAtStart"), the caption timer. The
// command line runs the same steps (the Create… methods) in the same order,
// leaving out what it has no use for.
//
// Close order: Close lets the engine's keys go from the finder of recurring
// clips and ends it (its cache saved), then ends live listening (engine paused, the history's
// pending entries written, engine thread ended, channel off) while every
// other service still exists; the destructor then frees the dispatcher, the
// extraction, the library, the event table, the speech queue (its thread
// stopped) and the engine, in this order. A front end closes the services
// before it frees anything their queued events reach (the tray, the views).
//
// Ownership: owns every service it creates and the job queue through which
// the work that changes the fingerprint memory runs, one job at a time; the
// Services references are the front end's and must outlive this object.
//
// Thread rule: window thread only (the thread that creates it).
#include <QObject>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/activity_log.h"
#include "app/device_resolver.h"
#include "app/engine_pause_relay.h"
#include "app/memory_status.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/iwait_dialog.h"
#include "common/message_box.h"
#include "common/sound_clips_view.h"
#include "engine/capture_source.h"
#include "history/announcer.h"
#include "history/history_entry.h"
#include "history/log_settings.h"

namespace kaz {

class EngineActionQueue;
class EventLauncher;
class EventServe;
class ExtractionService;
class FileDispatcher;
class FingerprintLibrary;
class IEventFire;
class IProgramFront;
class ChannelSourceChoice;
class JobQueue;
class LiveListening;
class SettingsStore;
class TolvaneService;

class ProgramServices : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kWelcome = "Welcome to KaZiderOD! Please see the information in Help/About";
  // More names than this at once defer the key index's ordering to the end.
  static constexpr int kBulkFileCount = 48;

  // The front end's services; all must outlive this object.
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    IWaitDialog& wait;
    IMessageBox& messages;
    ISoundClipsView& clips;
    const IMemoryStatus& memory;
    SettingsStore& settings;
  };

  // What the program takes from its surroundings; tests replace parts.
  struct Options {
    // Makes channel 0's capture for StartUp; empty: the sound server's input.
    std::function<std::unique_ptr<ICaptureSource>()> captureSource;
    // Told the name of each start-up step as it begins (tests).
    std::function<void(const QString& step)> startUpStep;
    // Makes the speech thread's voice; empty: espeak-ng.
    Announcer::VoiceFactory voice;
    // The process-wide compatibility mode flag; empty stands for false.
    std::function<bool()> compatibilityMode;
    // Lists the sound inputs (on a worker thread); empty: the sound server's.
    DeviceResolver::Enumerator devices;
  };

  ProgramServices(Services services, Options options, QObject* parent = nullptr);
  // Runs Close, then frees the services in the close order.
  ~ProgramServices() override;
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  // The desktop program's start-up: runs once, before the event loop.
  // arguments are the command line's file names. Each step's name goes to
  // Options::startUpStep as it begins.
  void StartUp(const QStringList& arguments, IProgramFront& front);
  bool Started() const { return started_; }

  // The steps, each run once and in this order; StartUp runs them all, the
  // command line the ones it needs.
  // The fingerprint memory and the extraction into it.
  void CreateLibrary();
  // The speech queue (off until the settings enable it).
  void CreateSpeech();
  // The event table on the settings file; fires while the settings enable
  // events.
  void CreateEvents();
  // Live listening on capture (not null), its thread not running. The
  // library's engine pause and hit records reach this engine from now on,
  // and the speech queue (when it exists) speaks its announcements.
  // compatibilityMode: the capture's rate flag; empty: the Options' flag.
  void CreateEngine(std::unique_ptr<ICaptureSource> capture, std::function<bool()> compatibilityMode = {});
  // The dispatcher of dropped and handed-over names.
  void CreateDispatcher();
  // The song history; its trigger moments go to the event table when it
  // exists, and entryWritten (may be empty) hears of every entry.
  void AttachHistory(std::function<void(const HistoryEntry&)> entryWritten = {});
  // Reads the settings and writes them back (a failed write is shown), then
  // hands the history its settings.
  void ReadAndWriteSettings();
  // Channel 0's name, mode and device from the settings, without waiting
  // for the sound server: the channel knows its device by name at once and
  // gets the resolved record when the list arrives (a device name not found
  // keeps the default input); see ChannelSourceChoice.
  void ResolveChannelDevice();
  // Loads the event definitions (a failure is reported in the activity list).
  void LoadEvents();
  // The finder of recurring clips, on channel 0's keys as the settings say,
  // its cache and clips in `folder` (empty: TolvaneService::DefaultFolder());
  // each clip found is loaded as an unnamed fingerprint through the job queue.
  void CreateTolvane(std::filesystem::path folder = {});
  // Posts a job that loads the clips found in earlier runs (the Tolvane
  // folder's unnamed fingerprints) into the memory.
  void LoadEarlierClips();
  // Posts a job that reads every fingerprint file of the fingerprint folder
  // into the memory as the reload command does (by name, one file per turn
  // of the event loop under the wait dialog, the engine paused meanwhile,
  // the key index ordered at the end), but beside what the memory holds:
  // nothing is emptied, and a name loaded already (a file the command line
  // handed over) is skipped as any duplicate is.
  void LoadFingerprintFolder();
  // Activates the channels as "Activate &all channels" does; a failure is
  // reported in the activity list.
  void StartListening();

  // The user's answers to an unnamed clip, each a job: naming it makes it a
  // named fingerprint in the fingerprint folder and in memory (a refusal is
  // shown in the message box; done hears whether it was named); deleting it
  // takes it out of the memory and ignores it from now on.
  void NameUnnamedClip(int id, const std::string& name, std::function<void(bool named)> done = {});
  void DeleteUnnamedClip(int id);

  // Writes the settings after a Tolvane switch and applies them.
  void StoreTolvaneSwitch();
  // Takes the unnamed fingerprint loaded from `file` out of the memory.
  void RemoveUnnamedFromMemory(const std::filesystem::path& file);

  // Posts a job that hands each name to the dispatcher, deferring the
  // index's ordering for many names, and orders the index at the end. With
  // cancellable, the memory guard is asked first and the wait dialog's
  // Cancel stops between names (a drop, FileDispatcher::StartDrop).
  void DispatchFiles(const QStringList& paths, bool cancellable);

  // The speech queue speaks what these actions announce, while the
  // settings enable announcements (a scan's engine has its own actions).
  void SpeakAnnouncements(EngineActionQueue& actions);

  // After the preferences closed: the engine, the history and the speech
  // take the settings as they are now; the engine's priority only when its
  // choice changed.
  void ApplySettings();

  // The main window's Tolvane switches: each sets its setting ("Tolvane",
  // "TolvaneScheduled"), writes the settings as the preferences' Ok does (a
  // failure is shown in the message box; the switch holds for this run
  // anyway) and hands them to the finder of recurring clips.
  void SetTolvane(bool on);
  void SetTolvaneScheduled(bool on);

  // Ends live listening in its close order; the other services stay. Runs
  // once; later calls do nothing.
  void Close();
  bool Closed() const { return closed_; }

  // Null before their step.
  FingerprintLibrary* Library() { return library_.get(); }
  ExtractionService* Extraction() { return extraction_.get(); }
  FileDispatcher* Dispatcher() { return dispatcher_.get(); }
  Announcer* Speech() { return announcer_.get(); }
  EventServe* Events() { return events_.get(); }
  EventLauncher* Launcher() { return eventLauncher_.get(); }
  LiveListening* Live() { return live_.get(); }
  TolvaneService* Tolvane() { return tolvane_.get(); }
  // The sound inputs asked for off the window thread, and channel 0's
  // source (made with the engine; null before).
  DeviceResolver* Devices() { return deviceResolver_.get(); }
  ChannelSourceChoice* ChannelSource() { return channelSource_.get(); }
  // The engine pause the services use: nothing to stop until the engine
  // exists.
  IEnginePause& EnginePause() { return enginePause_; }
  SettingsStore& Settings() { return services_.settings; }
  // Hand-offs, drops, the command line's names and the memory commands run
  // here, one at a time; its errors are shown in the message box.
  JobQueue& Jobs() { return *jobs_; }

 signals:
  // Channel 0 was configured and carries this name (as stored, "&" doubled).
  void channelConfigured(const QString& name);

 private:
  void Step(const char* name);
  void Post(const std::string& text, ActivityKind kind);
  SettingsModel& Model();

  Services services_;
  Options options_;
  bool started_ = false;
  bool closed_ = false;
  EnginePauseRelay enginePause_;
  // The engine thread's priority as last applied.
  std::optional<SettingsModel::Priority> appliedPriority_;

  // Goes after every service: a job waiting in it is dropped, never run.
  std::unique_ptr<JobQueue> jobs_;
  // In the start order; freed in the close order (see the destructor).
  std::unique_ptr<FingerprintLibrary> library_;
  std::unique_ptr<ExtractionService> extraction_;
  std::unique_ptr<Announcer> announcer_;
  std::unique_ptr<EventLauncher> eventLauncher_;
  std::unique_ptr<EventServe> events_;
  std::unique_ptr<LiveListening> live_;
  // After the engine: the choice configures its channel.
  std::unique_ptr<DeviceResolver> deviceResolver_;
  std::unique_ptr<ChannelSourceChoice> channelSource_;
  std::unique_ptr<FileDispatcher> dispatcher_;
  // Hears the engine's keys: closed before the engine.
  std::unique_ptr<TolvaneService> tolvane_;
};

}  // namespace kaz
