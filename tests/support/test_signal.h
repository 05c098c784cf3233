#pragma once
// Deterministic test signals: music-like pieces (notes with harmonics and
// envelopes, chords, a bass line, percussion noise bursts), pure tones and
// noise, at any sample rate, mono or stereo, as interleaved 16-bit samples.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kaz::test_support {

// Interleaved signed 16-bit samples and their format.
struct InterleavedAudio {
  std::vector<std::int16_t> Samples;
  std::uint32_t SampleRate = 0;
  unsigned Channels = 1;

  std::size_t Frames() const { return Channels == 0 ? 0 : Samples.size() / Channels; }
  double Seconds() const { return SampleRate == 0 ? 0.0 : static_cast<double>(Frames()) / SampleRate; }
  // The channels averaged (floor of the mean), one sample per frame.
  std::vector<std::int16_t> Mono() const;
};

// A generator whose output depends only on its seed and the arguments of
// each call: the same seed gives the same piece at every sample rate (the
// same notes, sampled differently), so signals made at different rates can
// be compared with each other.
class TestSignal {
 public:
  explicit TestSignal(std::uint64_t seed) : seed_(seed) {}

  std::uint64_t Seed() const { return seed_; }

  // A piece of music: tempo, key, chord progression, melody, bass and drum
  // pattern are drawn from the seed. Peak level about 70 % of full scale.
  // Harmonics above 45 % of the sample rate are left out, so low rates give
  // duller but alias-free pieces.
  // Preconditions: seconds > 0, sampleRate >= 1000, channels 1 or 2.
  InterleavedAudio Music(double seconds, std::uint32_t sampleRate, unsigned channels) const;

  // A sine of the given frequency, the same on every channel, amplitude as
  // a fraction of full scale (0..1).
  static InterleavedAudio Tone(double frequency, double seconds, std::uint32_t sampleRate, unsigned channels,
                     double amplitude = 0.5);

  // Uniform white noise from the seed, independent per channel.
  InterleavedAudio Noise(double seconds, std::uint32_t sampleRate, unsigned channels, double amplitude = 0.5) const;

 private:
  std::uint64_t seed_;
};

}  // namespace kaz::test_support
