#include "engine/channel_basic.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "audio/pcm_mixdown.h"
#include "engine/speed_copies.h"

namespace kaz {

namespace {

// Capture buffers hold signed 16-bit little-endian samples.
inline int SampleAt(const std::uint8_t* buffer, std::size_t index) { return Pcm16LeSample(buffer + 2 * index); }

// The sum of two samples halved toward zero, as integer division does.
inline std::int16_t Mean(int a, int b) { return static_cast<std::int16_t>((a + b) / 2); }

}  // namespace

TChannelBasic::TChannelBasic(int number, int splitMode, std::string name, ChannelServices services)
    : Number(number),
      SplitMode(splitMode),
      Name(std::move(name)),
      services_(std::move(services)),
      random_(services_.noiseSeed) {}

TChannelBasic::~TChannelBasic() = default;

bool TChannelBasic::CompatibilityMode() const {
  return services_.compatibilityMode && services_.compatibilityMode();
}

bool TChannelBasic::Store(const std::uint8_t* buffer, std::size_t size) {
  // Only this thread writes WriteSlot, so a relaxed read sees its own value.
  const int write = WriteSlot.load(std::memory_order_relaxed);
  // ReadSlot is advanced by the engine thread (release, in AdvanceRead); the
  // acquire makes the engine's reads of the freed slots finish before they
  // are overwritten here.
  const int read = std::atomic_ref<int>(ReadSlot).load(std::memory_order_acquire);
  if ((write + kFreeSlots) % kSlots == read) return false;

  std::int16_t* slot = Samples.data() + static_cast<std::size_t>(write) * kSlotSamples;
  const bool compatibility = CompatibilityMode();
  const std::size_t right = SplitMode == 2 ? 1 : 0;
  const auto limit = static_cast<std::size_t>(kSlotSamples);
  if (SplitMode == 0) {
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
  SlotTimes[static_cast<std::size_t>(write)] = services_.clock.Now();

  // Release: the slot's samples and time are complete before the engine
  // thread, loading WriteSlot with acquire, may read them.
  WriteSlot.store((write + 1) % kSlots, std::memory_order_release);
  HasData.store(true, std::memory_order_release);
  services_.engine.SlotStored();
  return true;
}

bool TChannelBasic::StoreBuffer(const std::uint8_t* buffer, std::size_t size) {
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

void TChannelBasic::Reset() {
  std::lock_guard lock(services_.engine.EngineLock());
  for (auto& sample : Samples) sample = static_cast<std::int8_t>(random_() & 0xFFu);
  for (auto& key : KeyRing) key = static_cast<std::uint32_t>(random_());
  History.fill(FoundItem{});
  WeakBits.fill(0);
  AnnouncedSerial = kNoClipSerial;
  Detection.Title.clear();
  Detection.Serial = kNoClipSerial;
  StepCount = 0;
  SpeedCopies.reset();
  // The engine reads both indices only under the engine lock, which is held
  // here, so the pair changes atomically for it.
  std::atomic_ref<int>(ReadSlot).store(0, std::memory_order_relaxed);
  WriteSlot.store(1, std::memory_order_release);
}

void TChannelBasic::AdvanceRead() {
  // Release: this step's reads of the slot are done before the writer may
  // reuse it (see Store).
  std::atomic_ref<int>(ReadSlot).store((ReadSlot + 1) % kSlots, std::memory_order_release);
}

void TChannelBasic::SetActive(bool on) {
  IChannelHistory* const history = services_.history;
  if (on) {
    if (Active) return;
    Reset();
    try {
      StartSource();
    } catch (...) {
      // A source that cannot start leaves the channel off; the reason is the
      // source's to report.
      StopSource();
      return;
    }
    std::lock_guard lock(services_.engine.EngineLock());
    if (history != nullptr) history->Step(Number);
    Active = true;
  } else {
    if (!Active) return;
    if (history != nullptr) history->Flush(Number);
    StopSource();
    std::lock_guard lock(services_.engine.EngineLock());
    AnnouncedSerial = kNoClipSerial;
    Reset();
    Integrity = 0;
    Signal = 0;
    // The history still sees the channel active, now with an empty
    // detection, and closes its entry.
    if (history != nullptr) history->Step(Number);
    Active = false;
  }
}

}  // namespace kaz
