/*
 * Builds the program from its services in a fixed order, wires them together and takes them down
 * again. StartUp makes the library, speech and events ahead of the engine, because the engine's
 * wiring uses all three, and hands services to the front end as they appear. Work on the
 * fingerprint memory goes through one job queue, so a folder load, a drop and a rename cannot
 * overlap. Settings sit in one shared model, from which services holding their own copies are
 * refreshed. Close stops the engine, and the destructor runs it before freeing anything.
 */
#include "app/program_services.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <exception>
#include <vector>

#include "app/channel_source_choice.h"
#include "app/engine_priority.h"
#include "app/event_launcher.h"
#include "app/event_serve.h"
#include "app/extraction_service.h"
#include "app/file_dispatcher.h"
#include "app/fingerprint_library.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "app/program_front.h"
#include "app/settings_store.h"
#include "app/sound_input_source.h"
#include "app/tolvane_service.h"
#include "common/engine_pause.h"
#include "discover/unnamed_clips.h"
#include "store/fingerprint_slot.h"
#include "history/espeak_voice.h"

namespace kaz {

// Only the job queue is made here. The other services stay null until their step of StartUp
// creates them, which is why many methods below test the pointer first. An exception that leaves a
// job's start ends up in a message box.
ProgramServices::ProgramServices(Services services, Options options, QObject* parent)
    : QObject(parent),
      services_(services),
      options_(std::move(options)),
      jobs_(std::make_unique<JobQueue>(
          [this](const std::string& error) { services_.messages.ShowMessage(error); })) {}

// Close comes first so that the engine thread has ended before the objects it works with are
// freed.
ProgramServices::~ProgramServices() {
  Close();
  // The library clears the channels' hits as it goes, so the engine (closed
  // already, its thread ended) goes last; the relay lets go of it first.
  try {
    // Users go before what they use: the dispatcher holds references to the extraction and the
    // library, and the extraction holds one to the library.
    tolvane_.reset();
    dispatcher_.reset();
    extraction_.reset();
    library_.reset();
    // The event table refers to the launcher, so it is freed first.
    events_.reset();
    eventLauncher_.reset();
    // The last clip announced at close is still spoken, for three seconds at
    // most; then the speech thread is stopped and joined.
    if (announcer_) announcer_->WaitIdle(std::chrono::seconds(3));
    announcer_.reset();
    enginePause_.Attach(nullptr);
    // The source choice refers to both the resolver and live listening, so it goes before them.
    channelSource_.reset();
    deviceResolver_.reset();
    live_.reset();
  } catch (...) {
    // Freeing never stops the program's end.
  }
}

// Reports a step just before its work begins; without a hook it does nothing. Some names, such as
// "channel 0", are reported with no work of their own.
void ProgramServices::Step(const char* name) {
  if (options_.startUpStep) options_.startUpStep(QString::fromLatin1(name));
}

void ProgramServices::Post(const std::string& text, ActivityKind kind) {
  services_.activity.PostActivity(text, kind, 0);
}

SettingsModel& ProgramServices::Model() { return services_.settings.Model(); }

// Runs once: the mark is set before any work, so a later call returns at once, even if a step of
// the first one threw.
void ProgramServices::StartUp(const QStringList& arguments, IProgramFront& front) {
  if (started_) return;
  Step("started mark");
  started_ = true;
  Step("size constraints");
  front.FitSize();

  Step("tray icon");
  front.CreateTray();

  Step("welcome line");
  Post(kWelcome, ActivityKind::Information);

  Step("fingerprint memory");
  CreateLibrary();
  front.LibraryCreated(*library_, *extraction_);

  Step("announcement queue");
  // Has to come before the engine: CreateEngine connects the announcements only when the announcer
  // exists already.
  CreateSpeech();

  Step("accept dropped files");
  front.AcceptDrops();

  Step("event table");
  CreateEvents();
  front.EventsCreated(*events_);

  Step("engine thread");
  CreateEngine(options_.captureSource ? options_.captureSource() : std::make_unique<SoundInputSource>());
  front.EngineCreated(*live_);

  Step("key index");
  CreateDispatcher();

  Step("channel 0");
  Step("song history");
  // The history is attached before Start, as LiveListening requires, and after the event table,
  // whose pointer it receives. The stored settings are not read yet; ReadAndWriteSettings hands
  // the history fresh copies.
  AttachHistory();

  Step("log line format");
  Model().logFormat = QStringLiteral("%date %time;%title;%begin;%end;%duration");

  Step("read and write settings");
  ReadAndWriteSettings();

  Step("channel device");
  ResolveChannelDevice();

  Step("event definitions");
  LoadEvents();

  Step("minimise routing");
  front.RouteMinimise();

  Step("resume engine");
  live_->Start();

  Step("engine priority");
  // Remembered so that ApplySettings touches the thread only on a change. This step follows Start
  // because the thread id is 0 until then.
  appliedPriority_ = Model().priority;
  EnginePriority::Apply(live_->EngineThreadId(), Model().priority, services_.activity);

  Step("Tolvane");
  // Needs the settings already read, since they are applied to the service at once, and the
  // engine, on which it registers as key listener.
  CreateTolvane();

  Step("caption");
  front.ShowCaption();

  Step("bulk arguments");
  // The comparison is strict: exactly kBulkFileCount names leave the index as it is. The mark is
  // set before the job that loads the names is posted.
  if (arguments.size() > kBulkFileCount) library_->MarkIndexUnsorted();

  Step("dispatch arguments");
  std::vector<std::string> names;
  for (const QString& argument : arguments) names.push_back(argument.toStdString());
  // The names and the index's ordering are the first job: hand-offs and
  // commands that come meanwhile wait behind it.
  jobs_->Post([this, names](JobQueue::Done done) {
    // The job ends only when the index work calls done, so the queue stays busy through both
    // parts. With no arguments the job still runs and goes on to the index.
    dispatcher_->StartDispatchFiles(names, [this, done] { library_->StartOptimizeIndex(true, done); });
  });

  Step("optimise index");

  // Behind the command line's names: a file handed over is loaded first,
  // and its copy in the folder, if any, is skipped as a duplicate.
  Step("load all fingerprints");
  if (Model().loadAtStart) LoadFingerprintFolder();

  Step("Tolvane clips");
  LoadEarlierClips();

  Step("listen at start");
  // Not a job: the channels are switched on right here, even while the loads posted above are
  // still waiting in the queue.
  if (Model().listenAtStart) StartListening();

  Step("timers and menus");
  live_->StartCaptionTimer();
  front.EnableCommands();
}

// The library and the extraction receive the pause relay before an engine exists; CreateEngine
// attaches the real one to it later.
void ProgramServices::CreateLibrary() {
  const FingerprintLibrary::Services libraryServices{services_.activity, services_.clock,    services_.wait,
                                                     services_.messages, services_.clips,    enginePause_,
                                                     services_.memory};
  library_ = std::make_unique<FingerprintLibrary>(libraryServices, Model());
  FingerprintLibrary::UiHooks hooks;
  hooks.clearStatusText = [] {};
  library_->SetUiHooks(std::move(hooks));
  const ExtractionService::Services extractionServices{services_.activity, services_.clock, services_.wait,
                                                       services_.messages, enginePause_};
  extraction_ = std::make_unique<ExtractionService>(extractionServices, *library_, Model());
}

void ProgramServices::CreateSpeech() {
  Announcer::VoiceFactory voice =
      options_.voice ? options_.voice : Announcer::VoiceFactory([] { return std::make_unique<EspeakVoice>(); });
  // The announcer tells of failures on its speech thread; the activity list
  // takes lines from any thread.
  announcer_ = std::make_unique<Announcer>(std::move(voice),
                                           [this](const std::string& reason) { Post(reason, ActivityKind::Error); });
}

void ProgramServices::CreateEvents() {
  eventLauncher_ = std::make_unique<EventLauncher>(services_.activity, services_.clock);
  // The switch is read from the model whenever the table asks, so ApplySettings has nothing to
  // pass on to the events.
  events_ = std::make_unique<EventServe>(services_.settings.StoreFile(), *eventLauncher_,
                                         [this] { return Model().eventsEnabled; });
}

// Requires the library, which is dereferenced here. A compatibilityMode passed in wins over the
// one in the options; if both are empty, the mode counts as false.
void ProgramServices::CreateEngine(std::unique_ptr<ICaptureSource> capture,
                                   std::function<bool()> compatibilityMode) {
  live_ = std::make_unique<LiveListening>(
      LiveListening::Services{services_.activity, services_.clock, services_.messages, *library_,
                              compatibilityMode ? std::move(compatibilityMode) : options_.compatibilityMode},
      std::move(capture));
  // From here on the relay that the library and the extraction already hold reaches this engine.
  enginePause_.Attach(&live_->Host());
  library_->SetHitRecords(&live_->Host());
  deviceResolver_ = std::make_unique<DeviceResolver>(options_.devices ? options_.devices
                                                                      : DeviceResolver::ServerDevices());
  channelSource_ = std::make_unique<ChannelSourceChoice>(
      ChannelSourceChoice::Services{*live_, services_.settings, services_.messages, *deviceResolver_});
  SpeakAnnouncements(live_->Actions());
}

// Does nothing without an announcer. Each call adds a connection, so a second call for the same
// queue would hand every title over twice.
void ProgramServices::SpeakAnnouncements(EngineActionQueue& actions) {
  if (!announcer_) return;
  connect(&actions, &EngineActionQueue::announce, this, [this](const QString& title, const QString&) {
    // The switch is taken from the model at each announcement, so the current setting counts even
    // if ApplySettings has not run since it changed.
    announcer_->SetEnabled(Model().announce);
    announcer_->Announce(title.toStdString());
  });
}

// Needs the library and the extraction, both dereferenced here.
void ProgramServices::CreateDispatcher() {
  dispatcher_ = std::make_unique<FileDispatcher>(FileDispatcher::Services{services_.activity, services_.clock},
                                                 *library_, *extraction_, Model());
  dispatcher_->SetUiHooks(FileDispatcher::UiHooks{&services_.wait});
}

// Without an event table a null pointer is passed, and the history then fires no trigger moments.
void ProgramServices::AttachHistory(std::function<void(const HistoryEntry&)> entryWritten) {
  live_->AttachHistory(Model().HistoryCopies(), events_.get(), std::move(entryWritten));
}

// An exception while writing becomes a message and start-up goes on; one from reading is not
// caught here and leaves StartUp.
void ProgramServices::ReadAndWriteSettings() {
  services_.settings.ReadSettings();
  try {
    services_.settings.WriteSettings();
  } catch (const std::exception& error) {
    services_.messages.ShowMessage(error.what());
  }
  live_->SetHistorySettings(Model().HistoryCopies());
}

// Comes after the settings are read, because it works on the stored device, and before the channel
// can be switched on. The signal follows the resolving, so listeners hear of the channel when that
// is done.
void ProgramServices::ResolveChannelDevice() {
  channelSource_->ResolveStoredDevice();
  emit channelConfigured(Model().channelName);
}

// A table that cannot be read costs one error line; start-up continues.
void ProgramServices::LoadEvents() {
  try {
    events_->Load();
  } catch (const std::exception& error) {
    Post(std::string("The events could not be read: ") + error.what(), ActivityKind::Error);
  }
}

// Both callbacks only post jobs, so clips that come and go wait their turn behind other work on
// the memory. They fall under the queue's rule: window thread only. An empty folder selects the
// default one.
void ProgramServices::CreateTolvane(std::filesystem::path folder) {
  auto loadUnnamed = [this](const std::filesystem::path& file) {
    jobs_->Post([this, file](JobQueue::Done done) {
      // A file that cannot be loaded ends the job with its error.
      if (library_) library_->LoadFingerprintFile(file);
      done();
    });
  };
  auto unloadUnnamed = [this](const std::filesystem::path& file) {
    jobs_->Post([this, file](JobQueue::Done done) {
      RemoveUnnamedFromMemory(file);
      done();
    });
  };
  tolvane_ = std::make_unique<TolvaneService>(
      TolvaneService::Services{services_.activity, std::move(loadUnnamed), std::move(unloadUnnamed)},
      TolvaneService::Options{folder.empty() ? TolvaneService::DefaultFolder() : std::move(folder)});
  tolvane_->Apply(Model());
  // The listener is set after Apply, so the service has its settings before the engine can call
  // it. Without an engine it is simply not registered.
  if (live_) live_->Host().SetKeyListener(tolvane_.get());
}

// Finds the clip by the exact text of its path; another spelling of the same file does not match,
// and no match changes nothing.
void ProgramServices::RemoveUnnamedFromMemory(const std::filesystem::path& file) {
  if (!library_) return;
  const std::string path = file.string();
  const FingerprintSlots& memory = library_->SongList();
  // Visits odd slots only: with a SlotCount of 6 these are 1, 3 and 5. The search returns right
  // after a removal, so it never walks on through a list that has just changed.
  for (int slot = 1; slot < memory.SlotCount(); slot += 2) {
    const FingerprintSlot* entry = memory.Entry(slot);
    if (entry != nullptr && entry->Path() == path) {
      library_->RemoveFingerprint(slot);
      return;
    }
  }
}

void ProgramServices::LoadEarlierClips() {
  if (!tolvane_) return;
  // Loaded whether or not Tolvane is on: the "Unnamed" list offers them for
  // naming either way.
  const std::filesystem::path folder = tolvane_->Folder() / TolvaneService::kUnnamedFolder;
  jobs_->Post([this, folder](JobQueue::Done done) {
    // When the folder cannot be listed the result is empty, and the job ends without loading
    // anything.
    const auto files = FingerprintLibrary::ListFingerprintFiles(folder);
    for (const std::filesystem::path& file : files.value_or(std::vector<std::filesystem::path>{})) {
      try {
        library_->LoadFingerprintFile(file);
      } catch (const std::exception& e) {
        // One damaged file must not keep the others out.
        Post(e.what(), ActivityKind::Information);
      }
    }
    done();
  });
}

void ProgramServices::LoadFingerprintFolder() {
  if (!library_) return;
  jobs_->Post([this](JobQueue::Done done) {
    // The library takes over done, so later jobs wait until the whole folder load reports its end.
    library_->StartLoadAllFingerprints(std::move(done), FingerprintLibrary::ReloadMode::KeepLoaded);
  });
}

void ProgramServices::StartListening() {
  if (!live_) return;
  // A failure becomes an error line, so that start-up still reaches the timers and menus.
  try {
    live_->ActivateAllChannels();
  } catch (const std::exception& e) {
    Post(e.what(), ActivityKind::Error);
  }
}

// Without Tolvane or the library nothing is posted and done is not called. Otherwise done receives
// true only when the file was renamed, the old entry removed and the named file loaded.
void ProgramServices::NameUnnamedClip(int id, const std::string& name, std::function<void(bool named)> done) {
  if (!tolvane_ || !library_) return;
  jobs_->Post([this, id, name, done = std::move(done)](JobQueue::Done finished) {
    bool named = false;
    try {
      // Checked before NameClip touches any file. Index 0 is a hit too; only a negative result
      // means that the name is free.
      if (library_->SongList().FindByName(name) >= 0) throw UnnamedClipsError("Error: Duplicate fingerprint found.");
      const TolvaneService::Taken taken = tolvane_->NameClip(id, name, Model().FingerprintFolderPath());
      RemoveUnnamedFromMemory(taken.unnamedFile);
      library_->LoadFingerprintFile(taken.namedFile);
      named = true;
    } catch (const std::exception& e) {
      services_.messages.ShowMessage(e.what());
    }
    // Called while this job still counts as running, so a job posted from done waits in the queue
    // instead of starting inside this one.
    if (done) done(named);
    finished();
  });
}

void ProgramServices::DeleteUnnamedClip(int id) {
  if (!tolvane_ || !library_) return;
  jobs_->Post([this, id](JobQueue::Done finished) {
    try {
      // If this throws, the clip's entry stays in the memory and an error line is posted.
      const TolvaneService::Taken taken = tolvane_->DeleteClip(id);
      RemoveUnnamedFromMemory(taken.unnamedFile);
    } catch (const std::exception& e) {
      Post(e.what(), ActivityKind::Error);
    }
    finished();
  });
}

void ProgramServices::DispatchFiles(const QStringList& paths, bool cancellable) {
  if (!library_ || !dispatcher_) return;
  std::vector<std::string> names;
  for (const QString& path : paths) names.push_back(path.toStdString());
  jobs_->Post([this, names, cancellable](JobQueue::Done done) {
    if (cancellable) {
      // A cancellable drop passes done on to the dispatcher, and no index work is added here.
      dispatcher_->StartDrop(names, std::move(done));
      return;
    }
    // Marked inside the job, not when it is posted, so jobs still ahead in the queue do not find
    // the index marked early.
    if (static_cast<int>(names.size()) > kBulkFileCount) library_->MarkIndexUnsorted();
    dispatcher_->StartDispatchFiles(names, [this, done] { library_->StartOptimizeIndex(true, done); });
  });
}

// Passes the model on to the running services and writes no file. Services not created yet are
// skipped.
void ProgramServices::ApplySettings() {
  const SettingsModel& model = Model();
  if (live_) {
    live_->RefreshEngineCopies(model.EngineCopies());
    live_->SetHistorySettings(model.HistoryCopies());
    if (model.priority != appliedPriority_) {
      EnginePriority::Apply(live_->EngineThreadId(), model.priority, services_.activity);
      appliedPriority_ = model.priority;
    }
  }
  if (announcer_) announcer_->SetEnabled(model.announce);
  if (tolvane_) tolvane_->Apply(model);
}

void ProgramServices::SetTolvane(bool on) {
  Model().tolvane = on;
  StoreTolvaneSwitch();
}

void ProgramServices::SetTolvaneScheduled(bool on) {
  Model().tolvaneScheduled = on;
  StoreTolvaneSwitch();
}

// Both ways a write can fail, a false result and an exception, end in a message. The switch is
// applied afterwards in either case, so it holds for this run even when it could not be stored.
void ProgramServices::StoreTolvaneSwitch() {
  try {
    if (!services_.settings.WriteSettings()) {
      services_.messages.ShowMessage("The settings could not be written to \"" +
                                     services_.settings.StoreFile().toStdString() + "\".");
    }
  } catch (const std::exception& error) {
    services_.messages.ShowMessage(error.what());
  }
  if (tolvane_) tolvane_->Apply(Model());
}

void ProgramServices::Close() {
  if (closed_) return;
  // Set before the work, so the destructor's call after an explicit Close returns at once.
  closed_ = true;
  if (tolvane_) {
    // The engine still runs at this point; it must let go of the listener before the service
    // closes, or it could call into a closed one.
    if (live_) live_->Host().SetKeyListener(nullptr);
    tolvane_->Close();
  }
  // The close order lives with the engine: pause, the history's pending
  // entries, the engine thread's end, the channel off.
  if (live_) live_->Close();
}

}  // namespace kaz
