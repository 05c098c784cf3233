#include "app/tolvane_service.h"

#include <QDateTime>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <exception>
#include <new>

#include "app/queued_call_event.h"
#include "app/settings_model.h"
#include "audio/preview_file.h"
#include "common/mutex_lock.h"
#include "common/play_time.h"
#include "create/clip_name.h"
#include "discover/clip_discoverer.h"
#include "discover/discovery_cache_file.h"
#include "fingerprint/key_generator.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/ifingerprint.h"

namespace kaz {

namespace {

// Reading and saving the cache use buffers as large as a day of keys
// (28 MB). The C library keeps blocks of that size in the worker's heap once
// freed; they go back to the system at once, so that the program's resident
// size after a save is that of its listening.
void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Without a fixed threshold the C library raises the size from which it maps
// blocks each time such a block is freed, so the save's 28 MB buffer comes
// from the worker's heap and stays resident after it is freed (trimming
// gives back only the main heap). Blocks of a megabyte and more are mapped,
// and unmapped when freed, from the moment the service exists.
void MapLargeBlocks() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

constexpr int kStepKeys = 32;
constexpr int kBlockSamples = 4096;
constexpr double kSampleRate = 11025.0;
// Steps arrive every 0.37 s; a longer silence of the engine (the channel
// off, the engine paused, the service off) ends the stretch of input.
constexpr double kGapSeconds = 3.0;
// Audio kept beyond the longest clip, for the preview of a play that ended
// a little before it was recognised as one.
constexpr double kAudioMarginSeconds = 30.0;

std::string LocalTimeText(DateTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ToTimePoint(time).time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

// A step of input, or a change of the settings: both go through one queue,
// so that the worker sees them in the order they came.
struct TolvaneService::Step {
  struct Change {
    bool on = false;
    DiscoverySettings settings;
  };
  // What the window thread did to a clip, or asks of the cache.
  struct Command {
    enum class Kind { Forget, Ignore, ClearCache, EndOfInput };
    Kind kind = Kind::Forget;
    int clipId = 0;                     // of UnnamedClips
    std::vector<std::uint32_t> keys;    // Ignore: the deleted clip's keys
  };
  std::optional<Change> change;
  std::optional<Command> command;
  std::array<std::uint32_t, kStepKeys> keys{};
  std::array<std::int16_t, kBlockSamples> block{};
  DateTime time = 0;
  bool named = false;
  int namedStartKeysAgo = -1;
  int namedKeys = 0;
};

// The worker thread's state: the discoverer, the recent audio and where the
// input stands. Only the worker touches it.
class TolvaneService::Worker {
 public:
  explicit Worker(TolvaneService& service) : service_(service) {}

  bool On() const { return discoverer_ != nullptr; }

  void TurnOn(const DiscoverySettings& settings) {
    DiscoverySettings sized = settings;
    sized.expirySeconds = service_.options_.expirySeconds;
    // The file first, then the cache it goes into: the two never take their
    // room (a day of keys each, and the cache's chains) at the same time as
    // the file's bytes.
    std::optional<DiscoveryCacheFile::Content> stored = LoadCache();
    try {
      discoverer_ = std::make_unique<ClipDiscoverer>(sized);
      if (stored) discoverer_->Restore(std::move(*stored));
    } catch (const std::bad_alloc&) {
      discoverer_.reset();
      service_.PostLater("Tolvane was unable to allocate more memory (Out of memory or memory too fragmented).",
                         ActivityKind::Error);
      return;
    }
    stored.reset();
    GiveBackFreedMemory();
    AdoptClips();
    lastTime_.reset();
    ReportCache();
  }

  void TurnOff() {
    EndInput();
    SaveCache();
    discoverer_.reset();
    byDiscovery_.clear();
    audio_.clear();
  }

  // Reads the list of unnamed clips (the worker's first task).
  void ReadClips() {
    try {
      MutexLock lock(service_.clipsMutex_);
      service_.clips_.Read();
    } catch (const std::exception& e) {
      service_.PostLater(e.what(), ActivityKind::Attention);
    }
    TolvaneService* service = &service_;
    QueuedCallEvent::Post(service, [service] { emit service->clipsChanged(); });
  }

  void Run(const Step::Command& command) {
    switch (command.kind) {
      case Step::Command::Kind::Forget:
        if (discoverer_) {
          if (const auto it = FindDiscoveryId(command.clipId); it != byDiscovery_.end()) {
            discoverer_->Forget(it->first);
            byDiscovery_.erase(it);
          }
        }
        break;
      case Step::Command::Kind::Ignore:
        WithCache([&](ClipDiscoverer& discoverer) {
          const auto it = FindDiscoveryId(command.clipId);
          if (&discoverer == discoverer_.get() && it != byDiscovery_.end()) {
            discoverer.Ignore(it->first);
            byDiscovery_.erase(it);
          } else if (!command.keys.empty()) {
            discoverer.Ignored().Add(command.keys);
          }
        });
        break;
      case Step::Command::Kind::EndOfInput:
        EndInput();
        break;
      case Step::Command::Kind::ClearCache:
        delayed_.clear();
        spans_.clear();
        WithCache([](ClipDiscoverer& discoverer) { discoverer.ClearCache(); });
        if (discoverer_) lastTime_.reset();
        ReportCache();
        break;
    }
  }

  // Tells the window thread how much the cache holds.
  void ReportCache() {
    const double seconds =
        discoverer_ ? static_cast<double>(discoverer_->Cache().Size()) / kDiscoveryKeysPerSecond : storedSeconds_;
    if (seconds == service_.cachedSeconds_.load(std::memory_order_relaxed)) return;
    service_.cachedSeconds_.store(seconds, std::memory_order_relaxed);
    TolvaneService* service = &service_;
    QueuedCallEvent::Post(service, [service] { emit service->cacheChanged(); });
  }

  // How much the cache file holds while the service is off (at the start).
  void PeekStoredCache() {
    const std::filesystem::path file = service_.options_.folder / kCacheFileName;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    storedSeconds_ = 0;
    if (!error && size > DiscoveryCacheFile::kHeaderSize) {
      // The key count of the header tells it without reading the keys.
      std::ifstream in(file, std::ios::binary);
      std::array<char, DiscoveryCacheFile::kHeaderSize> header{};
      if (in.read(header.data(), header.size())) {
        std::uint64_t keys = 0;
        std::memcpy(&keys, header.data() + 24, sizeof keys);
        storedSeconds_ = static_cast<double>(std::min<std::uint64_t>(keys, 1u << 30)) / kDiscoveryKeysPerSecond;
      }
    }
    ReportCache();
  }

  void SetSettings(const DiscoverySettings& settings) {
    if (!discoverer_) return;
    DiscoverySettings sized = settings;
    sized.expirySeconds = service_.options_.expirySeconds;
    discoverer_->SetSettings(sized);
  }

  // A step of input: it waits in the delay line until the recognition has
  // had its time to tell which of its keys belong to a named fingerprint.
  void Take(Step step) {
    if (!discoverer_) return;
    const std::int64_t last = nextKey_ + kStepKeys - 1;
    if (step.namedStartKeysAgo >= 0 && step.namedKeys > 0) {
      const std::int64_t first = last - step.namedStartKeysAgo;
      AddNamedSpan(first, first + step.namedKeys);
    } else if (step.named) {
      AddNamedSpan(nextKey_, nextKey_ + kStepKeys);
    }
    delayed_.push_back(Delayed{std::move(step), nextKey_});
    nextKey_ += kStepKeys;
    while (delayed_.size() > service_.options_.delaySteps) FeedOldest();
  }

  // Feeds every step still in the delay line (the input ends or pauses).
  void FlushDelayed() {
    while (!delayed_.empty()) FeedOldest();
    spans_.clear();
  }

  // The input ended: the delayed steps go in and the runs in progress end.
  void EndInput() {
    if (!discoverer_) return;
    FlushDelayed();
    Handle(discoverer_->Finish());
    lastTime_.reset();
  }

 private:
  struct Delayed {
    Step step;
    std::int64_t firstKey;  // the number of its first key
  };
  struct Span {
    std::int64_t first;
    std::int64_t end;  // one past the last key
  };

  void AddNamedSpan(std::int64_t first, std::int64_t end) {
    for (Span& span : spans_) {
      if (first <= span.end && end >= span.first) {
        span.first = std::min(span.first, first);
        span.end = std::max(span.end, end);
        return;
      }
    }
    spans_.push_back({first, end});
  }

  bool Named(std::int64_t key) const {
    return std::any_of(spans_.begin(), spans_.end(), [key](const Span& s) { return key >= s.first && key < s.end; });
  }

  void FeedOldest() {
    const Delayed oldest = std::move(delayed_.front());
    delayed_.pop_front();
    std::array<bool, kStepKeys> named{};
    for (int i = 0; i < kStepKeys; ++i) named[static_cast<std::size_t>(i)] = Named(oldest.firstKey + i);
    // Spans that end before the next key waiting are of no more use.
    const std::int64_t next = oldest.firstKey + kStepKeys;
    std::erase_if(spans_, [next](const Span& s) { return s.end <= next; });
    Feed(oldest.step, named);
  }

  void Feed(const Step& step, const std::array<bool, kStepKeys>& named) {
    const std::int64_t blockStart = streamSamples_;
    if (!lastTime_ || step.time < *lastTime_ || (step.time - *lastTime_) * kSecondsPerDay > kGapSeconds) {
      // The step's first key lies at the centre of a frame that begins 128
      // samples into the block before this one (which the service never had).
      const std::int64_t firstSample = blockStart - kBlockSamples + KeyGenerator::kHop + KeyGenerator::kFrameLength / 2;
      const DateTime firstTime =
          step.time - static_cast<double>(blockStart + kBlockSamples - firstSample) / kSampleRate / kSecondsPerDay;
      Handle(discoverer_->StartStretch(firstTime, firstSample));
    }
    lastTime_ = step.time;
    audio_.insert(audio_.end(), step.block.begin(), step.block.end());
    streamSamples_ += kBlockSamples;
    const auto keep = static_cast<std::size_t>((discoverer_->Settings().longestSeconds + kAudioMarginSeconds) * kSampleRate);
    if (audio_.size() > keep) audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(audio_.size() - keep));
    // Runs of keys alike in taking part or not.
    for (int from = 0; from < kStepKeys;) {
      int to = from + 1;
      while (to < kStepKeys && named[static_cast<std::size_t>(to)] == named[static_cast<std::size_t>(from)]) ++to;
      Handle(discoverer_->AddKeys(std::span(step.keys).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                                  !named[static_cast<std::size_t>(from)]));
      from = to;
    }
  }

 public:
  void SaveCache() {
    if (discoverer_) SaveCache(*discoverer_);
  }

 private:
  void SaveCache(const ClipDiscoverer& discoverer) {
    const std::filesystem::path file = service_.options_.folder / kCacheFileName;
    try {
      std::filesystem::create_directories(service_.options_.folder);
      DiscoveryCacheFile::Write(file, discoverer);
    } catch (const std::exception& e) {
      service_.PostLater(std::string("Tolvane cache not saved: ") + e.what(), ActivityKind::Error);
    }
    GiveBackFreedMemory();
  }

  // The cache file's content; nullopt when there is none or it is damaged
  // (then discarded with an attention line).
  std::optional<DiscoveryCacheFile::Content> LoadCache() {
    const std::filesystem::path file = service_.options_.folder / kCacheFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return std::nullopt;
    try {
      return DiscoveryCacheFile::Load(file);
    } catch (const std::exception& e) {
      // What cannot be read is of no use; the next save starts it afresh.
      std::filesystem::remove(file, error);
      service_.PostLater(std::string("Tolvane cache discarded: ") + e.what(), ActivityKind::Attention);
    }
    return std::nullopt;
  }

  // Runs `change` on the cache: the discoverer's while on; while off, the
  // cache file's, read and written again.
  template <typename Change>
  void WithCache(Change change) {
    if (discoverer_) {
      change(*discoverer_);
      SaveCache(*discoverer_);
      return;
    }
    DiscoverySettings settings;
    settings.expirySeconds = service_.options_.expirySeconds;
    std::optional<DiscoveryCacheFile::Content> content = LoadCache();
    ClipDiscoverer stored(settings);
    if (content) stored.Restore(std::move(*content));
    content.reset();
    change(stored);
    SaveCache(stored);
    storedSeconds_ = static_cast<double>(stored.Cache().Size()) / kDiscoveryKeysPerSecond;
  }

  // The discoverer learns the clips held, so that their next play is
  // counted as a play rather than found as a new clip.
  void AdoptClips() {
    byDiscovery_.clear();
    MutexLock lock(service_.clipsMutex_);
    for (const UnnamedClip& clip : service_.clips_.Clips()) {
      try {
        const int id = discoverer_->Adopt(service_.clips_.Keys(clip.id), clip.heard, clip.discoveredAt);
        if (id != 0) byDiscovery_[id] = clip.id;
      } catch (const std::exception&) {
        // A clip whose file cannot be read is not adopted; the memory says why when it loads it.
      }
    }
  }

  std::map<int, int>::iterator FindDiscoveryId(int clipId) {
    return std::find_if(byDiscovery_.begin(), byDiscovery_.end(), [clipId](const auto& pair) { return pair.second == clipId; });
  }

  void Handle(const std::vector<DiscoveryEvent>& events) {
    for (const DiscoveryEvent& event : events) {
      if (event.kind == DiscoveryEvent::Kind::Dropped) {
        Dropped(event.clipId);
        continue;
      }
      const DiscoveredClip* clip = discoverer_->FindClip(event.clipId);
      if (clip == nullptr) continue;
      if (event.kind == DiscoveryEvent::Kind::Found) {
        Keep(*clip);
      } else {
        Played(*clip, clip->plays[static_cast<std::size_t>(event.playIndex)]);
      }
    }
  }

  // Writes the clip's fingerprint and preview, then has the window thread
  // load it and tell the user.
  void Keep(const DiscoveredClip& clip) {
    UnnamedClip kept;
    std::filesystem::path file;
    try {
      MutexLock lock(service_.clipsMutex_);
      kept = service_.clips_.Add("Unnamed " + LocalTimeText(clip.discoveredAt), clip.keys,
                                 PlayAudio(clip.plays.back()), clip.PlayCount(), clip.discoveredAt);
      file = service_.clips_.FingerprintFile(kept);
    } catch (const std::exception& e) {
      // Nothing of the clip stays on disk; the discovery forgets it, so
      // that its next play can find it again once there is room.
      service_.PostLater(std::string("Recurring sound clip not saved: ") + e.what(), ActivityKind::Error);
      discoverer_->Forget(clip.id);
      return;
    }
    byDiscovery_[clip.id] = kept.id;
    TolvaneService* service = &service_;
    QueuedCallEvent::Post(service,
        [service, kept, file] {
          if (service->services_.loadUnnamed) service->services_.loadUnnamed(file);
          service->services_.activity.PostActivity(
              "Recurring sound clip found: " + kept.name + " (" + PlayTimeText(kept.seconds) + ")",
              ActivityKind::Discovery, 0);
          emit service->clipFound(kept.id);
          emit service->clipsChanged();
        });
  }

  void Played(const DiscoveredClip& clip, const ClipPlay& play) {
    const auto it = byDiscovery_.find(clip.id);
    if (it == byDiscovery_.end()) return;
    try {
      MutexLock lock(service_.clipsMutex_);
      service_.clips_.Played(it->second, clip.PlayCount(), play.end, PlayAudio(play));
    } catch (const std::exception& e) {
      service_.PostLater(std::string("Recurring sound clip not updated: ") + e.what(), ActivityKind::Error);
    }
    TolvaneService* service = &service_;
    QueuedCallEvent::Post(service, [service] { emit service->clipsChanged(); });
  }

  // The discovery gave the clip up to make room for a new one.
  void Dropped(int discoveryId) {
    const auto it = byDiscovery_.find(discoveryId);
    if (it == byDiscovery_.end()) return;
    const int id = it->second;
    byDiscovery_.erase(it);
    std::string text;
    std::filesystem::path file;
    try {
      MutexLock lock(service_.clipsMutex_);
      const UnnamedClip* clip = service_.clips_.Find(id);
      if (clip == nullptr) return;
      text = "Unnamed fingerprint removed to make room for a new one: " + clip->name + " (heard " +
             std::to_string(clip->heard) + " times)";
      file = service_.clips_.FingerprintFile(*clip);
      service_.clips_.Remove(id);
    } catch (const std::exception& e) {
      service_.PostLater(e.what(), ActivityKind::Error);
      return;
    }
    service_.PostLater(std::move(text), ActivityKind::Information);
    service_.UnloadLater(std::move(file));
  }

  // The audio of a play that the service still holds.
  std::vector<std::int16_t> PlayAudio(const ClipPlay& play) const {
    const std::int64_t audioStart = streamSamples_ - static_cast<std::int64_t>(audio_.size());
    const std::int64_t begin = std::clamp(play.beginSample, audioStart, streamSamples_);
    const std::int64_t end = std::clamp(play.endSample, begin, streamSamples_);
    return std::vector<std::int16_t>(audio_.begin() + (begin - audioStart), audio_.begin() + (end - audioStart));
  }

  TolvaneService& service_;
  std::unique_ptr<ClipDiscoverer> discoverer_;
  // The discovery's clip ids (of this run) and the ids of UnnamedClips.
  std::map<int, int> byDiscovery_;
  // The steps not yet fed, and the stretches of key numbers the recognition
  // said belong to a named fingerprint.
  std::deque<Delayed> delayed_;
  std::vector<Span> spans_;
  std::int64_t nextKey_ = 0;
  // What the cache file holds while the service is off.
  double storedSeconds_ = 0;
  std::deque<std::int16_t> audio_;
  // Samples of input heard so far (the stream's sample numbers run on
  // across stretches); when the last step arrived.
  std::int64_t streamSamples_ = 0;
  std::optional<DateTime> lastTime_;
};

std::filesystem::path TolvaneService::DefaultFolder() {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/KaZiderOD/");
  return std::filesystem::path(folder.toStdString());
}

TolvaneService::TolvaneService(Services services, Options options, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      options_(std::move(options)),
      clips_(options_.folder / kUnnamedFolder) {
  MapLargeBlocks();
  thread_ = std::thread([this] { Run(); });
}

TolvaneService::~TolvaneService() { Close(); }

bool TolvaneService::event(QEvent* event) {
  if (QueuedCallEvent::Run(event)) return true;
  return QObject::event(event);
}

void TolvaneService::Apply(const SettingsModel& settings) {
  if (closed_) return;
  {
    MutexLock lock(mutex_);
    waiting_.emplace_back().change = Step::Change{settings.tolvane, settings.TolvaneSettings()};
  }
  feeding_.store(settings.tolvane, std::memory_order_release);
  wake_.NotifyAll();
}

void TolvaneService::Close() {
  if (closed_) return;
  closed_ = true;
  feeding_.store(false, std::memory_order_release);
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  wake_.NotifyAll();
  if (thread_.joinable()) thread_.join();
}

std::vector<UnnamedClip> TolvaneService::Unnamed() const {
  MutexLock lock(clipsMutex_);
  return clips_.Clips();
}

std::optional<UnnamedClip> TolvaneService::FindUnnamed(int id) const {
  MutexLock lock(clipsMutex_);
  const UnnamedClip* clip = clips_.Find(id);
  return clip ? std::optional<UnnamedClip>(*clip) : std::nullopt;
}

std::filesystem::path TolvaneService::PreviewFile(int id) const {
  MutexLock lock(clipsMutex_);
  const UnnamedClip* clip = clips_.Find(id);
  return clip ? clips_.PreviewFile(*clip) : std::filesystem::path();
}

TolvaneService::Taken TolvaneService::NameClip(int id, const std::string& name,
                                               const std::filesystem::path& fingerprintFolder) {
  Taken taken;
  {
    MutexLock lock(clipsMutex_);
    const UnnamedClip* clip = clips_.Find(id);
    if (clip != nullptr) taken.unnamedFile = clips_.FingerprintFile(*clip);
    taken.namedFile = clips_.Name(id, name, fingerprintFolder);
  }
  Step step;
  step.command = Step::Command{Step::Command::Kind::Forget, id, {}};
  Enqueue(std::move(step));
  emit clipsChanged();
  return taken;
}

TolvaneService::Taken TolvaneService::DeleteClip(int id) {
  Taken taken;
  std::vector<std::uint32_t> keys;
  {
    MutexLock lock(clipsMutex_);
    const UnnamedClip* clip = clips_.Find(id);
    if (clip != nullptr) taken.unnamedFile = clips_.FingerprintFile(*clip);
    keys = clips_.Remove(id);
  }
  Step step;
  step.command = Step::Command{Step::Command::Kind::Ignore, id, std::move(keys)};
  Enqueue(std::move(step));
  emit clipsChanged();
  return taken;
}

void TolvaneService::ClearCache() {
  Step step;
  step.command = Step::Command{Step::Command::Kind::ClearCache, 0, {}};
  Enqueue(std::move(step));
}

void TolvaneService::EndOfInput() {
  Step step;
  step.command = Step::Command{Step::Command::Kind::EndOfInput, 0, {}};
  Enqueue(std::move(step));
}

void TolvaneService::Enqueue(Step step) {
  if (closed_) return;
  {
    MutexLock lock(mutex_);
    waiting_.push_back(std::move(step));
  }
  wake_.NotifyAll();
}

void TolvaneService::UnloadLater(std::filesystem::path file) {
  QueuedCallEvent::Post(this,
      [this, file = std::move(file)] {
        if (services_.unloadUnnamed) services_.unloadUnnamed(file);
        emit clipsChanged();
      });
}

void TolvaneService::WaitIdle() {
  MutexLock lock(mutex_);
  while (!stop_ && (working_ || !waiting_.empty())) idle_.Wait(mutex_);
}

void TolvaneService::KeysComputed(const StepKeys& step) {
  if (step.channel != 0 || !feeding_.load(std::memory_order_acquire)) return;
  if (step.keys.size() != kStepKeys || step.block.size() != kBlockSamples) return;
  {
    MutexLock lock(mutex_);
    if (waiting_.size() >= kMaxWaitingSteps) return;
    // A change of the settings came after this step was computed; the
    // change turned the service off.
    if (!feeding_.load(std::memory_order_acquire)) return;
    Step& copy = waiting_.emplace_back();
    std::copy(step.keys.begin(), step.keys.end(), copy.keys.begin());
    std::copy(step.block.begin(), step.block.end(), copy.block.begin());
    copy.time = step.time;
    copy.named = step.named;
    copy.namedStartKeysAgo = step.namedStartKeysAgo;
    copy.namedKeys = step.namedKeys;
  }
  wake_.NotifyOne();
}

void TolvaneService::PostLater(std::string text, ActivityKind kind) {
  QueuedCallEvent::Post(this, [this, text = std::move(text), kind] { services_.activity.PostActivity(text, kind, 0); });
}

void TolvaneService::Run() {
  Worker worker(*this);
  worker.ReadClips();
  worker.PeekStoredCache();
  auto nextSave = std::chrono::steady_clock::now() + options_.saveInterval;
  for (;;) {
    std::deque<Step> steps;
    bool stop = false;
    {
      MutexLock lock(mutex_);
      working_ = false;
      idle_.NotifyAll();
      while (waiting_.empty() && !stop_) {
        if (!worker.On()) {
          wake_.Wait(mutex_);
        } else if (!wake_.WaitUntil(mutex_, nextSave)) {
          break;
        }
      }
      steps.swap(waiting_);
      stop = stop_;
      working_ = true;
    }
    try {
      for (const Step& step : steps) {
        if (step.command) {
          worker.Run(*step.command);
        } else if (!step.change) {
          worker.Take(step);
        } else if (step.change->on && !worker.On()) {
          worker.TurnOn(step.change->settings);
          nextSave = std::chrono::steady_clock::now() + options_.saveInterval;
        } else if (!step.change->on && worker.On()) {
          worker.TurnOff();
        } else {
          worker.SetSettings(step.change->settings);
        }
      }
      // At the close the input ends: what waits is fed, runs in progress end.
      if (stop) worker.EndInput();
      if (worker.On() && (stop || std::chrono::steady_clock::now() >= nextSave)) {
        worker.SaveCache();
        nextSave = std::chrono::steady_clock::now() + options_.saveInterval;
      }
      worker.ReportCache();
    } catch (const std::exception& e) {
      // The discovery is an extra: a failure costs its input, never the program.
      PostLater(std::string("Tolvane: ") + e.what(), ActivityKind::Error);
    }
    if (stop) break;
  }
  MutexLock lock(mutex_);
  working_ = false;
  idle_.NotifyAll();
}

}  // namespace kaz
