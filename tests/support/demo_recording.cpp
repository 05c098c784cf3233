/*
 * Lays generated clips, gaps and unlisted music end to end in one buffer of doubles and notes
 * where each clip landed. Noise comes after that, because its level is measured on the finished
 * mix, and rounding to 16 bits comes last.
 */
#include "support/demo_recording.h"

#include <algorithm>
#include <cmath>

#include "support/signal_analysis.h"

namespace kaz::test_support {

namespace {
constexpr std::uint64_t kUnknownMusicSeed = 977;
}

DemoRecording RenderRecording(const std::vector<DemoClipSource>& clips, const std::vector<RecordingPart>& parts,
                              std::uint32_t sampleRate, unsigned channels, double snrDb, std::uint64_t noiseSeed) {
  DemoRecording recording;
  recording.audio.SampleRate = sampleRate;
  recording.audio.Channels = channels;
  std::vector<double> mix;
  for (const RecordingPart& part : parts) {
    const std::size_t frames = static_cast<std::size_t>(part.seconds * sampleRate);
    // Taken from the frames already written, not from a sum of part lengths, so dropped fractions
    // of a frame cannot add up to a drift.
    const double begin = static_cast<double>(mix.size() / channels) / sampleRate;
    if (part.clip == -2) {
      mix.resize(mix.size() + frames * channels, 0.0);
      continue;
    }
    InterleavedAudio source;
    if (part.clip == -1) {
      source = TestSignal(kUnknownMusicSeed).Music(part.from + part.seconds, sampleRate, channels);
    } else {
      // Any other negative index turns into a huge one here, so at() throws for it too.
      const DemoClipSource& clip = clips.at(static_cast<std::size_t>(part.clip));
      source = TestSignal(clip.seed).Music(clip.seconds, sampleRate, channels);
      recording.played.push_back({clip.name, begin, begin + part.seconds, part.from});
    }
    // Cut to whole frames before multiplying, or a part could start on the wrong channel.
    const std::size_t first = static_cast<std::size_t>(part.from * sampleRate) * channels;
    for (std::size_t i = 0; i < frames * channels; ++i) {
      const std::size_t at = first + i;
      // Past the clip's end the part goes on as silence and keeps its length.
      mix.push_back(at < source.Samples.size() ? source.Samples[at] * part.gain : 0.0);
    }
  }
  if (snrDb > 0) {
    double power = 0;
    std::size_t loud = 0;
    for (const double v : mix) {
      // Exact zeros are skipped so that gaps do not lower the measured level. At 20 dB the noise
      // then gets a tenth of that level.
      if (v != 0) {
        power += v * v;
        ++loud;
      }
    }
    const double signalRms = loud ? std::sqrt(power / static_cast<double>(loud)) : 0.0;
    const double noiseRms = signalRms / std::pow(10.0, snrDb / 20.0);
    // Uniform noise of amplitude a has an RMS of a / sqrt(3).
    const InterleavedAudio noise = TestSignal(noiseSeed).Noise(static_cast<double>(mix.size() / channels) / sampleRate + 1.0,
                                                     sampleRate, channels, std::min(1.0, noiseRms * std::sqrt(3.0) / 32767.0));
    for (std::size_t i = 0; i < mix.size() && i < noise.Samples.size(); ++i) mix[i] += noise.Samples[i];
  }
  recording.audio.Samples.resize(mix.size());
  std::transform(mix.begin(), mix.end(), recording.audio.Samples.begin(),
                 [](double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); });
  return recording;
}

}  // namespace kaz::test_support
