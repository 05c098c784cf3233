#pragma once
// TolvaneService: finds clips that recur in channel 0's input and that no
// named fingerprint knows, and offers each as an unnamed fingerprint until the
// user names or deletes it.
//
// The engine thread tells the service every step's keys and audio
// (IKeyListener); the service copies them into a queue and returns, and a
// worker thread of its own feeds them to a ClipDiscoverer, so that the engine
// step never waits for the discovery or the disk. Keys of stretches the
// channel recognises as a named fingerprint keep their place but take no
// part. A clip found at its second play is written, on the worker, into the
// folder's "unnamed/" (UnnamedClips) as "Unnamed YYYY-MM-DD hh:mm:ss.kaf"
// (flags byte 2) with its latest play's audio beside it as an 11025 Hz mono
// FLAC file; then, on the window thread, Services::loadUnnamed takes the file
// into the fingerprint memory (an unnamed fingerprint goes to an odd slot)
// and the activity line "Recurring sound clip found: <name> (<duration>)" is
// posted. Later plays are counted, and their audio replaces the preview when
// longer. With ClipDiscoverer::kMaxClips clips held, the least heard, oldest
// one makes room for a new one (Services::unloadUnnamed, an activity line).
//
// The clips found in earlier runs stay known: the worker reads the list at
// its start (Unnamed() is empty until clipsChanged), and a turned-on
// discoverer adopts them, so that their next play is counted, not found anew.
// Naming a clip writes it as a named fingerprint into the fingerprint folder
// and forgets it here; deleting one remembers its keys as ignored, so that it
// is never offered again.
//
// The key cache (a day of keys, about 75 MB) exists only while the service
// is on. It is read from the folder's cache file when the service is turned
// on (a damaged or foreign file is discarded with an attention line), and
// written through a temporary file every saveInterval, when the service is
// turned off and when it closes. The ignored clips are kept in that file too;
// while the service is off, deleting a clip or clearing the cache changes
// the file on the worker.
//
// Thread rules: the constructor, Apply, the clip and cache members, WaitIdle,
// Close and the destructor on the window thread (the thread that made the
// service); KeysComputed on the engine thread. Activity lines and signals
// reach the window thread through its event queue.
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/activity_sink.h"
#include "common/condition_variable.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "discover/discovered_clip.h"
#include "discover/discovery_settings.h"
#include "discover/unnamed_clips.h"
#include "engine/key_listener.h"

namespace kaz {

class ClipDiscoverer;
struct SettingsModel;

class TolvaneService : public QObject, public IKeyListener {
  Q_OBJECT

 public:
  static constexpr const char* kCacheFileName = "tolvane.cache";
  static constexpr const char* kUnnamedFolder = "unnamed";
  // Steps waiting for the worker beyond this are dropped (the gap starts a
  // new stretch): about a minute and a half of input.
  static constexpr std::size_t kMaxWaitingSteps = 256;

  struct Services {
    IActivitySink& activity;
    // Window thread: takes an unnamed fingerprint file into the memory, and
    // out of it again (a clip named, deleted or dropped). Either may be empty.
    std::function<void(const std::filesystem::path& file)> loadUnnamed;
    std::function<void(const std::filesystem::path& file)> unloadUnnamed;
  };

  struct Options {
    // Holds the cache file and "unnamed/"; created when first written.
    std::filesystem::path folder;
    // How long keys stay in the cache (which is sized for it).
    double expirySeconds = 24.0 * 3600.0;
    std::chrono::milliseconds saveInterval = std::chrono::minutes(10);
    // Steps held back before the discovery sees them (40: 15 s), so that a
    // named fingerprint recognised a few seconds into its play keeps its
    // first seconds out of the discovery too.
    std::size_t delaySteps = 40;
  };

  // The user's cache folder of the program: "$XDG_CACHE_HOME/KaZiderOD/".
  static std::filesystem::path DefaultFolder();

  // Off until Apply turns it on; the worker runs from here on.
  TolvaneService(Services services, Options options, QObject* parent = nullptr);
  // Runs Close.
  ~TolvaneService() override;
  TolvaneService(const TolvaneService&) = delete;
  TolvaneService& operator=(const TolvaneService&) = delete;

  // Takes "Tolvane" (on or off) and the limits and schedule from the
  // settings. Turning it off saves the cache and frees it.
  void Apply(const SettingsModel& settings);
  bool On() const { return feeding_.load(std::memory_order_acquire); }
  // The folder of the cache file; the clips are in its kUnnamedFolder.
  const std::filesystem::path& Folder() const { return options_.folder; }

  // Ends the worker, which saves the cache first when the service is on.
  // Steps that arrive afterwards are ignored. Runs once.
  void Close();

  // The unnamed fingerprints held, in the order found (those of earlier runs
  // first).
  std::vector<UnnamedClip> Unnamed() const EXCLUDES(clipsMutex_);
  std::optional<UnnamedClip> FindUnnamed(int id) const EXCLUDES(clipsMutex_);
  std::filesystem::path PreviewFile(int id) const EXCLUDES(clipsMutex_);

  // What naming or deleting a clip did to its files.
  struct Taken {
    std::filesystem::path unnamedFile;  // gone; take it out of the memory
    std::filesystem::path namedFile;    // NameClip: the new named fingerprint
  };
  // Writes clip `id` as the named fingerprint `name` into
  // `fingerprintFolder` and removes it from the unnamed ones (see
  // UnnamedClips::Name for its refusals, which it throws). The discovery
  // forgets it: the recognition knows it from now on.
  Taken NameClip(int id, const std::string& name, const std::filesystem::path& fingerprintFolder)
      EXCLUDES(clipsMutex_, mutex_);
  // Deletes clip `id`'s files and ignores its keys from now on. Throws
  // UnnamedClipsError for an unknown id or a file that cannot be deleted.
  Taken DeleteClip(int id) EXCLUDES(clipsMutex_, mutex_);

  // Empties the key cache (the ignored clips stay).
  void ClearCache() EXCLUDES(mutex_);
  // The input has ended (a recording scanned to its end): the runs in
  // progress end now, so that a clip whose play ends the input is found.
  void EndOfInput() EXCLUDES(mutex_);
  // Seconds of input the key cache holds, as last reported by the worker.
  double CachedSeconds() const { return cachedSeconds_.load(std::memory_order_relaxed); }
  // How long keys stay in the cache.
  double ExpirySeconds() const { return options_.expirySeconds; }

  // Returns once the worker has handled every step and setting handed to it
  // (tests, and a caller about to read the files).
  void WaitIdle() EXCLUDES(mutex_);

  // IKeyListener (engine thread): channel 0's steps while the service is on.
  void KeysComputed(const StepKeys& step) override EXCLUDES(mutex_);

 signals:
  // Window thread, after the clip was loaded and its line posted (the id of
  // UnnamedClip).
  void clipFound(int id);
  // Unnamed() changed: a clip found, heard again, dropped, named or deleted,
  // or the list read at the start.
  void clipsChanged();
  // CachedSeconds() changed.
  void cacheChanged();

 protected:
  // Runs the calls the worker hands to the window thread.
  bool event(QEvent* event) override;

 private:
  struct Step;
  class Worker;

  void Run() EXCLUDES(mutex_);
  void Enqueue(Step step) EXCLUDES(mutex_);
  // Posts on the window thread.
  void PostLater(std::string text, ActivityKind kind);
  // On the window thread: takes the file out of the memory, tells the views.
  void UnloadLater(std::filesystem::path file);

  Services services_;
  const Options options_;

  // The unnamed clips and their files: the worker adds and counts, the
  // window thread names and deletes. Never held together with mutex_.
  mutable Mutex clipsMutex_;
  UnnamedClips clips_ GUARDED_BY(clipsMutex_);

  mutable Mutex mutex_;
  ConditionVariable wake_;  // the worker: steps, changes of the settings, stop
  ConditionVariable idle_;  // WaitIdle: the worker has nothing left
  std::deque<Step> waiting_ GUARDED_BY(mutex_);
  bool stop_ GUARDED_BY(mutex_) = false;
  // From the start: the worker first reads the list and the cache's size.
  bool working_ GUARDED_BY(mutex_) = true;
  std::atomic<double> cachedSeconds_{0.0};

  // Whether the engine's steps are taken; the engine thread reads it without
  // the lock.
  std::atomic<bool> feeding_{false};
  bool closed_ = false;  // window thread
  std::thread thread_;
};

}  // namespace kaz
