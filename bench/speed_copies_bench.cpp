// The recognition step per slot (4096 samples, 0.37 s of audio) against
// 1,000 three-minute fingerprints, deep search on, with the speed-tolerant
// option off and on, on audio that matches nothing (every lookup attempt
// runs). "realtime_x" is the scan speed of a recording as a multiple of real
// time; 100 / realtime_x is the percentage of one core that live listening
// takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/speed_resampler.h"
#include "bench/bench_fakes.h"
#include "common/engine_pause.h"
#include "common/sound_clips_view.h"
#include "common/timeline_clock.h"
#include "engine/audio_channel.h"
#include "engine/engine_actions.h"
#include "engine/engine_copies.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
#include "engine/match_verifier.h"
#include "engine/recognition_step.h"
#include "engine/speed_copy.h"
#include "engine/speed_copy_set.h"
#include "fingerprint/key_generator.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"

namespace kaz {
namespace {

constexpr int kFingerprints = 1000;
constexpr int kKeysPerFingerprint = 15'500;
constexpr DateTime kBenchTime = 45300.0;
constexpr double kSlotSeconds = 4096.0 / 11025.0;

using bench::NoActions;
using bench::NoClips;
using bench::NoPause;

// Fingerprints whose keys walk as real audio's do: about 4 bits change from
// one key to the next.
class Collection : public IFingerprintMemory {
 public:
  Collection() : songs_(activity_, clock_, clips_, pause_) {
    std::mt19937 random(2024);
    for (int f = 0; f < kFingerprints; ++f) {
      std::vector<std::uint32_t> keys(kKeysPerFingerprint);
      std::uint32_t key = static_cast<std::uint32_t>(random());
      for (auto& k : keys) {
        key ^= static_cast<std::uint32_t>(random()) & static_cast<std::uint32_t>(random()) &
               static_cast<std::uint32_t>(random());
        k = key == 0 ? 1 : key;
      }
      auto fingerprint = std::make_shared<FingerprintData>();
      fingerprint->SetName("Clip " + std::to_string(f));
      fingerprint->AddKeys(keys);
      fingerprint->Consolidate();
      const int slot = songs_.NewEntry(false);
      songs_.StoreFingerprint(slot, fingerprint);
      fingerprint->AddToIndex(index_, slot, 0);
    }
    index_.Sort();
  }
  const FingerprintSlots& SongList() const override { return songs_; }
  const KeyIndexTable& KeyIndex() const override { return index_; }

 private:
  bench::NoActivity activity_;
  TimelineClock clock_{kBenchTime};
  NoClips clips_;
  NoPause pause_;
  FingerprintSlots songs_;
  KeyIndexTable index_;
};

const Collection& TheCollection() {
  static const Collection collection;
  return collection;
}

// Arg: the speed-tolerant option (0 off, 1 on).
void BM_StepPerSlot(benchmark::State& state) {
  const Collection& collection = TheCollection();
  bench::NoActivity activity;
  TimelineClock clock{kBenchTime};
  bench::IdleEngine engine;
  NoActions actions;
  auto channel = std::make_unique<bench::SourcelessChannel>(0, 0, "Bench",
                                                            ChannelServices{engine, activity, clock, {}});
  KeyGenerator generator;
  MatchVerifier verifier;
  HitTable hits;
  const std::vector<std::shared_ptr<ICaptureRecording>> captures;
  EngineCopies copies;
  copies.DeepSearch = true;
  copies.SpeedTolerant = state.range(0) != 0;
  const std::atomic<bool> balloonHidden{false};
  RecognitionContext context{generator, collection, verifier, hits, captures, activity, actions, clock, copies,
                             balloonHidden};

  // Noise made before timing, more blocks than a key ring spans.
  constexpr int kNoiseBlocks = 128;
  std::mt19937 random(11);
  std::vector<std::vector<std::int16_t>> blocks(kNoiseBlocks, std::vector<std::int16_t>(AudioChannel::kSlotSamples));
  for (auto& block : blocks) {
    for (auto& sample : block) sample = static_cast<std::int16_t>(static_cast<int>(random() % 16001) - 8000);
  }
  channel->Reset();
  std::size_t next = 0;
  for (auto _ : state) {
    const std::vector<std::int16_t>& block = blocks[next];
    next = (next + 1) % blocks.size();
    channel->Store(reinterpret_cast<const std::uint8_t*>(block.data()), block.size() * sizeof(std::int16_t));
    RecognitionStep(*channel, context);
  }
  state.counters["realtime_x"] = benchmark::Counter(kSlotSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["copies"] = channel->Recognition().SpeedCopies ? static_cast<double>(SpeedCopySet::kSpeeds.size()) : 0.0;
}

// A multiple of 3 steps, so that every run holds whole matching passes.
BENCHMARK(BM_StepPerSlot)->ArgName("speed_tolerant")->Arg(0)->Arg(1)->Iterations(2997)->Unit(benchmark::kMicrosecond);

// One copy's share of a step without the lookups: resampling a block and
// keying the corrected audio. Arg: the copy's speed in thousandths.
void BM_SpeedCopyBlock(benchmark::State& state) {
  const double speed = static_cast<double>(state.range(0)) / 1000.0;
  KeyGenerator generator;
  SpeedCopy copy(speed, 1);
  std::mt19937 random(5);
  std::vector<std::int16_t> block(AudioChannel::kSlotSamples);
  for (auto& sample : block) sample = static_cast<std::int16_t>(static_cast<int>(random() % 16001) - 8000);
  for (auto _ : state) benchmark::DoNotOptimize(copy.AddBlock(block, generator));
}
BENCHMARK(BM_SpeedCopyBlock)->ArgName("speed_permille")->Arg(970)->Arg(1030)->Unit(benchmark::kMicrosecond);

// The resampler alone on one block.
void BM_SpeedResamplerBlock(benchmark::State& state) {
  SpeedResampler resampler(1.03);
  std::mt19937 random(5);
  std::vector<std::int16_t> block(AudioChannel::kSlotSamples);
  for (auto& sample : block) sample = static_cast<std::int16_t>(static_cast<int>(random() % 16001) - 8000);
  std::vector<std::int16_t> out;
  out.reserve(3 * block.size());
  for (auto _ : state) {
    out.clear();
    resampler.Process(block, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SpeedResamplerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kaz
