// Speed of the audio file readers: decoding and conversion of a 60 s piece
// to 11025 Hz mono, reported as a multiple of real time (seconds of audio
// per second). The WAV and MP3 inputs are generated once at start; the MP3
// is made by the lame encoder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/mp3_reader.h"
#include "audio/wav_reader.h"

extern char** environ;

namespace {

constexpr double kSeconds = 60.0;
constexpr std::uint32_t kRate = 44100;

// Chords with harmonics and noise bursts on the beat: a signal with real
// content keeps the encoder, decoder and resampler on their ordinary paths
// (no shortcuts for digital silence).
std::vector<std::int16_t> Piece() {
  const auto frames = static_cast<std::size_t>(kSeconds * kRate);
  std::vector<std::int16_t> samples(2 * frames);
  const double chords[4][3] = {{220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 311.1}};
  std::uint32_t noise = 12345;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kRate;
    const auto bar = static_cast<std::size_t>(t / 2.0) % 4;
    const double inBeat = std::fmod(t, 0.5);
    double l = 0, r = 0;
    for (int k = 0; k < 3; ++k) {
      for (int h = 1; h <= 4; ++h) {
        const double v = std::sin(2 * std::numbers::pi * chords[bar][k] * h * t) / (h * h);
        l += (k == 0 ? 0.3 : 0.2) * v;
        r += (k == 2 ? 0.3 : 0.2) * v;
      }
    }
    noise = noise * 1664525u + 1013904223u;
    const double burst = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * std::exp(-inBeat / 0.03) * 0.3;
    samples[2 * n] = static_cast<std::int16_t>(std::lround(8000 * (l + burst)));
    samples[2 * n + 1] = static_cast<std::int16_t>(std::lround(8000 * (r + burst)));
  }
  return samples;
}

void WriteWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  auto put = [](std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  put(out, 36 + dataSize, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);  // PCM
  put(out, 2, 2);
  put(out, kRate, 4);
  put(out, kRate * 4, 4);
  put(out, 4, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, dataSize, 4);
  for (const std::int16_t s : samples) put(out, static_cast<std::uint16_t>(s), 2);
}

bool RunLame(const std::filesystem::path& wav, const std::filesystem::path& mp3) {
  std::vector<std::string> args = {"lame", "--quiet", "-b", "128", wav.string(), mp3.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The generated files, made on first use and removed at exit.
struct Inputs {
  std::filesystem::path dir;
  std::filesystem::path wav;
  std::filesystem::path mp3;
  bool mp3Ok = false;

  Inputs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kaz-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    wav = dir / "piece.wav";
    mp3 = dir / "piece.mp3";
    WriteWav(wav, Piece());
    mp3Ok = RunLame(wav, mp3);
  }
  ~Inputs() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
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
  if (inputs.dir.empty()) {
    state.SkipWithError("cannot create the input files");
    return;
  }
  ReadWhole<kaz::TWavReader>(state, inputs.wav);
}
BENCHMARK(BM_WavReader44100Stereo)->Unit(benchmark::kMillisecond);

void BM_Mp3Reader128k(benchmark::State& state) {
  const Inputs& inputs = GetInputs();
  if (!inputs.mp3Ok) {
    state.SkipWithError("lame could not make the MP3 (install the Debian package lame)");
    return;
  }
  ReadWhole<kaz::TMP3Reader>(state, inputs.mp3);
}
BENCHMARK(BM_Mp3Reader128k)->Unit(benchmark::kMillisecond);

}  // namespace
