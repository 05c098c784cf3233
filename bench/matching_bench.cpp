// One matching pass (96 positions, deep search, up to 64 lookups each with
// verification of every candidate) against collections of 1,000 and 5,000
// three-minute fingerprints, for a channel that plays one of them and for
// noise that matches nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
#include "fingerprint/key_generator.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"

namespace kaz {
namespace {

// About three minutes of audio at 86 keys per second.
constexpr int kKeysPerFingerprint = 15'500;
constexpr int kRing = AudioChannel::kKeyRingSize;
// A fixed day (8 January 2024): nothing here needs time to pass.
constexpr DateTime kBenchTime = 45300.0;

using bench::IdleEngine;
using bench::NoActivity;
using bench::SourcelessChannel;

using bench::NoActions;
using bench::NoClips;
using bench::NoPause;
// A key walk: each key differs from the one before in about 4 random bits,
// as neighbouring frames of real audio do.
std::vector<std::uint32_t> KeyWalk(std::mt19937& random, int count) {
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(count));
  std::uint32_t key = static_cast<std::uint32_t>(random());
  for (auto& k : keys) {
    key ^= static_cast<std::uint32_t>(random()) & static_cast<std::uint32_t>(random()) &
           static_cast<std::uint32_t>(random());
    if (key == 0) key = 1;
    k = key;
  }
  return keys;
}

std::uint32_t RandomDescriptor(std::mt19937& random) {
  std::uint32_t used = 0;
  std::uint32_t descriptor = 0;
  for (int j = 0; j < 6;) {
    const std::uint32_t bit = random() % 32;
    if ((used >> bit) & 1U) continue;
    used |= 1U << bit;
    descriptor |= bit << (5 * j);
    ++j;
  }
  return descriptor;
}

class Collection : public IFingerprintMemory {
 public:
  explicit Collection(int fingerprints) : songs_(activity_, clock_, clips_, pause_) {
    std::mt19937 random(1000 + static_cast<std::uint32_t>(fingerprints));
    for (int f = 0; f < fingerprints; ++f) {
      auto fingerprint = std::make_shared<FingerprintData>();
      fingerprint->SetName("Clip " + std::to_string(f));
      fingerprint->AddKeys(KeyWalk(random, kKeysPerFingerprint));
      fingerprint->Consolidate();
      const int slot = songs_.NewEntry(false);
      songs_.StoreFingerprint(slot, fingerprint);
      fingerprint->AddToIndex(index_, slot, 0);
      if (f == fingerprints / 2) playing_ = fingerprint;
    }
    index_.Sort();
  }

  const FingerprintSlots& SongList() const override { return songs_; }
  const KeyIndexTable& KeyIndex() const override { return index_; }
  const IFingerprint& Playing() const { return *playing_; }
  int Size() const { return songs_.SlotCount() / 2; }

 private:
  NoActivity activity_;
  TimelineClock clock_{kBenchTime};
  NoClips clips_;
  NoPause pause_;
  FingerprintSlots songs_;
  KeyIndexTable index_;
  std::shared_ptr<IFingerprint> playing_;
};

// Building 5,000 fingerprints takes a while and a gigabyte; keep one
// collection at a time.
const Collection& CollectionOf(int fingerprints) {
  static std::unique_ptr<Collection> collection;
  if (!collection || collection->Size() != fingerprints) {
    collection.reset();
    collection = std::make_unique<Collection>(fingerprints);
  }
  return *collection;
}

// One channel and everything a recognition step needs besides it, against
// collection with deep search on. The context refers to the members declared
// before it, so a setup stays where it was made (it cannot be copied).
struct MatchingSetup {
  explicit MatchingSetup(const Collection& collection)
      : channel(std::make_unique<SourcelessChannel>(
            0, 0, "Bench", ChannelServices{engine, activity, clock, [] { return false; }})),
        context{generator, collection, verifier, hits,   captures,
                activity,  actions,    clock,    copies, balloonHidden} {
    copies.DeepSearch = true;
  }

  NoActivity activity;
  TimelineClock clock{kBenchTime};
  IdleEngine engine;
  NoActions actions;
  std::unique_ptr<SourcelessChannel> channel;
  KeyGenerator generator;
  MatchVerifier verifier;
  HitTable hits;
  const std::vector<std::shared_ptr<ICaptureRecording>> captures;
  EngineCopies copies;
  const std::atomic<bool> balloonHidden{false};
  RecognitionContext context;
};

void BM_MatchingPass(benchmark::State& state) {
  const Collection& collection = CollectionOf(static_cast<int>(state.range(0)));
  const bool matching = state.range(1) != 0;

  MatchingSetup setup(collection);
  SourcelessChannel* const channel = setup.channel.get();
  HitTable& hits = setup.hits;
  std::mt19937 random(7);
  channel->Recognition().KeyWrite = 0;
  for (int i = 0; i < kRing; ++i) channel->Recognition().WeakBits[static_cast<std::size_t>(i)] = RandomDescriptor(random);
  if (matching) {
    // The ring's newest key is key 10000 of the playing clip; every fifth key
    // has its least reliable bit flipped, every eleventh another bit.
    for (int i = 0; i < kRing; ++i) {
      std::uint32_t key = collection.Playing().Key(10000 - (kRing - 1) + i);
      const std::uint32_t weak = channel->Recognition().WeakBits[static_cast<std::size_t>(i)];
      if (i % 5 == 0) key ^= 1U << (weak & 31U);
      if (i % 11 == 0) key ^= 1U << ((((weak >> 25) & 31U) + 1) % 32);
      channel->Recognition().KeyRing[static_cast<std::size_t>(i)] = key;
    }
  } else {
    for (auto& key : channel->Recognition().KeyRing) key = static_cast<std::uint32_t>(random()) | 1U;
  }

  int found = 0;
  for (auto _ : state) {
    RunMatchingPass(*channel, setup.context);
    found = hits.Count;
    hits.Clear();
  }
  state.counters["hits"] = found;
  state.counters["fingerprints"] = static_cast<double>(collection.Size());
}

BENCHMARK(BM_MatchingPass)
    ->ArgNames({"fingerprints", "matching"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({5000, 1})
    ->Args({5000, 0})
    ->Unit(benchmark::kMicrosecond);

// Whole recognition steps against 1,000 fingerprints, deep search on, on
// audio that matches nothing (the costliest case: all 64 attempts run at
// every position). 9,690 steps are one hour of audio. The rate counter
// "audio_s_per_s" is the scan speed as a multiple of real time; its
// inverse is the engine's share of one core when listening live.
void BM_RecognitionStepsOneHour(benchmark::State& state) {
  MatchingSetup setup(CollectionOf(1000));
  SourcelessChannel& channel = *setup.channel;
  // The noise is made before timing so that the figure is the engine's
  // alone. More blocks than the key ring spans (kKeyRingSize keys, about 32
  // per block), so the matcher never sees keys repeat within its ring.
  constexpr int kNoiseBlocks = 128;
  std::mt19937 random(11);
  std::vector<std::vector<std::int16_t>> blocks(kNoiseBlocks, std::vector<std::int16_t>(AudioChannel::kSlotSamples));
  for (auto& block : blocks) {
    for (auto& sample : block) sample = static_cast<std::int16_t>(static_cast<int>(random() % 16001) - 8000);
  }
  std::size_t next = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    const std::vector<std::int16_t>& block = blocks[next];
    next = (next + 1) % blocks.size();
    channel.Store(reinterpret_cast<const std::uint8_t*>(block.data()), block.size() * sizeof(std::int16_t));
    if ((channel.ReadSlot() + 1) % AudioChannel::kSlots != channel.WriteSlot()) {
      RecognitionStep(channel, setup.context);
      ++steps;
    }
  }
  const double audioSeconds = static_cast<double>(steps) * 4096.0 / 11025.0;
  state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.counters["steps"] = static_cast<double>(steps);
}

BENCHMARK(BM_RecognitionStepsOneHour)->Iterations(9690)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kaz
