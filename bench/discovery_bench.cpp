// The live cost of discovery: one recognition step's 32 new keys going into
// a discoverer whose cache holds 24 hours of keys, and the memory it takes.
//
// The 24 hours are synthetic but shaped like a station's day: ten minutes of
// generated music's keys played over and over, each copy with a tenth of its
// bits flipped at random, so that keys recur and lookups find places and
// start alignments as they do on real input. The new keys come from the same
// music, so the step does the work of a station that repeats itself.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/station_day.h"
#include "discover/clip_discoverer.h"

namespace {

// Resident memory of the process in bytes.
double ResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

void BM_DiscoveryStepWith24HourCache(benchmark::State& state) {
  const double hours = static_cast<double>(state.range(0));
  const std::vector<std::uint32_t> base = kaz::bench::StationMusicKeys(600);
  std::mt19937 rng(5);
  kaz::DiscoverySettings settings;
  kaz::ClipDiscoverer discoverer(settings);
  kaz::DiscoveryCacheFile::Content day;
  day.anchors.push_back({0, 45000.0, 0});
  const auto total = static_cast<std::size_t>(hours * 3600 * kaz::kDiscoveryKeysPerSecond);
  day.keys = kaz::bench::StationDayKeys(base, total, rng);
  discoverer.Restore(std::move(day));

  std::vector<std::uint32_t> step(32);
  std::size_t at = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& key : step) key = kaz::bench::NoisyCopy(base[at++ % base.size()], rng);
    state.ResumeTiming();
    benchmark::DoNotOptimize(discoverer.AddKeys(step));
  }
  state.counters["cached_keys"] = static_cast<double>(discoverer.Cache().Size());
  state.counters["cache_MB"] = static_cast<double>(discoverer.Cache().MemoryBytes()) / (1 << 20);
  state.counters["resident_MB"] = ResidentBytes() / (1 << 20);
  // One step is 32 keys, 0.37 s of audio.
  state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_DiscoveryStepWith24HourCache)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);

}  // namespace
