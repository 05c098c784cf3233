// Speed of fingerprint extraction from audio files: decoding to 11025 Hz
// mono plus the keys of every frame, without writing, reported as a
// multiple of real time (seconds of audio per second of wall time). Targets
// on one core: 400x for a 44100 Hz stereo WAV, 150x for a 128 kbit/s MP3.
// BM_ExtractFilesInParallel runs the decoding that ExtractFiles spreads over
// its workers on 8 files; its figure for 2 workers over 1 is the speed-up.
// The inputs are generated once in a temporary folder; the MP3 comes from
// the lame encoder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "create/extraction_pipeline.h"
#include "create/file_extractor.h"

extern char** environ;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr double kLongSeconds = 60.0;
constexpr double kBatchSeconds = 20.0;
constexpr int kBatchFiles = 8;

// A stereo piece: a melody over a changing triad with harmonics, and a
// noise tick on every beat, so that decoder and resampler see real content.
std::vector<std::int16_t> StereoPiece(double seconds, std::uint32_t seed) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<std::int16_t> samples(2 * frames);
  const double roots[4] = {220.0, 174.6, 196.0, 246.9};
  std::uint32_t random = seed * 2654435761u + 1;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double root = roots[static_cast<std::size_t>(t / 1.5 + seed) % 4];
    const double melody = root * (2.0 + 0.25 * static_cast<double>((static_cast<std::size_t>(t * 4) * 7 + seed) % 5));
    double left = 0.0;
    double right = 0.0;
    for (int h = 1; h <= 3; ++h) {
      left += std::sin(2 * std::numbers::pi * root * h * t) / h +
              0.5 * std::sin(2 * std::numbers::pi * root * 1.5 * h * t) / h;
      right += std::sin(2 * std::numbers::pi * root * 1.25 * h * t) / h +
               0.6 * std::sin(2 * std::numbers::pi * melody * h * t) / h;
    }
    random = random * 1664525u + 1013904223u;
    const double tick = (static_cast<double>(random >> 9) / 4194304.0 - 1.0) * std::exp(-std::fmod(t, 0.5) / 0.02);
    samples[2 * n] = static_cast<std::int16_t>(std::lround(5000.0 * (left + 0.4 * tick)));
    samples[2 * n + 1] = static_cast<std::int16_t>(std::lround(5000.0 * (right + 0.4 * tick)));
  }
  return samples;
}

void WriteStereoWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto le = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
  out.write("RIFF", 4);
  le(36 + dataBytes, 4);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  le(16, 4);
  le(1, 2);  // PCM
  le(2, 2);  // channels
  le(kRate, 4);
  le(kRate * 4, 4);
  le(4, 2);
  le(16, 2);
  out.write("data", 4);
  le(dataBytes, 4);
  for (const std::int16_t s : samples) le(static_cast<std::uint16_t>(s), 2);
}

bool EncodeMp3(const std::filesystem::path& wav, const std::filesystem::path& mp3) {
  std::vector<std::string> args = {"lame", "--quiet", "-b", "128", wav.string(), mp3.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The generated inputs, made on first use and removed at exit.
class Inputs {
 public:
  static Inputs& Get() {
    static Inputs inputs;
    return inputs;
  }
  ~Inputs() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& LongWav() const { return longWav_; }
  // Empty when lame could not be run.
  const std::filesystem::path& LongMp3() const { return longMp3_; }
  const std::vector<std::filesystem::path>& Batch() const { return batch_; }

 private:
  Inputs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kaz-extraction-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    longWav_ = folder_ / "long.wav";
    WriteStereoWav(longWav_, StereoPiece(kLongSeconds, 1));
    if (EncodeMp3(longWav_, folder_ / "long.mp3")) longMp3_ = folder_ / "long.mp3";
    for (int i = 0; i < kBatchFiles; ++i) {
      batch_.push_back(folder_ / ("batch" + std::to_string(i) + ".wav"));
      WriteStereoWav(batch_.back(), StereoPiece(kBatchSeconds, 10 + static_cast<std::uint32_t>(i)));
    }
  }

  std::filesystem::path folder_;
  std::filesystem::path longWav_;
  std::filesystem::path longMp3_;
  std::vector<std::filesystem::path> batch_;
};

void ExtractWhole(benchmark::State& state, kaz::TAudioFileKind kind, const std::filesystem::path& file) {
  if (file.empty()) {
    state.SkipWithError("input could not be made (is lame installed?)");
    return;
  }
  kaz::TFileExtractor extractor;
  int keys = 0;
  for (auto _ : state) {
    const kaz::TFileExtractor::TResult result = extractor.ExtractFile(kind, file);
    keys = result.fingerprint->KeyCount();
    benchmark::DoNotOptimize(keys);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["keys"] = keys;
}

void BM_ExtractWav60sStereo44100(benchmark::State& state) {
  ExtractWhole(state, kaz::TAudioFileKind::Wav, Inputs::Get().LongWav());
}
BENCHMARK(BM_ExtractWav60sStereo44100)->Unit(benchmark::kMillisecond);

void BM_ExtractMp3_60s128k(benchmark::State& state) {
  ExtractWhole(state, kaz::TAudioFileKind::Mp3, Inputs::Get().LongMp3());
}
BENCHMARK(BM_ExtractMp3_60s128k)->Unit(benchmark::kMillisecond);

void BM_ExtractFilesInParallel(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  const std::vector<std::filesystem::path>& files = Inputs::Get().Batch();
  for (auto _ : state) {
    std::vector<kaz::TExtractionPipeline::TJob> jobs;
    for (const auto& file : files) jobs.push_back({kaz::TAudioFileKind::Wav, file, {}});
    kaz::TExtractionPipeline pipeline(std::move(jobs), workers);
    for (std::size_t i = 0; i < files.size(); ++i) benchmark::DoNotOptimize(pipeline.Take(i));
  }
  state.counters["x_realtime"] = benchmark::Counter(
      kBatchSeconds * kBatchFiles * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractFilesInParallel)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
