#pragma once
// SpeedCopy: a channel's input heard at one other speed. The channel's
// audio is resampled so that a clip played `speed` times as fast as recorded
// comes out at its recorded speed, and keyed like the channel's own audio: a
// key for every 128 samples of the corrected audio, each with its weak-bit
// descriptor, in a ring of 2048 keys that the matching pass looks up and
// verifies like the channel's own key ring.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/speed_resampler.h"
#include "fingerprint/key_generator.h"
#include "fingerprint/key_generator_state.h"

namespace kaz {

// Thread rules: owned by a SpeedCopySet, that is by one channel; used only by
// the recognition step on the engine thread with the engine lock held (and
// destroyed under it). Allocates at construction only: the sample buffer
// keeps its capacity from step to step.
class SpeedCopy {
 public:
  static constexpr int kKeyRingSize = 2048;

  // speed: how much faster than recorded the clips that this copy recognises
  // are played (1.02: 2 % faster). The key ring starts with random keys from
  // `seed`, as a reset channel's does, so that nothing matches before the
  // copy has heard enough audio.
  SpeedCopy(double speed, std::uint32_t seed);
  SpeedCopy(const SpeedCopy&) = delete;
  SpeedCopy& operator=(const SpeedCopy&) = delete;

  // Resamples the next block of the channel's audio and keys every frame of
  // 4096 corrected samples that is now complete, through `generator` (whose
  // previous-frame state is this copy's for the duration of the call; its
  // EnergySum grows). Returns the number of keys added.
  int AddBlock(std::span<const std::int16_t> block, KeyGenerator& generator);

  // The ring index and the channel key offset of the key `back` places
  // before the newest (back = 1: the newest). The channel key offset is
  // where that key's frame ends in the channel's audio, in keys of 128
  // channel samples counted back from the end of the last block (−1: the
  // frame ends with the block, as the channel's own newest key does), so
  // that a hit on this copy is dated like a hit on the channel's keys.
  int RingIndex(int back) const { return (keyWrite_ - back) & (kKeyRingSize - 1); }
  std::int32_t ChannelOffset(int back) const;

  double Speed() const { return resampler_.Speed(); }
  const std::array<std::uint32_t, kKeyRingSize>& KeyRing() const { return keyRing_; }
  const std::array<std::uint32_t, kKeyRingSize>& WeakBits() const { return weakBits_; }
  // Keys computed since construction.
  std::int64_t KeyCount() const { return keysMade_; }

 private:
  SpeedResampler resampler_;
  // Corrected samples not yet consumed; frame starts at framed_[0].
  std::vector<std::int16_t> framed_;
  KeyGeneratorState generatorState_{};
  std::array<std::uint32_t, kKeyRingSize> keyRing_{};
  std::array<std::uint32_t, kKeyRingSize> weakBits_{};
  int keyWrite_ = 0;
  std::int64_t keysMade_ = 0;
  // Channel samples fed since construction.
  std::int64_t channelSamples_ = 0;
};

}  // namespace kaz
