// Writing and reading fingerprint files of a three-minute clip (15,500 keys).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

#include "store/fingerprint_file.h"
#include "store/huffman_container.h"

namespace {

constexpr int kThreeMinutesOfKeys = 15500;

// Consecutive keys of real audio share most of their bits.
std::unique_ptr<kaz::FingerprintData> MusicLikeFingerprint(int keyCount) {
  std::mt19937 random(42);
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(keyCount));
  std::uint32_t key = random();
  for (auto& k : keys) {
    key ^= 1u << (random() % 32);
    if (random() % 3 == 0) key ^= 1u << (random() % 32);
    k = key;
  }
  auto fingerprint = std::make_unique<kaz::FingerprintData>();
  fingerprint->AddKeys(keys);
  return fingerprint;
}

std::filesystem::path BenchFile() { return std::filesystem::temp_directory_path() / "kaz_bench_fingerprint.kaf"; }

void BM_WriteFingerprintFile(benchmark::State& state) {
  auto fingerprint = MusicLikeFingerprint(static_cast<int>(state.range(0)));
  for (auto _ : state) kaz::WriteFingerprintFile(*fingerprint, "Artist - Title", BenchFile());
  state.SetBytesProcessed(state.iterations() * fingerprint->RecordSize());
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_WriteFingerprintFile)->Arg(kThreeMinutesOfKeys);

// Reading and decoding from a file: the figure is record bytes per second.
void BM_ReadFingerprintFile(benchmark::State& state) {
  auto fingerprint = MusicLikeFingerprint(static_cast<int>(state.range(0)));
  kaz::WriteFingerprintFile(*fingerprint, "Artist - Title", BenchFile());
  for (auto _ : state) benchmark::DoNotOptimize(kaz::ReadFingerprintFile(BenchFile()));
  state.SetBytesProcessed(state.iterations() * fingerprint->RecordSize());
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(BenchFile()));
  std::filesystem::remove(BenchFile());
}
BENCHMARK(BM_ReadFingerprintFile)->Arg(kThreeMinutesOfKeys);

// The same without the file system: container decoding and key decoding only.
void BM_DecodeFingerprintBytes(benchmark::State& state) {
  auto fingerprint = MusicLikeFingerprint(static_cast<int>(state.range(0)));
  const auto bytes = kaz::CompressToBytes(kaz::EncodeFingerprintRecord(*fingerprint));
  for (auto _ : state) benchmark::DoNotOptimize(kaz::ReadFingerprintBytes(bytes));
  state.SetBytesProcessed(state.iterations() * fingerprint->RecordSize());
}
BENCHMARK(BM_DecodeFingerprintBytes)->Arg(kThreeMinutesOfKeys);

}  // namespace
