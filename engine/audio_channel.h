#pragma once
// AudioChannel: one audio input of the engine — its ring of 42 slots of 4096
// mono samples at 11025 Hz, and what the recognition step carries from one
// step to the next for this input (ChannelRecognition).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>

#include "audio/device_info.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "common/recursive_mutex.h"
#include "common/thread_annotations.h"
#include "engine/channel_engine.h"
#include "engine/channel_history.h"
#include "engine/channel_recognition.h"

namespace kaz {

// The neighbours of a channel. Every reference must outlive the channel.
struct ChannelServices {
  IChannelEngine& engine;
  IActivitySink& activity;
  // Stamps the slots and the overrun message.
  const IClock& clock;
  // The process-wide compatibility mode flag: capture at 22050 Hz instead of
  // 11025 Hz. Read at every Store and StartSource; empty stands for false.
  std::function<bool()> compatibilityMode;
  // The song history; may be null (no history yet).
  IChannelHistory* history = nullptr;
  // Seed of the noise and random keys written by Reset.
  std::uint32_t noiseSeed = 0x4B615A31u;
};

// Thread rules: two threads share a channel. The audio thread (the one
// thread that delivers audio, the window thread) runs Store, StoreBuffer,
// SetActive, StartSource, StopSource and the source setters. The engine
// thread runs the recognition step with the engine lock held.
//  - The slot ring is single-writer single-reader without a lock: Store fills
//    slot WriteSlot and its time, then publishes WriteSlot with release; the
//    engine loads it with acquire and reads only complete slots. The engine
//    publishes ReadSlot with release when it is done with a slot; Store loads
//    it with acquire before it reuses a slot.
//  - Reset rewrites the rings and both indices at once, under the engine lock.
//  - The recognition state, Active and the name are guarded by the engine
//    lock (EngineLock(), owned by the engine); the window thread reads the
//    detection for display under it, too.
//  - Device and SplitMode belong to the audio thread, which changes them only
//    while the channel is off.
//
// The object is large (about 400 KB); allocate it on the heap.
class AudioChannel {
 public:
  static constexpr int kSlots = 42;
  static constexpr int kSlotSamples = 4096;
  static constexpr int kRingSamples = kSlots * kSlotSamples;  // 172032
  static constexpr int kKeyRingSize = ChannelRecognition::kKeyRingSize;
  // Slots kept free between the writer and the reader: the writer runs at
  // most kSlots - kFreeSlots = 28 slots ahead.
  static constexpr int kFreeSlots = 14;

  // splitMode: 0 whole input, 1 left half, 2 right half of a stereo capture.
  // The rings stay zero until the first Reset.
  AudioChannel(int number, int splitMode, std::string name, ChannelServices services);
  virtual ~AudioChannel();
  AudioChannel(const AudioChannel&) = delete;
  AudioChannel& operator=(const AudioChannel&) = delete;

  // The engine's re-entrant lock, which guards the recognition state.
  RecursiveMutex& EngineLock() const RETURN_CAPABILITY(services_.engine.EngineLock()) {
    return services_.engine.EngineLock();
  }

  // Switches the channel on (Reset, StartSource, history Step) or off
  // (history Flush, StopSource, Reset with integrity and signal 0, history
  // Step). Nothing happens when Active already has the wanted value. An
  // exception from StartSource is dropped; the source is stopped and the
  // channel stays off. Audio thread; takes the engine lock for its changes.
  virtual void SetActive(bool on);
  // Stops delivering audio. Must not throw.
  virtual void StopSource() = 0;
  // Configures and starts delivering audio; may throw.
  virtual void StartSource() = 0;

  // Handler of a filled capture buffer. Stores it; when the ring is full,
  // reports "<name>: Buffer overrun" (kind 4, unless the engine acknowledged a
  // pause), resets the channel and stores the buffer as its first slot.
  // Always true: the buffer goes back to the device.
  bool StoreBuffer(const std::uint8_t* buffer, std::size_t size);
  // Converts one capture buffer of 16-bit little-endian samples into slot
  // WriteSlot and publishes it. False, storing nothing, when the ring is full.
  // A buffer that would yield more than 4096 samples is cut at 4096; a shorter
  // one leaves the rest of the slot as it was.
  bool Store(const std::uint8_t* buffer, std::size_t size);
  // Fills the rings with noise and random keys, empties the history and the
  // detection, and starts the buffering afresh (WriteSlot 1, ReadSlot 0).
  // Takes the engine lock.
  void Reset();
  // ReadSlot := (ReadSlot + 1) mod 42. Engine thread, engine lock held.
  void AdvanceRead() REQUIRES(EngineLock());
  // The channel's name. Takes the engine lock (re-entrant, so callers may
  // hold it).
  std::string DisplayName() const;
  void SetName(std::string name);
  // Attaches the song history (null detaches it). Audio thread, with the
  // channel switched off, so the history sees every switch that follows.
  void SetHistory(IChannelHistory* history) { services_.history = history; }

  int Number() const { return number_; }
  // The input and how much of it the channel takes. Audio thread; the setter
  // only while the channel is off, so that the running source keeps its
  // configuration.
  const DeviceInfo& Device() const { return device_; }
  int SplitMode() const { return splitMode_; }
  void SetSource(const DeviceInfo& device, int splitMode);

  // Switched on. Written by SetActive; read by the engine, the song history
  // and the display.
  bool Active() const REQUIRES(EngineLock()) { return active_; }
  // The recognition state: the engine thread's during a step, the window
  // thread's to read for display.
  ChannelRecognition& Recognition() REQUIRES(EngineLock()) { return recognition_; }
  const ChannelRecognition& Recognition() const REQUIRES(EngineLock()) { return recognition_; }

  // The slot ring, for its reader (the engine thread) -----------------------
  // First slot of the next recognition step (acquire).
  int ReadSlot() const { return readSlot_.load(std::memory_order_acquire); }
  // Next slot to be filled (acquire: the slots before it are complete).
  int WriteSlot() const { return writeSlot_.load(std::memory_order_acquire); }
  // A slot was stored since the engine last processed the channel.
  bool HasData() const { return hasData_.load(std::memory_order_acquire); }
  // The engine has processed every complete slot.
  void ClearHasData() { hasData_.store(false, std::memory_order_release); }
  // The whole ring; only the slots from ReadSlot up to WriteSlot hold audio
  // the reader may use.
  std::span<const std::int16_t, kRingSamples> Samples() const { return samples_; }
  // The moment slot `slot` was stored.
  DateTime SlotTime(int slot) const { return slotTimes_[static_cast<std::size_t>(slot)]; }

 protected:
  ChannelServices& Services() { return services_; }
  // The compatibility mode flag now; false when no provider was given.
  bool CompatibilityMode() const;

  // For test doubles that lay out a ring by hand, with no writer running.
  std::span<std::int16_t, kRingSamples> MutableSamples() { return samples_; }
  void SetSlotTime(int slot, DateTime time) { slotTimes_[static_cast<std::size_t>(slot)] = time; }
  void SetReadSlot(int slot) { readSlot_.store(slot, std::memory_order_release); }
  // For test doubles: marks the channel on or off without switching it.
  void MarkActive(bool on);

 private:
  ChannelServices services_;
  std::mt19937 random_;

  // The slot ring (see the thread rules above).
  std::array<std::int16_t, kRingSamples> samples_{};
  std::array<DateTime, kSlots> slotTimes_{};
  std::atomic<int> writeSlot_{1};
  std::atomic<int> readSlot_{0};
  std::atomic<bool> hasData_{false};

  ChannelRecognition recognition_ GUARDED_BY(EngineLock());
  bool active_ GUARDED_BY(EngineLock()) = false;
  std::string name_ GUARDED_BY(EngineLock());
  const int number_;
  // Audio thread.
  int splitMode_ = 0;
  DeviceInfo device_{};
};

}  // namespace kaz
