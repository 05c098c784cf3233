#include "app/tolvane_service.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>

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
  std::optional<Change> change;
  std::array<std::uint32_t, kStepKeys> keys{};
  std::array<std::int16_t, kBlockSamples> block{};
  DateTime time = 0;
  bool named = false;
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
    try {
      discoverer_ = std::make_unique<ClipDiscoverer>(sized);
    } catch (const std::bad_alloc&) {
      service_.PostLater("Tolvane was unable to allocate more memory (Out of memory or memory too fragmented).",
                         ActivityKind::Error);
      return;
    }
    ReadCache();
    lastTime_.reset();
  }

  void TurnOff() {
    SaveCache();
    discoverer_.reset();
    audio_.clear();
  }

  void SetSettings(const DiscoverySettings& settings) {
    if (!discoverer_) return;
    DiscoverySettings sized = settings;
    sized.expirySeconds = service_.options_.expirySeconds;
    discoverer_->SetSettings(sized);
  }

  void Feed(const Step& step) {
    if (!discoverer_) return;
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
    Handle(discoverer_->AddKeys(step.keys, !step.named));
  }

  void SaveCache() {
    if (!discoverer_) return;
    const std::filesystem::path file = service_.options_.folder / kCacheFileName;
    try {
      std::filesystem::create_directories(service_.options_.folder);
      DiscoveryCacheFile::Write(file, *discoverer_);
    } catch (const std::exception& e) {
      service_.PostLater(std::string("Tolvane cache not saved: ") + e.what(), ActivityKind::Error);
    }
  }

 private:
  void ReadCache() {
    const std::filesystem::path file = service_.options_.folder / kCacheFileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return;
    try {
      DiscoveryCacheFile::Read(file, *discoverer_);
    } catch (const std::exception& e) {
      // What cannot be read is of no use; the next save starts it afresh.
      std::filesystem::remove(file, error);
      service_.PostLater(std::string("Tolvane cache discarded: ") + e.what(), ActivityKind::Attention);
    }
  }

  void Handle(const std::vector<DiscoveryEvent>& events) {
    for (const DiscoveryEvent& event : events) {
      const DiscoveredClip* clip = discoverer_->FindClip(event.clipId);
      if (clip == nullptr) continue;
      if (event.kind == DiscoveryEvent::Kind::Found) {
        Keep(*clip);
      } else {
        Played(*clip);
      }
    }
  }

  // Writes the clip's fingerprint and preview, then has the window thread
  // load it and tell the user.
  void Keep(const DiscoveredClip& clip) {
    const std::filesystem::path folder = service_.options_.folder / kUnnamedFolder;
    const std::string base = "Unnamed " + LocalTimeText(clip.discoveredAt);
    std::string name = base;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(folder / (CleanFileName(name) + ".kaf"), error); ++n) {
      name = base + " (" + std::to_string(n) + ")";
    }
    const std::filesystem::path kaf = folder / (CleanFileName(name) + ".kaf");
    try {
      std::filesystem::create_directories(folder);
      FingerprintData fingerprint;
      fingerprint.AddKeys(clip.keys);
      fingerprint.SetFlags(kUnnamedFlags);
      WriteFingerprintFile(fingerprint, name, kaf);
      WritePreviewFile(folder / (CleanFileName(name) + ".flac"), PlayAudio(clip.plays.back()));
    } catch (const std::exception& e) {
      service_.PostLater(e.what(), ActivityKind::Error);
      return;
    }
    const Clip found{clip.id, name, kaf, clip.Seconds(), clip.PlayCount()};
    {
      MutexLock lock(service_.mutex_);
      service_.clips_.push_back(found);
    }
    TolvaneService* service = &service_;
    QMetaObject::invokeMethod(
        service,
        [service, found] {
          if (service->services_.loadUnnamed) service->services_.loadUnnamed(found.file);
          service->services_.activity.PostActivity(
              "Recurring sound clip found: " + found.name + " (" + PlayTimeText(found.seconds) + ")",
              ActivityKind::Discovery, 0);
          emit service->clipFound(found.id);
        },
        Qt::QueuedConnection);
  }

  void Played(const DiscoveredClip& clip) {
    {
      MutexLock lock(service_.mutex_);
      for (Clip& kept : service_.clips_) {
        if (kept.id == clip.id) kept.plays = clip.PlayCount();
      }
    }
    TolvaneService* service = &service_;
    const int id = clip.id;
    QMetaObject::invokeMethod(service, [service, id] { emit service->clipPlayed(id); }, Qt::QueuedConnection);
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
    : QObject(parent), services_(std::move(services)), options_(std::move(options)) {
  thread_ = std::thread([this] { Run(); });
}

TolvaneService::~TolvaneService() { Close(); }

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

std::vector<TolvaneService::Clip> TolvaneService::Clips() const {
  MutexLock lock(mutex_);
  return clips_;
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
  }
  wake_.NotifyOne();
}

void TolvaneService::PostLater(std::string text, ActivityKind kind) {
  QMetaObject::invokeMethod(
      this, [this, text = std::move(text), kind] { services_.activity.PostActivity(text, kind, 0); },
      Qt::QueuedConnection);
}

void TolvaneService::Run() {
  Worker worker(*this);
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
        if (!step.change) {
          worker.Feed(step);
        } else if (step.change->on && !worker.On()) {
          worker.TurnOn(step.change->settings);
          nextSave = std::chrono::steady_clock::now() + options_.saveInterval;
        } else if (!step.change->on && worker.On()) {
          worker.TurnOff();
        } else {
          worker.SetSettings(step.change->settings);
        }
      }
      if (worker.On() && (stop || std::chrono::steady_clock::now() >= nextSave)) {
        worker.SaveCache();
        nextSave = std::chrono::steady_clock::now() + options_.saveInterval;
      }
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
