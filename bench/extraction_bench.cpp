// Speed of fingerprint extraction from audio files: decoding to 11025 Hz
// mono plus the keys of every frame, without writing, reported as a
// multiple of real time (seconds of audio per second of wall time). Targets
// on one core: 400x for a 44100 Hz stereo WAV, 150x for a 128 kbit/s MP3.
// BM_ExtractFilesInParallel runs the decoding that ExtractFiles spreads over
// its workers on 8 files; its figure for 2 workers over 1 is the speed-up.
// The inputs are generated once in a temporary folder; the MP3 comes from
// the lame encoder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "create/extraction_pipeline.h"
#include "create/file_extractor.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace {

namespace ts = kaz::test_support;

constexpr std::uint32_t kRate = 44100;
constexpr double kLongSeconds = 60.0;
constexpr double kBatchSeconds = 20.0;
constexpr int kBatchFiles = 8;

// The generated inputs, made on first use and removed at exit: stereo
// music-like pieces, so that decoder and resampler see real content.
class Inputs {
 public:
  static Inputs& Get() {
    static Inputs inputs;
    return inputs;
  }

  // Each is empty when it could not be made; Error() then says why.
  const std::filesystem::path& LongWav() const { return longWav_; }
  const std::filesystem::path& LongMp3() const { return longMp3_; }
  const std::vector<std::filesystem::path>& Batch() const { return batch_; }
  const std::string& Error() const { return error_; }

 private:
  Inputs() {
    try {
      folder_ = std::make_unique<ts::TempDir>("kaz-extraction-bench");
      const std::filesystem::path wav = folder_->File("long.wav");
      ts::WriteWavFile(wav, ts::TestSignal(1).Music(kLongSeconds, kRate, 2));
      longWav_ = wav;
      std::vector<std::filesystem::path> batch;
      for (int i = 0; i < kBatchFiles; ++i) {
        batch.push_back(folder_->File("batch" + std::to_string(i) + ".wav"));
        const ts::TestSignal signal(10 + static_cast<std::uint64_t>(i));
        ts::WriteWavFile(batch.back(), signal.Music(kBatchSeconds, kRate, 2));
      }
      batch_ = std::move(batch);
      // Last: without lame only the MP3 benchmark is skipped.
      const std::filesystem::path mp3 = folder_->File("long.mp3");
      ts::EncodeMp3WithLame(wav, mp3);  // 128 kbit/s
      longMp3_ = mp3;
    } catch (const std::exception& e) {
      error_ = e.what();
    }
  }

  std::unique_ptr<ts::TempDir> folder_;
  std::filesystem::path longWav_;
  std::filesystem::path longMp3_;
  std::vector<std::filesystem::path> batch_;
  std::string error_;
};

void ExtractWhole(benchmark::State& state, kaz::AudioFileKind kind, const std::filesystem::path& file) {
  if (file.empty()) {
    state.SkipWithError(("input could not be made: " + Inputs::Get().Error()).c_str());
    return;
  }
  kaz::FileExtractor extractor;
  int keys = 0;
  for (auto _ : state) {
    const kaz::FileExtractor::ExtractionResult result = extractor.ExtractFile(kind, file);
    keys = result.fingerprint->KeyCount();
    benchmark::DoNotOptimize(keys);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kLongSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["keys"] = keys;
}

void BM_ExtractWav60sStereo44100(benchmark::State& state) {
  ExtractWhole(state, kaz::AudioFileKind::Wav, Inputs::Get().LongWav());
}
BENCHMARK(BM_ExtractWav60sStereo44100)->Unit(benchmark::kMillisecond);

void BM_ExtractMp3_60s128k(benchmark::State& state) {
  ExtractWhole(state, kaz::AudioFileKind::Mp3, Inputs::Get().LongMp3());
}
BENCHMARK(BM_ExtractMp3_60s128k)->Unit(benchmark::kMillisecond);

void BM_ExtractFilesInParallel(benchmark::State& state) {
  const auto workers = static_cast<unsigned>(state.range(0));
  const std::vector<std::filesystem::path>& files = Inputs::Get().Batch();
  if (files.empty()) {
    state.SkipWithError(("inputs could not be made: " + Inputs::Get().Error()).c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<kaz::ExtractionPipeline::FileJob> jobs;
    for (const auto& file : files) jobs.push_back({kaz::AudioFileKind::Wav, file, {}});
    kaz::ExtractionPipeline pipeline(std::move(jobs), workers);
    for (std::size_t i = 0; i < files.size(); ++i) benchmark::DoNotOptimize(pipeline.Take(i));
  }
  state.counters["x_realtime"] = benchmark::Counter(
      kBatchSeconds * kBatchFiles * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractFilesInParallel)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
