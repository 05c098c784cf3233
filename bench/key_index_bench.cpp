// Key index over 10 million pairs of random keys: bulk sort, lookups of keys
// that are present, and merging one fingerprint's pairs into the index.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "store/index_value.h"
#include "store/key_index_table.h"
#include "store/lookup_result.h"

namespace kaz {
namespace {

constexpr int kPairs = 10'000'000;
// About three minutes of audio at 86 keys per second.
constexpr int kFingerprintPairs = 15'500;

// Pairs as bulk loading appends them: 15500 keys per fingerprint, the
// fingerprints one after the other.
const std::vector<IndexPair>& RandomPairs() {
  static const std::vector<IndexPair> pairs = [] {
    std::mt19937 rng(42);
    std::vector<IndexPair> v(kPairs);
    for (int i = 0; i < kPairs; ++i) {
      v[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(rng()) | 1U,
                                        PackIndexValue(2 * (i / kFingerprintPairs), i % kFingerprintPairs)};
    }
    return v;
  }();
  return pairs;
}

void Fill(KeyIndexTable& index) {
  index.Clear();
  for (const IndexPair& p : RandomPairs()) {
    index.Add(p);
  }
}

// Memory held per pair: the pages (whole pages of 65536 pairs, so a little
// more than 8 bytes) and the lookup directory. Sorting needs 1 MB of scratch
// on top, whatever the size.
void ReportMemory(benchmark::State& state, const KeyIndexTable& index) {
  state.counters["bytes_per_pair"] = static_cast<double>(index.MemoryBytes()) / index.Count();
}

void BM_Sort(benchmark::State& state) {
  KeyIndexTable index;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(index);
    state.ResumeTiming();
    index.Sort();
    benchmark::DoNotOptimize(index.Get(0));
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  ReportMemory(state, index);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(3);

KeyIndexTable& SortedIndex() {
  static KeyIndexTable index = [] {
    KeyIndexTable i;
    Fill(i);
    i.Sort();
    return i;
  }();
  return index;
}

void BM_Lookup(benchmark::State& state) {
  const KeyIndexTable& index = SortedIndex();
  std::mt19937 rng(7);
  std::vector<std::uint32_t> keys(1 << 20);
  for (auto& k : keys) {
    k = RandomPairs()[rng() % kPairs].key;
  }
  LookupResult result;
  std::size_t i = 0;
  std::uint64_t found = 0;
  for (auto _ : state) {
    index.Lookup(keys[i++ & (keys.size() - 1)], result);
    found += result.count;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations());
  state.counters["values_per_lookup"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Lookup);

void BM_Merge(benchmark::State& state) {
  KeyIndexTable& index = SortedIndex();
  std::mt19937 rng(9);
  std::int64_t merged = 0;
  int fingerprint = 1;
  for (auto _ : state) {
    KeyIndexTable single;
    for (int p = 0; p < kFingerprintPairs; ++p) {
      single.AddKey(static_cast<std::uint32_t>(rng()) | 1U, fingerprint, p);
    }
    single.Merge(index);
    fingerprint += 2;
    merged += kFingerprintPairs;
  }
  state.SetItemsProcessed(merged);
  state.counters["index_pairs"] = index.Count();
  ReportMemory(state, index);
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace kaz
