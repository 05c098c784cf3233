/*
 * Synthesises repeatable audio from a seed. For Music, Compose turns the seed into notes in
 * seconds and hertz, the render functions add each note to shared left and right buffers, and the
 * sum is scaled by its peak and rounded to 16 bits. The sample rate enters only at rendering,
 * which keeps the score the same at all rates. Compose takes its random draws in a fixed order, so
 * adding or moving one changes the music that existing seeds give.
 */
#include "support/test_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kaz::test_support {
namespace {

// splitmix64: small, fast and the same everywhere (the standard library's
// distributions are not).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // The state steps by an odd constant, so it passes through all 2^64 values before repeating,
    // and a seed of 0 works like any other.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, as many as a double holds exactly, so the result cannot round up to 1.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Signed() { return 2.0 * Uniform() - 1.0; }                          // [-1, 1)
  // n must be positive. The modulo bias is negligible for the small ranges used here.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

enum class InstrumentKind { Pad, Lead, Bass, Kick, Snare, HiHat };

// One event of the score, free of any sample rate. Drums carry 0 for Duration and Frequency, since
// RenderDrum sets length and pitch by instrument.
struct ScoreNote {
  InstrumentKind Instrument;
  double Start;     // seconds
  double Duration;  // seconds until release begins
  double Frequency;
  double Level;
  double Pan;  // 0 left .. 1 right
};

// Note 69 is 440 Hz and each 12 semitones double it, so 57 gives 220 Hz.
double MidiToHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Seconds the note sounds after its release begins.
double ReleaseTime(InstrumentKind instrument) {
  switch (instrument) {
    case InstrumentKind::Pad: return 0.3;
    case InstrumentKind::Lead: return 0.05;
    case InstrumentKind::Bass: return 0.08;
    default: return 0.0;
  }
}

// A linear attack multiplied by an exponential decay that runs from the start of the note, not
// from the end of the attack.
double Envelope(InstrumentKind instrument, double t, double duration) {
  double attack = 0.01, decay = 1.0;
  switch (instrument) {
    case InstrumentKind::Pad: attack = 0.05; decay = 3.0; break;
    case InstrumentKind::Lead: attack = 0.005; decay = 0.4; break;
    case InstrumentKind::Bass: attack = 0.01; decay = 0.6; break;
    default: break;
  }
  double e = (t < attack ? t / attack : 1.0) * std::exp(-t / decay);
  // A linear fade to zero: a Lead of duration 0.2 s has factor 0.5 at 0.225 s. Instruments with a
  // release time of 0 must not get here, as this would divide by zero; drums do not use this
  // function.
  if (t > duration) e *= std::max(0.0, 1.0 - (t - duration) / ReleaseTime(instrument));
  return e;
}

// Adds a tone with harmonics 1..harmonics (amplitude 1/h^tilt) to the
// channel pair; sines by the two-term recurrence, which is exact enough
// over a few seconds and much cheaper than calling sin per sample.
void RenderHarmonicNote(const ScoreNote& note, int harmonics, double tilt, std::uint32_t rate, std::vector<double>& left,
                        std::vector<double>& right) {
  const std::size_t frames = left.size();
  const auto first = static_cast<std::size_t>(std::llround(note.Start * rate));
  // The last bar can reach past the end of the piece. Without this return, frames - first would
  // wrap to a huge unsigned number.
  if (first >= frames) return;
  const double length = note.Duration + ReleaseTime(note.Instrument);
  const std::size_t count = std::min(frames - first, static_cast<std::size_t>(std::llround(length * rate)));
  // The envelope is computed once and shared by the harmonics.
  std::vector<double> env(count);
  for (std::size_t n = 0; n < count; ++n)
    env[n] = note.Level * Envelope(note.Instrument, static_cast<double>(n) / rate, note.Duration);
  // Constant-power panning: the squares of the two gains add up to 1, and the centre, 0.5, gives
  // about 0.707 on each side.
  const double gainL = std::cos(note.Pan * std::numbers::pi / 2);
  const double gainR = std::sin(note.Pan * std::numbers::pi / 2);
  for (int h = 1; h <= harmonics; ++h) {
    const double f = note.Frequency * h;
    // Later harmonics are higher still, so the loop can end. At 8000 Hz the limit is 3600 Hz, and
    // a 1000 Hz note keeps harmonics 1 to 3.
    if (f >= 0.45 * rate) break;
    const double amp = 1.0 / std::pow(h, tilt);
    const double w = 2 * std::numbers::pi * f / rate;
    const double c = 2 * std::cos(w);
    // Seeds the recurrence sin((n+1)w) = 2cos(w)sin(nw) - sin((n-1)w) with the values for n = -1
    // and n = 0, so each harmonic starts at phase zero.
    double prev = std::sin(-w), cur = 0.0;
    for (std::size_t n = 0; n < count; ++n) {
      const double v = amp * env[n] * cur;
      left[first + n] += gainL * v;
      right[first + n] += gainR * v;
      const double next = c * cur - prev;
      prev = cur;
      cur = next;
    }
  }
}

void RenderDrum(const ScoreNote& note, std::uint64_t noiseSeed, std::uint32_t rate, std::vector<double>& left,
                std::vector<double>& right) {
  const std::size_t frames = left.size();
  const auto first = static_cast<std::size_t>(std::llround(note.Start * rate));
  if (first >= frames) return;
  // Seconds, about three to four times the slowest decay of each drum, so the cut is quiet: the
  // kick has fallen to exp(-0.35 / 0.12), about 0.05.
  const double length = note.Instrument == InstrumentKind::Kick ? 0.35 : note.Instrument == InstrumentKind::Snare ? 0.25 : 0.06;
  const std::size_t count = std::min(frames - first, static_cast<std::size_t>(std::llround(length * rate)));
  const double gainL = std::cos(note.Pan * std::numbers::pi / 2);
  const double gainR = std::sin(note.Pan * std::numbers::pi / 2);
  Rng noise(noiseSeed);
  // The kick's pitch changes as it sounds, so its phase is summed sample by sample; sin(2πft) with
  // a moving f would sweep wrongly.
  double phase = 0.0, lastNoise = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    double v = 0.0;
    switch (note.Instrument) {
      case InstrumentKind::Kick: {
        // A sine sweeping down from 140 Hz to 50 Hz.
        phase += 2 * std::numbers::pi * (50.0 + 90.0 * std::exp(-t / 0.04)) / rate;
        v = std::sin(phase) * std::exp(-t / 0.12);
        break;
      }
      case InstrumentKind::Snare:
        v = 0.6 * noise.Signed() * std::exp(-t / 0.07) +
            0.4 * std::sin(2 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.05);
        break;
      default: {
        // First difference of white noise: a bright, hiss-like burst.
        const double x = noise.Signed();
        v = 0.5 * (x - lastNoise) * std::exp(-t / 0.015);
        lastNoise = x;
        break;
      }
    }
    left[first + n] += gainL * note.Level * v;
    right[first + n] += gainR * note.Level * v;
  }
}

std::vector<ScoreNote> Compose(std::uint64_t seed, double seconds) {
  Rng rng(seed);
  // 90 to 149 beats per minute, so a beat lasts from about 0.67 down to 0.40 s.
  const double beat = 60.0 / (90 + rng.Below(60));
  const int root = 45 + rng.Below(12);
  static constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
  static constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
  const auto& scale = rng.Below(2) == 0 ? kMajor : kMinor;
  static constexpr std::array<std::array<int, 4>, 4> kProgressions = {{{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 4, 4}}};
  const auto& progression = kProgressions[static_cast<std::size_t>(rng.Below(4))];
  auto degreeToMidi = [&](int degree, int base) {
    // Division rounded down, so that the scale index stays in 0..6. Degree 9 is octave 1, index 2;
    // degree -1 is octave -1, index 6, which in major is one semitone below base.
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    return base + 12 * octave + scale[static_cast<std::size_t>(degree - 7 * octave)];
  };

  std::vector<ScoreNote> notes;
  int melodyDegree = 7 + rng.Below(5);
  // Adds whole bars while their start lies inside the piece: with a beat of 0.5 s, 5 seconds take
  // three bars, and rendering cuts off the overhang.
  for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
    const double barStart = bar * 4 * beat;
    const int chord = progression[static_cast<std::size_t>(bar % 4)];
    // Stacks every other scale degree into a triad: chord 0 gives degrees 0, 2 and 4, panned at
    // 0.3, 0.5 and 0.7.
    for (int i = 0; i < 3; ++i) {
      notes.push_back({InstrumentKind::Pad, barStart, 4 * beat, MidiToHz(degreeToMidi(chord + 2 * i, root + 12)), 0.12,
                       0.3 + 0.2 * i});
    }
    for (int b = 0; b < 4; b += 2)
      notes.push_back({InstrumentKind::Bass, barStart + b * beat, 1.8 * beat, MidiToHz(degreeToMidi(chord, root - 12)), 0.3, 0.5});
    for (int b = 0; b < 4; ++b) {
      const double t = barStart + b * beat;
      notes.push_back({b % 2 == 0 ? InstrumentKind::Kick : InstrumentKind::Snare, t, 0.0, 0.0, b % 2 == 0 ? 0.6 : 0.35,
                       b % 2 == 0 ? 0.5 : 0.55});
      for (int e = 0; e < 2; ++e) {
        notes.push_back({InstrumentKind::HiHat, t + e * beat / 2, 0.0, 0.0, 0.12, 0.7});
        // About three in ten half-beats stay without a melody note. Those skip the two draws below
        // as well, so the threshold also shapes what follows.
        if (rng.Uniform() < 0.7) {
          // A random walk of -2 to +2 scale degrees, held within 4..16 to keep the melody in
          // range.
          melodyDegree = std::clamp(melodyDegree + rng.Below(5) - 2, 4, 16);
          notes.push_back({InstrumentKind::Lead, t + e * beat / 2, (0.5 + 0.5 * rng.Uniform()) * beat,
                           MidiToHz(degreeToMidi(melodyDegree, root + 12)), 0.25, 0.35});
        }
      }
    }
  }
  return notes;
}

std::int16_t ToSample(double v) {
  // Clamped before the cast, so too loud a value saturates instead of wrapping. 1.0 becomes 32767
  // and -1.0 becomes -32767.
  return static_cast<std::int16_t>(std::clamp<long>(std::lround(v * 32767.0), -32768, 32767));
}

}  // namespace

std::vector<std::int16_t> InterleavedAudio::Mono() const {
  if (Channels == 1) return Samples;
  std::vector<std::int16_t> mono(Frames());
  // Frames are read as pairs, so Channels must be 2 here. The sum is an int and cannot overflow,
  // and the shift rounds down: -3 and 0 give -2.
  for (std::size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<std::int16_t>((Samples[2 * i] + Samples[2 * i + 1]) >> 1);
  return mono;
}

InterleavedAudio TestSignal::Music(double seconds, std::uint32_t sampleRate, unsigned channels) const {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  std::vector<double> left(frames, 0.0), right(frames, 0.0);
  const std::vector<ScoreNote> notes = Compose(seed_, seconds);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const ScoreNote& note = notes[i];
    switch (note.Instrument) {
      case InstrumentKind::Pad: RenderHarmonicNote(note, 6, 1.5, sampleRate, left, right); break;
      case InstrumentKind::Lead: RenderHarmonicNote(note, 8, 1.0, sampleRate, left, right); break;
      case InstrumentKind::Bass: RenderHarmonicNote(note, 5, 2.0, sampleRate, left, right); break;
      // Each drum gets its own noise seed from its place in the score. The number of noise draws
      // depends on the sample rate, so a shared generator would let one drum alter the next. With
      // i + 1 the first note does not use the bare seed.
      default: RenderDrum(note, seed_ ^ (0xD1B54A32D192ED03ull * (i + 1)), sampleRate, left, right); break;
    }
  }
  // Starts above zero so that a silent piece does not divide by zero.
  double peak = 1e-9;
  for (std::size_t n = 0; n < frames; ++n) peak = std::max({peak, std::abs(left[n]), std::abs(right[n])});
  const double scale = 0.7 / peak;

  InterleavedAudio audio;
  audio.SampleRate = sampleRate;
  audio.Channels = channels;
  audio.Samples.reserve(frames * channels);
  for (std::size_t n = 0; n < frames; ++n) {
    if (channels == 1) {
      // The scale comes from the stereo peak, so the averaged mono signal may peak below 0.7.
      audio.Samples.push_back(ToSample(scale * (left[n] + right[n]) / 2));
    } else {
      audio.Samples.push_back(ToSample(scale * left[n]));
      audio.Samples.push_back(ToSample(scale * right[n]));
    }
  }
  return audio;
}

InterleavedAudio TestSignal::Tone(double frequency, double seconds, std::uint32_t sampleRate, unsigned channels,
                        double amplitude) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  InterleavedAudio audio;
  audio.SampleRate = sampleRate;
  audio.Channels = channels;
  audio.Samples.reserve(frames * channels);
  for (std::size_t n = 0; n < frames; ++n) {
    const std::int16_t v =
        ToSample(amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate));
    for (unsigned c = 0; c < channels; ++c) audio.Samples.push_back(v);
  }
  return audio;
}

InterleavedAudio TestSignal::Noise(double seconds, std::uint32_t sampleRate, unsigned channels, double amplitude) const {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
  // A fresh generator per call, so repeated calls with equal arguments return equal noise.
  Rng rng(seed_);
  InterleavedAudio audio;
  audio.SampleRate = sampleRate;
  audio.Channels = channels;
  audio.Samples.resize(frames * channels);
  // Draws follow the interleaved order: a stereo frame takes two in a row. The sample rate affects
  // only how many are taken.
  for (auto& s : audio.Samples) s = ToSample(amplitude * rng.Signed());
  return audio;
}

}  // namespace kaz::test_support
