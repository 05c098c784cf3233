// Throughput of the sub-fingerprint generator: live recognition needs about
// 86 keys per second per channel, and fingerprinting a file should run far
// faster than real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fingerprint/key_generator.h"
#include "fingerprint/real_fft.h"
#include "fingerprint/stream_keyer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Three blocks of music-like test audio: a few tones over noise, fixed seed.
std::vector<std::int16_t> TestAudio(std::size_t count) {
  std::mt19937 random(20240611u);
  std::normal_distribution<double> noise(0.0, 1500.0);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / 11025.0;
    const double v = 6000.0 * std::sin(2.0 * kPi * 440.0 * t) +
                     4000.0 * std::sin(2.0 * kPi * 1234.5 * t) + noise(random);
    samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return samples;
}

void BM_ComputeKey(benchmark::State& state) {
  const std::vector<std::int16_t> ring = TestAudio(3 * 4096);
  kaz::KeyGenerator generator;
  const int length = static_cast<int>(ring.size());
  int start = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(generator.ComputeKey(ring.data(), start, length));
    start += kaz::KeyGenerator::kHop;
    if (start > length) {
      start = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("keys");
}
BENCHMARK(BM_ComputeKey);

void BM_Transform2048(benchmark::State& state) {
  kaz::RealFft transform(2048);
  std::vector<float> input(2048);
  std::vector<float> output(2048);
  std::mt19937 random(7u);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (float& x : input) {
    x = value(random);
  }
  for (auto _ : state) {
    transform.Transform(output.data(), input.data());
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Transform2048);

// A whole stream of one minute, as file extraction computes it.
void BM_StreamKeys(benchmark::State& state) {
  const std::vector<std::int16_t> samples = TestAudio(162 * 4096);
  kaz::KeyGenerator generator;
  for (auto _ : state) {
    const std::vector<std::uint32_t> keys = kaz::StreamKeyer::KeysOf(generator, samples);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(kaz::StreamKeyer::KeyCount(162)));
}
BENCHMARK(BM_StreamKeys)->Unit(benchmark::kMillisecond);

}  // namespace
