#pragma once
// SpeedCopySet: the speed-tolerant part of a channel. Clips played a little
// faster or slower than recorded (a radio station's pitch control, a drifting
// turntable or tape) give keys that no longer line up with the fingerprint's
// once the speed is off by more than about 0.75 %. The channel therefore
// also listens through copies of its input corrected for the speeds
// kSpeeds; between them, every speed from about 0.965 to 1.035 lies within
// 0.5 % of the channel itself or of a copy.
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "engine/speed_copy.h"

namespace kaz {

struct RecognitionContext;

// Thread rules: owned by the channel (AudioChannel::SpeedCopies); created,
// used and destroyed only by the recognition step on the engine thread, and
// dropped by the channel's Reset, both with the engine lock held.
class SpeedCopySet {
 public:
  // The speeds heard besides the channel's own 1.0, nearest first: a step of
  // 1 % between neighbours leaves every speed of the range within 0.5 % of
  // one of them, where the keys still match (see docs/speed-tolerance.md).
  static constexpr std::array<double, 6> kSpeeds{0.99, 1.01, 0.98, 1.02, 0.97, 1.03};
  // Hits on a copy count only below this bit error rate in percent (at most
  // 2867 of the 8192 bits differ), stricter than the verifier's 39 % for the
  // channel's own keys: six more streams of lookups give six times the
  // chances for a passage of another clip, at a slightly different tempo, to
  // pass 39 %. Measured on generated music this keeps the false detections
  // of clips in no collection at the level of the channel alone, while
  // clean clips at every speed of the range are still recognised.
  static constexpr double kErrorLimit = 35.0;

  // Builds one copy per speed, each with its resampler and a key ring of
  // random keys. Throws std::bad_alloc, or std::runtime_error when a
  // resampler cannot start.
  SpeedCopySet();
  SpeedCopySet(const SpeedCopySet&) = delete;
  SpeedCopySet& operator=(const SpeedCopySet&) = delete;

  // Feeds the channel's newest block (4096 samples) to every copy, which
  // keys what it can through the shared generator. The generator's
  // previous-frame state and EnergySum are left as the last copy leaves
  // them: the channel loads its own state at its next step.
  void AddBlock(std::span<const std::int16_t> block, KeyGenerator& generator);

  // The matching pass on the copies, after the channel's own: looks up the
  // 96 newest keys of each copy (every third without deep search), newest
  // first, with up to 64 weak-bit variants each, exactly as the channel's
  // keys are looked up, and verifies the candidates against the copy's key
  // ring with the same verifier; a variant counts as found once it gives a
  // hit below kErrorLimit, and only such hits are kept. The hits join
  // context.hits behind the channel's own, dated in the channel's time (KeyOffset) and
  // placed in the fingerprint's own time (KeyPosition); once the table is
  // full, nothing more is looked up. May throw what the verifier throws.
  void RunMatchingPass(RecognitionContext& context) const;

  const std::vector<std::unique_ptr<SpeedCopy>>& Copies() const { return copies_; }

 private:
  std::vector<std::unique_ptr<SpeedCopy>> copies_;
};

}  // namespace kaz
