/*
 * Turns one block of a channel's audio into 32 keys and, on every third call, decides from the
 * latest 96 keys which fingerprint is playing. Keys go into a ring shared by the recordings and
 * the matching pass, and hits go from the verifier into the context's hit table. The best hit then
 * enters a history with one entry per pass, and the detection record is derived from that history.
 * The order is fixed: keys before captures and lookups, hits before history, history before
 * detection. The read slot advances last, whether or not the step failed.
 */
#include "engine/recognition_step.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "common/play_time.h"
#include "engine/audio_channel.h"
#include "engine/match_verifier.h"
#include "engine/speed_copy_set.h"
#include "engine/weak_bits.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"

namespace kaz {

namespace {

constexpr int kFramesPerStep = 32;
constexpr int kHop = KeyGenerator::kHop;
constexpr int kStepsPerPass = 3;
// Equals kFramesPerStep × kStepsPerPass (32 × 3), so successive passes cover the ring without gap
// or overlap. Changing one of the three means changing the others.
constexpr int kPassPositions = 96;
// Masking also wraps negative indexes: (5 − 32) & 2047 gives 2021, where the % operator would give
// a negative result.
constexpr int kRingMask = AudioChannel::kKeyRingSize - 1;
constexpr double kSignalDivisor = 30.0;
constexpr double kDuplicateWindow = 14.0;
constexpr double kAgePenalty = 4.0;
constexpr double kHighIntegrityAgePenalty = 12.0;
constexpr double kDetectionLimit = 39.0;
constexpr double kNoScore = 100.0;
constexpr const char* kProgramName = "KaZiderOD";

static_assert((AudioChannel::kKeyRingSize & kRingMask) == 0, "the key ring size must be a power of two");
static_assert(HitTable::kCapacity == kPassPositions, "one hit per examined position fits the table");

// Rounds half to even (the current rounding mode is never changed here) and
// keeps the result inside int, so an absurd energy cannot overflow.
int RoundToInt(double value) {
  const double r = std::nearbyint(value);
  // Written as a negated comparison so that NaN, which fails every comparison, also ends here
  // instead of reaching the cast. Ordinary values round to even on ties: 2.5 gives 2, 3.5 gives 4.
  if (!(r > static_cast<double>(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
  if (!(r < static_cast<double>(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

// Drops the hit table's fingerprint references on every way out of a pass,
// so that no fingerprint is kept alive by a pass that failed half-way.
class HitReferences {
 public:
  explicit HitReferences(HitTable& hits) : hits_(hits) {}
  ~HitReferences() { hits_.ReleaseReferences(); }
  HitReferences(const HitReferences&) = delete;
  HitReferences& operator=(const HitReferences&) = delete;

 private:
  HitTable& hits_;
};

// Step 1: 32 keys of the frames that start 128, 256, … 4096 samples after
// the start of slot ReadSlot; the last one covers slot ReadSlot + 1 whole.
void ComputeKeys(AudioChannel& channel, KeyGenerator& generator) REQUIRES(channel.EngineLock()) {
  // The sum has to start at zero here because Step derives the level from the energy of this
  // step's frames alone.
  generator.ResetEnergySum();
  // The generator comes from the context, while the state belongs to the channel. Loading it here
  // and saving it after the loop lets the key sequence continue from this channel's previous step.
  generator.LoadState(channel.Recognition().GeneratorState);
  const int base = channel.ReadSlot() * AudioChannel::kSlotSamples;
  for (int i = 1; i <= kFramesPerStep; ++i) {
    // Frames starting near the end of the sample ring wrap to its beginning, so the generator is
    // also given the ring size.
    const int start = (base + kHop * i) % AudioChannel::kRingSamples;
    const std::uint32_t key = generator.ComputeKey(channel.Samples().data(), start, AudioChannel::kRingSamples);
    const auto at = static_cast<std::size_t>(channel.Recognition().KeyWrite);
    channel.Recognition().KeyRing[at] = key;
    // The bit differences belong to the key just computed, so they must be read before the next
    // ComputeKey. Key and descriptor share one index, which the matching pass relies on.
    channel.Recognition().WeakBits[at] = MakeWeakBitDescriptor(generator.BitDifferences());
    channel.Recognition().KeyWrite = (channel.Recognition().KeyWrite + 1) & kRingMask;
  }
  channel.Recognition().GeneratorState = generator.SaveState();
}

// Step 2: appends the step's keys, oldest first, to every active recording
// of this channel.
void FeedCaptures(const AudioChannel& channel, const std::vector<std::shared_ptr<ICaptureRecording>>& captures) REQUIRES(channel.EngineLock()) {
  // KeyWrite is the next free place, so the step's keys begin 32 before it. With KeyWrite at 10, s
  // is 2026: the first AddKeys takes 22 keys up to the ring's end, the second the 10 at its front.
  const int s = (channel.Recognition().KeyWrite - kFramesPerStep) & kRingMask;
  const std::span<const std::uint32_t> ring(channel.Recognition().KeyRing);
  for (const std::shared_ptr<ICaptureRecording>& capture : captures) {
    if (!capture || !capture->IsActive() || capture->ChannelIndex() != channel.Number()) continue;
    const std::shared_ptr<IFingerprint> fingerprint = capture->Fingerprint();
    if (s + kFramesPerStep > AudioChannel::kKeyRingSize) {
      const auto head = static_cast<std::size_t>(AudioChannel::kKeyRingSize - s);
      fingerprint->AddKeys(ring.subspan(static_cast<std::size_t>(s), head));
      fingerprint->AddKeys(ring.first(kFramesPerStep - head));
    } else {
      fingerprint->AddKeys(ring.subspan(static_cast<std::size_t>(s), kFramesPerStep));
    }
  }
}

}  // namespace

void RunMatchingPass(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock()) {
  context.hits.Clear();
  const KeyIndexTable& index = context.memory.KeyIndex();
  std::int32_t currentIndex = 0;
  std::int32_t currentOffset = 0;
  // The verifier keeps pointers to the two locals, so the loop below only has to update them
  // before each Verify call.
  context.verifier.Bind(std::span<const std::uint32_t, AudioChannel::kKeyRingSize>(channel.Recognition().KeyRing), &currentIndex,
                        &currentOffset, context.memory.SongList(), context.hits);
  const MatchVerifier::UnbindOnExit binding(context.verifier);
  LookupResult& candidates = context.verifier.Candidates();
  const bool deep = context.copies.DeepSearch;
  for (int b = -1; b >= -kPassPositions; --b) {
    // Without deep search the offsets −3, −6, … −96 remain, 32 lookups positions instead of 96.
    if (!deep && (-b) % 3 != 0) continue;
    currentIndex = (channel.Recognition().KeyWrite + b) & kRingMask;
    currentOffset = b;
    const auto at = static_cast<std::size_t>(currentIndex);
    const std::uint32_t key = channel.Recognition().KeyRing[at];
    if (key == 0) continue;
    const std::array<std::uint32_t, kWeakBitVariants> masks = WeakBitMasks(channel.Recognition().WeakBits[at]);
    for (const std::uint32_t mask : masks) {
      index.Lookup(key ^ mask, candidates);
      // Verify leaves the list's count at 0 even when it rejects everything, so the next variant
      // starts with an empty list. The first accepted variant ends the work on this key.
      if (context.verifier.Verify(candidates) == 1) break;
    }
    // One lookup can record several hits, so the table may fill before all positions are examined.
    // Verify returns 1 for the hit that fills it, so the variant loop has already ended by then.
    if (context.hits.Full()) break;
  }
}

namespace {

// Disables the fingerprints that matched about as well as the best hit: they
// hold the same audio. Returns the one to keep.
std::shared_ptr<IFingerprint> ResolveDuplicates(const HitTable& hits, const FoundItem& best,
                                               RecognitionContext& context) {
  std::vector<std::shared_ptr<IFingerprint>> collection;
  for (int i = 0; i < hits.Count; ++i) {
    const FoundItem& hit = hits.Items[static_cast<std::size_t>(i)];
    if (hit.SongServer->Flags() == kUnnamedFlags || hit.SongServer == best.SongServer) continue;
    // With the best at 20 %, a hit at 33 % counts as a duplicate and one at 34 % does not.
    if (std::fabs(static_cast<double>(hit.ErrorRate) - static_cast<double>(best.ErrorRate)) < kDuplicateWindow) {
      collection.push_back(hit.SongServer);
    }
  }
  if (collection.empty()) return best.SongServer;

  // The best hit goes last and is the initial choice. The comparison below is strict, so it also
  // wins against a duplicate with the same key count.
  collection.push_back(best.SongServer);
  std::shared_ptr<IFingerprint> kept = collection.back();
  int keptKeys = kept->KeyCount();
  const bool longest = context.copies.KeepLongest;
  for (std::size_t i = 0; i + 1 < collection.size(); ++i) {
    const int keys = collection[i]->KeyCount();
    if (longest ? keys > keptKeys : keys < keptKeys) {
      kept = collection[i];
      keptKeys = keys;
    }
  }
  for (const std::shared_ptr<IFingerprint>& fingerprint : collection) {
    // A fingerprint that was hit at several positions is in the collection several times; the
    // Enabled check keeps it from being reported again once it is disabled.
    if (fingerprint == kept || !fingerprint->Enabled()) continue;
    context.activity.PostActivity("\"" + fingerprint->Name() + "\" disabled: Possible duplicate fingerprint",
                                  ActivityKind::Attention, context.clock.Now());
    context.actions.PostActionFingerprint(kActionMarkDisabled, fingerprint);
    fingerprint->SetEnabled(false);
  }
  return kept;
}

}  // namespace

void RecordBestHit(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock()) {
  // Shifts from the oldest end so that no entry is overwritten before it has moved; the oldest one
  // is dropped. An entry's index is therefore its age in passes.
  for (std::size_t k = channel.Recognition().History.size() - 1; k > 0; --k) {
    channel.Recognition().History[k] = std::move(channel.Recognition().History[k - 1]);
  }
  channel.Recognition().History[0] = FoundItem{};

  const HitTable& hits = context.hits;
  int best = -1;
  for (int i = 0; i < hits.Count; ++i) {
    const FoundItem& hit = hits.Items[static_cast<std::size_t>(i)];
    if (hit.SongServer->Flags() == kUnnamedFlags) continue;
    // On equal error rates the hit recorded earlier stays.
    if (best < 0 || hit.ErrorRate < hits.Items[static_cast<std::size_t>(best)].ErrorRate) best = i;
  }
  if (best < 0) return;

  const FoundItem& bestHit = hits.Items[static_cast<std::size_t>(best)];
  channel.Recognition().History[0] = bestHit;
  // Only the fingerprint may be exchanged for the kept duplicate; error rate, key position and
  // offset remain those of the best hit.
  channel.Recognition().History[0].SongServer = ResolveDuplicates(hits, bestHit, context);
}

void UpdateDetection(AudioChannel& channel, RecognitionContext& context, DateTime passTime) REQUIRES(channel.EngineLock()) {
  const EngineCopies& copies = context.copies;
  // Points added per pass of age. A 20 % hit two passes old scores 28 normally, but 44 with high
  // integrity, which is beyond the limit of 39.
  const double weight = copies.HighIntegrity ? kHighIntegrityAgePenalty : kAgePenalty;
  double score = kNoScore;
  int chosen = -1;
  for (std::size_t k = 0; k < channel.Recognition().History.size(); ++k) {
    FoundItem& entry = channel.Recognition().History[k];
    if (!entry.SongServer) continue;
    const double penalty = static_cast<double>(k) * weight;
    const double candidate = static_cast<double>(entry.ErrorRate) + penalty;
    // Entries can be disabled after they were recorded, for instance as duplicates, so this is
    // checked again in every pass. Equal scores favour the newer entry because k ascends.
    if (candidate < score && entry.SongServer->Enabled()) {
      chosen = static_cast<int>(k);
      score = candidate;
      entry.AgePenalty = static_cast<float>(penalty);
    }
  }

  // The limit applies to the score including the age penalty, so an old hit fades out even if its
  // own error rate was low.
  if (chosen >= 0 && kDetectionLimit - score > 0) {
    // With neither window nor tray visible, the record, integrity and announced serial stay as
    // they were.
    if (!copies.WindowVisible && !copies.TrayVisible) return;
    const FoundItem& entry = channel.Recognition().History[static_cast<std::size_t>(chosen)];
    const IFingerprint& fingerprint = *entry.SongServer;
    const std::string name = fingerprint.Name();
    const std::int64_t serial = fingerprint.Serial();
    DetectionRecord& detection = channel.Recognition().Detection;
    detection.Updating = 1;
    detection.Duration = static_cast<float>(KeysToSeconds(fingerprint.KeyCount()));
    detection.Title = name;
    detection.Position = static_cast<float>(KeysToSeconds(entry.KeyPosition));
    detection.DetectedAt =
        passTime + KeysToSeconds(entry.KeyOffset - kPassPositions * chosen) / kSecondsPerDay;
    detection.Serial = serial;
    detection.Updating = 0;

    context.actions.PostActionText(kActionTrayHint, name + " - " + kProgramName);
    if (serial != channel.Recognition().AnnouncedSerial) {
      if (copies.TrayVisible && copies.BalloonTips) {
        context.actions.PostActionTextPair(kActionShowBalloon, "Now playing", name);
      }
      context.actions.PostActionTextPair(kActionAnnounce, name, channel.DisplayName());
      channel.Recognition().AnnouncedSerial = serial;
    }
    channel.Recognition().Integrity = RoundToInt((kDetectionLimit - score) / kDetectionLimit * 100.0);
    return;
  }

  context.actions.PostActionText(kActionTrayHint, kProgramName);
  if (copies.TrayVisible && copies.BalloonTips && !context.balloonHidden.load()) {
    context.actions.PostAction(kActionHideBalloon, 0);
  }
  DetectionRecord& detection = channel.Recognition().Detection;
  detection.Title.clear();
  detection.Position = 0;
  detection.Duration = 0;
  detection.Serial = kNoClipSerial;
  channel.Recognition().Integrity = 0;
}

namespace {

// With the speed-tolerant option on, the step's new block also goes to the
// speed-corrected copies (made when the option is first seen on); with it
// off, copies left from before are dropped, so that switching it on again
// starts them afresh.
void FeedSpeedCopies(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock()) {
  if (!context.copies.SpeedTolerant) {
    channel.Recognition().SpeedCopies.reset();
    return;
  }
  if (!channel.Recognition().SpeedCopies) channel.Recognition().SpeedCopies = std::make_unique<SpeedCopySet>();
  const auto newestSlot = static_cast<std::size_t>((channel.ReadSlot() + 1) % AudioChannel::kSlots);
  const std::span<const std::int16_t> samples = channel.Samples();
  channel.Recognition().SpeedCopies->AddBlock(samples.subspan(newestSlot * AudioChannel::kSlotSamples, AudioChannel::kSlotSamples),
                                context.generator);
}

void Step(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock()) {
  ComputeKeys(channel, context.generator);
  FeedCaptures(channel, context.captures);
  context.generator.set_level(RoundToInt(static_cast<double>(context.generator.EnergySum()) / kSignalDivisor));
  // After the level: the copies' frames add to the generator's EnergySum.
  if (context.copies.SpeedTolerant || channel.Recognition().SpeedCopies) FeedSpeedCopies(channel, context);

  channel.Recognition().StepCount = (channel.Recognition().StepCount + 1) % kStepsPerPass;
  if (channel.Recognition().StepCount != 0) return;

  const auto newestSlot = static_cast<std::size_t>((channel.ReadSlot() + 1) % AudioChannel::kSlots);
  const DateTime passTime = channel.SlotTime(static_cast<int>(newestSlot));
  {
    // The pass's references end here, before the detection is updated; the
    // history keeps its own references to what the detection shows.
    HitReferences release(context.hits);
    RunMatchingPass(channel, context);
    if (channel.Recognition().SpeedCopies) channel.Recognition().SpeedCopies->RunMatchingPass(context);
    RecordBestHit(channel, context);
  }
  UpdateDetection(channel, context, passTime);
}

}  // namespace

void RecognitionStep(AudioChannel& channel, RecognitionContext& context) REQUIRES(channel.EngineLock()) {
  try {
    Step(channel, context);
  } catch (...) {
    // A broken fingerprint or a failed allocation must not stall the engine:
    // the block is skipped and the next step starts afresh.
  }
  channel.AdvanceRead();
}

}  // namespace kaz
