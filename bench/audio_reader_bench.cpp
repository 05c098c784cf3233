// Speed of the audio file readers: decoding and conversion of a 60 s piece
// to 11025 Hz mono, reported as a multiple of real time (seconds of audio
// per second). The WAV and MP3 inputs are generated once at start; the MP3
// is made by the lame encoder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/mp3_reader.h"
#include "audio/wav_reader.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace {

namespace ts = kaz::test_support;

constexpr double kSeconds = 60.0;
constexpr std::uint32_t kRate = 44100;

// The generated files, made on first use and removed at exit. A music-like
// piece keeps the encoder, decoder and resampler on their ordinary paths (no
// shortcuts for digital silence). error is empty when both files exist.
struct Inputs {
  std::unique_ptr<ts::TempDir> dir;
  std::filesystem::path wav;
  std::filesystem::path mp3;
  bool wavOk = false;
  bool mp3Ok = false;
  std::string error;

  Inputs() {
    try {
      dir = std::make_unique<ts::TempDir>("kaz-bench");
      wav = dir->File("piece.wav");
      mp3 = dir->File("piece.mp3");
      ts::WriteWavFile(wav, ts::TestSignal(1).Music(kSeconds, kRate, 2));
      wavOk = true;
      ts::EncodeMp3WithLame(wav, mp3);  // 128 kbit/s
      mp3Ok = true;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
};

const Inputs& GetInputs() {
  static const Inputs inputs;
  return inputs;
}

template <typename Reader>
void ReadWhole(benchmark::State& state, const std::filesystem::path& path) {
  std::int64_t outputSeconds = 0;
  for (auto _ : state) {
    Reader reader(path, 8192);
    while (reader.FillBuffer() == reader.GetBufferSize()) {
    }
    outputSeconds = reader.GetSeconds();
    benchmark::DoNotOptimize(reader.GetBuffer());
  }
  // Seconds of input audio decoded per second of run time.
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["output_s"] = static_cast<double>(outputSeconds);
}

void BM_WavReader44100Stereo(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  if (!inputs.wavOk) {
    state.SkipWithError(("cannot create the input files: " + inputs.error).c_str());
    return;
  }
  ReadWhole<kaz::WavReader>(state, inputs.wav);
}
BENCHMARK(BM_WavReader44100Stereo)->Unit(benchmark::kMillisecond);

void BM_Mp3Reader128k(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  if (!inputs.mp3Ok) {
    state.SkipWithError(("cannot make the MP3: " + inputs.error).c_str());
    return;
  }
  ReadWhole<kaz::Mp3Reader>(state, inputs.mp3);
}
BENCHMARK(BM_Mp3Reader128k)->Unit(benchmark::kMillisecond);

}  // namespace
