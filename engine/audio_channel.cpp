#include "engine/audio_channel.h"

#include <algorithm>
#include <utility>

#include "audio/pcm_mixdown.h"
#include "common/mutex_lock.h"
#include "engine/speed_copy_set.h"

namespace kaz {

namespace {

// Capture buffers hold signed 16-bit little-endian samples.
inline int SampleAt(const std::uint8_t* buffer, std::size_t index) { return Pcm16LeSample(buffer + 2 * index); }

// The sum of two samples halved toward zero, as integer division does.
inline std::int16_t Mean(int a, int b) { return static_cast<std::int16_t>((a + b) / 2); }

}  // namespace

AudioChannel::AudioChannel(int number, int splitMode, std::string name, ChannelServices services)
    : services_(std::move(services)),
      random_(services_.noiseSeed),
      name_(std::move(name)),
      number_(number),
      splitMode_(splitMode) {}

AudioChannel::~AudioChannel() = default;

bool AudioChannel::CompatibilityMode() const {
  return services_.compatibilityMode && services_.compatibilityMode();
}

bool AudioChannel::Store(const std::uint8_t* buffer, std::size_t size) {
  // Only this thread writes WriteSlot outside Reset (which this thread
  // runs too), so a relaxed read sees its own value.
  const int write = writeSlot_.load(std::memory_order_relaxed);
  // ReadSlot is advanced by the engine thread (release, in AdvanceRead); the
  // acquire makes the engine's reads of the freed slots finish before they
  // are overwritten here.
  const int read = readSlot_.load(std::memory_order_acquire);
  if ((write + kFreeSlots) % kSlots == read) return false;

  std::int16_t* slot = samples_.data() + static_cast<std::size_t>(write) * kSlotSamples;
  const bool compatibility = CompatibilityMode();
  const std::size_t right = splitMode_ == 2 ? 1 : 0;
  const auto limit = static_cast<std::size_t>(kSlotSamples);
  if (splitMode_ == 0) {
    if (!compatibility) {
      const std::size_t n = std::min(size / 2, limit);
      for (std::size_t i = 0; i < n; ++i) slot[i] = static_cast<std::int16_t>(SampleAt(buffer, i));
    } else {
      const std::size_t n = std::min(size / 4, limit);
      for (std::size_t i = 0; i < n; ++i) slot[i] = Mean(SampleAt(buffer, 2 * i), SampleAt(buffer, 2 * i + 1));
    }
  } else {
    if (!compatibility) {
      const std::size_t n = std::min(size / 4, limit);
      for (std::size_t i = 0; i < n; ++i) slot[i] = static_cast<std::int16_t>(SampleAt(buffer, 2 * i + right));
    } else {
      const std::size_t n = std::min(size / 8, limit);
      for (std::size_t i = 0; i < n; ++i) {
        slot[i] = Mean(SampleAt(buffer, 4 * i + right), SampleAt(buffer, 4 * i + 2 + right));
      }
    }
  }
  slotTimes_[static_cast<std::size_t>(write)] = services_.clock.Now();

  // Release: the slot's samples and time are complete before the engine
  // thread, loading WriteSlot with acquire, may read them.
  writeSlot_.store((write + 1) % kSlots, std::memory_order_release);
  hasData_.store(true, std::memory_order_release);
  services_.engine.SlotStored();
  return true;
}

bool AudioChannel::StoreBuffer(const std::uint8_t* buffer, std::size_t size) {
  if (Store(buffer, size)) return true;
  // During an acknowledged pause the engine consumes nothing on purpose, so
  // a full ring is expected there and not worth a message.
  if (!services_.engine.PauseAcknowledged()) {
    services_.activity.PostActivity(DisplayName() + ": Buffer overrun", ActivityKind::Error, services_.clock.Now());
  }
  Reset();
  Store(buffer, size);
  return true;
}

void AudioChannel::Reset() {
  MutexLock lock(EngineLock());
  for (auto& sample : samples_) sample = static_cast<std::int8_t>(random_() & 0xFFu);
  ChannelRecognition& r = recognition_;
  for (auto& key : r.KeyRing) key = static_cast<std::uint32_t>(random_());
  r.History.fill(FoundItem{});
  r.WeakBits.fill(0);
  r.AnnouncedSerial = kNoClipSerial;
  r.Detection.Title.clear();
  r.Detection.Serial = kNoClipSerial;
  r.StepCount = 0;
  r.SpeedCopies.reset();
  // The engine reads both indices only under the engine lock, which is held
  // here, so the pair changes atomically for it.
  readSlot_.store(0, std::memory_order_relaxed);
  writeSlot_.store(1, std::memory_order_release);
}

void AudioChannel::AdvanceRead() {
  // Only the engine thread advances ReadSlot, so a relaxed read sees its own
  // value. Release: this step's reads of the slot are done before the writer
  // may reuse it (see Store).
  readSlot_.store((readSlot_.load(std::memory_order_relaxed) + 1) % kSlots, std::memory_order_release);
}

std::string AudioChannel::DisplayName() const {
  MutexLock lock(EngineLock());
  return name_;
}

void AudioChannel::SetName(std::string name) {
  MutexLock lock(EngineLock());
  name_ = std::move(name);
}

void AudioChannel::MarkActive(bool on) {
  MutexLock lock(EngineLock());
  active_ = on;
}

void AudioChannel::SetSource(const DeviceInfo& device, int splitMode) {
  device_ = device;
  splitMode_ = splitMode;
}

void AudioChannel::SetActive(bool on) {
  // The history calls run outside the engine lock: they take it themselves
  // to read the channel, and write the history (disk, events) after it. Only
  // this thread switches the channel and runs the history, so nothing can
  // come between; and a reset ring holds no complete slot, so the engine
  // does not step the channel meanwhile.
  IChannelHistory* const history = services_.history;
  if (on) {
    {
      MutexLock lock(EngineLock());
      if (active_) return;
    }
    Reset();
    try {
      StartSource();
    } catch (...) {
      // A source that cannot start leaves the channel off; the reason is the
      // source's to report.
      StopSource();
      return;
    }
    if (history != nullptr) history->Step(number_);
    MutexLock lock(EngineLock());
    active_ = true;
  } else {
    {
      MutexLock lock(EngineLock());
      if (!active_) return;
    }
    if (history != nullptr) history->Flush(number_);
    StopSource();
    {
      MutexLock lock(EngineLock());
      recognition_.AnnouncedSerial = kNoClipSerial;
      Reset();
      recognition_.Integrity = 0;
      recognition_.Signal = 0;
    }
    // The history still sees the channel active, now with an empty
    // detection, and closes its entry.
    if (history != nullptr) history->Step(number_);
    MutexLock lock(EngineLock());
    active_ = false;
  }
}

}  // namespace kaz
