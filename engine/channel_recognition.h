#pragma once
// ChannelRecognition: what the recognition step carries from one step to the
// next for one channel (generator state, key ring, hit history, detection
// record, integrity and signal). A channel keeps it under the engine lock.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/detection_record.h"
#include "engine/found_item.h"
#include "fingerprint/key_generator_state.h"

namespace kaz {

class SpeedCopySet;

struct ChannelRecognition {
  static constexpr int kKeyRingSize = 2048;

  ChannelRecognition();
  ~ChannelRecognition();
  ChannelRecognition(const ChannelRecognition&) = delete;
  ChannelRecognition& operator=(const ChannelRecognition&) = delete;

  std::array<std::uint32_t, kKeyRingSize> KeyRing{};
  // For each key of KeyRing, the numbers of its six least reliable bits.
  std::array<std::uint32_t, kKeyRingSize> WeakBits{};
  int KeyWrite = 0;
  // Recognition steps modulo 3.
  int StepCount = 0;
  KeyGeneratorState GeneratorState{};
  // Best hit of each of the last 8 matching passes, newest first.
  std::array<FoundItem, 8> History{};
  // Serial of the fingerprint last announced; kNoClipSerial: none.
  std::int64_t AnnouncedSerial = kNoClipSerial;
  DetectionRecord Detection{};
  // The speed-corrected copies of the input while the speed-tolerant option
  // is on, null otherwise. Created and dropped by the recognition step;
  // dropped by the channel's Reset, so that they start afresh with its rings.
  std::unique_ptr<SpeedCopySet> SpeedCopies;
  int Integrity = 0;  // 0 … 100
  int Signal = 0;     // level of the last step
};

}  // namespace kaz
