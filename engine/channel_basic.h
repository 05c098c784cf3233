#pragma once
// TChannelBasic: one audio input of the engine — its ring of 42 slots of 4096
// mono samples at 11025 Hz, and everything the recognition step carries from
// one step to the next for this input (generator state, key ring, hit
// history, detection record, integrity and signal).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "audio/device_info.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "engine/channel_engine.h"
#include "engine/channel_history.h"
#include "engine/detection.h"
#include "engine/found_item.h"
#include "fingerprint/key_generator_state.h"

namespace kaz {

class TSpeedCopies;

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

// Thread rules: Store/StoreBuffer/SetActive/StartSource/StopSource run on the
// one thread that delivers audio (the window thread). The recognition step
// reads the rings and indices and writes ReadSlot and the recognition state on
// the engine thread while holding the engine lock. The slot ring is
// single-writer single-reader: WriteSlot is published with release semantics
// after the slot and its time are complete, and must be read with acquire.
//
// The object is large (about 400 KB); allocate it on the heap.
class TChannelBasic {
 public:
  static constexpr int kSlots = 42;
  static constexpr int kSlotSamples = 4096;
  static constexpr int kRingSamples = kSlots * kSlotSamples;  // 172032
  static constexpr int kKeyRingSize = 2048;
  // Slots kept free between the writer and the reader: the writer runs at
  // most kSlots - kFreeSlots = 28 slots ahead.
  static constexpr int kFreeSlots = 14;

  // splitMode: 0 whole input, 1 left half, 2 right half of a stereo capture.
  // The rings stay zero until the first Reset.
  TChannelBasic(int number, int splitMode, std::string name, ChannelServices services);
  virtual ~TChannelBasic();
  TChannelBasic(const TChannelBasic&) = delete;
  TChannelBasic& operator=(const TChannelBasic&) = delete;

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
  void AdvanceRead();
  std::string DisplayName() const { return Name; }
  // Attaches the song history (null detaches it). Audio thread, with the
  // channel switched off, so the history sees every switch that follows.
  void SetHistory(IChannelHistory* history) { services_.history = history; }

  // Recognition state ------------------------------------------------------
  std::array<std::int16_t, kRingSamples> Samples{};
  std::array<TDateTime, kSlots> SlotTimes{};
  std::array<std::uint32_t, kKeyRingSize> KeyRing{};
  // For each key of KeyRing, the numbers of its six least reliable bits.
  std::array<std::uint32_t, kKeyRingSize> WeakBits{};
  // Next slot to be filled. Written by the audio thread (store: release),
  // read by the engine thread (load: acquire).
  std::atomic<int> WriteSlot{1};
  // First slot of the next recognition step. Changed only by AdvanceRead
  // (engine thread) and Reset; the audio thread reads it in Store.
  int ReadSlot = 0;
  int KeyWrite = 0;
  // Recognition steps modulo 3.
  int StepCount = 0;
  KeyGeneratorState GeneratorState{};
  // Best hit of each of the last 8 matching passes, newest first.
  std::array<FoundItem, 8> History{};
  // Serial of the fingerprint last announced; kNoClipSerial: none.
  std::int64_t AnnouncedSerial = kNoClipSerial;
  capInfo Detection{};
  // The speed-corrected copies of the input while the speed-tolerant option
  // is on, null otherwise. Created and dropped by the recognition step;
  // dropped by Reset, so that they start afresh with the channel's rings.
  std::unique_ptr<TSpeedCopies> SpeedCopies;
  int Integrity = 0;  // 0 … 100
  int Signal = 0;     // level of the last step
  // A slot was stored since the engine last processed the channel.
  std::atomic<bool> HasData{false};
  bool Active = false;
  int Number = 0;
  int SplitMode = 0;
  std::string Name;
  TLInfo Device{};

 protected:
  ChannelServices& Services() { return services_; }
  // The compatibility mode flag now; false when no provider was given.
  bool CompatibilityMode() const;

 private:
  ChannelServices services_;
  std::mt19937 random_;
};

}  // namespace kaz
