// The compressed file container on a record of a three-minute clip: 15,500
// delta-coded keys behind the 132-byte header, about 62 KB. Figures are in
// bytes of the (decoded) record per second; reading should reach 100 MB/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "store/huffman_container.h"

namespace {

constexpr int kThreeMinutesOfKeys = 15500;

// Header, then keys of a random walk stored as XOR with their predecessor:
// consecutive keys of music share most bits, so most coded bytes are zero.
std::vector<std::uint8_t> DeltaCodedRecord(int keyCount) {
  std::vector<std::uint8_t> record(132 + 4 * static_cast<std::size_t>(keyCount), 0);
  const std::string name = "Artist - Title";
  record[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  for (int i = 0; i < 4; ++i)
    record[128 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(keyCount >> (8 * i));
  std::mt19937 random(42);
  std::uint32_t key = random();
  for (int k = 0; k < keyCount; ++k) {
    std::uint32_t delta = k == 0 ? key : 0;
    for (unsigned flips = random() % 4; flips > 0; --flips) delta ^= 1u << (random() % 32);
    key ^= delta;
    for (int i = 0; i < 4; ++i) {
      record[132 + 4 * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)] =
          static_cast<std::uint8_t>(delta >> (8 * i));
    }
  }
  return record;
}

std::filesystem::path BenchFile() {
  return std::filesystem::temp_directory_path() / ("kaz_huffman_bench_" + std::to_string(::getpid()) + ".kaf");
}

void BM_CompressToBytes(benchmark::State& state) {
  const auto record = DeltaCodedRecord(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kaz::CompressToBytes(record));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
}
BENCHMARK(BM_CompressToBytes)->Arg(kThreeMinutesOfKeys);

void BM_DecompressBytes(benchmark::State& state) {
  const auto record = DeltaCodedRecord(static_cast<int>(state.range(0)));
  const auto file = kaz::CompressToBytes(record);
  for (auto _ : state) benchmark::DoNotOptimize(kaz::DecompressBytes(file));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_DecompressBytes)->Arg(kThreeMinutesOfKeys);

void BM_DecompressFromFile(benchmark::State& state) {
  const auto record = DeltaCodedRecord(static_cast<int>(state.range(0)));
  kaz::CompressToFile(record, BenchFile());
  for (auto _ : state) benchmark::DoNotOptimize(kaz::DecompressFromFile(BenchFile()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_DecompressFromFile)->Arg(kThreeMinutesOfKeys);

void BM_CompressToFile(benchmark::State& state) {
  const auto record = DeltaCodedRecord(static_cast<int>(state.range(0)));
  for (auto _ : state) kaz::CompressToFile(record, BenchFile());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_CompressToFile)->Arg(kThreeMinutesOfKeys);

}  // namespace
