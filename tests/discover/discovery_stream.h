#pragma once
// A stream for discovery tests: pieces of generated music (each seed its own
// piece, so material heard once never repeats) and clips placed more than
// once, each play with its own noise, at 11025 Hz mono; the keys the
// program computes from it, and where each piece lies.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "discover/clip_discoverer.h"
#include "fingerprint/key_generator.h"
#include "fingerprint/stream_keyer.h"
#include "support/test_signal.h"

namespace kaz::test_support {

class DiscoveryStream {
 public:
  static constexpr double kRate = 11025.0;
  // The stream sample of key k's frame centre is kFirstCentre + 128 k.
  static constexpr std::int64_t kFirstCentre = StreamKeyer::kFirstFrameStart + KeyGenerator::kFrameLength / 2;

  struct Part {
    std::string label;
    double begin;  // seconds into the stream
    double end;
  };

  explicit DiscoveryStream(double snrDb = 30.0) : snrDb_(snrDb) {}

  // Music heard once: a piece of its own.
  void AddMusic(std::uint64_t seed, double seconds, const std::string& label = "music") {
    Add(TestSignal(seed).Music(seconds, 11025, 1).Samples, label);
  }
  // The first `seconds` of the piece of `seed` (a clip: the same seed again
  // gives the same audio).
  void AddClip(std::uint64_t seed, double seconds, const std::string& label) { AddMusic(seed, seconds, label); }
  void AddSamples(const std::vector<std::int16_t>& samples, const std::string& label) { Add(samples, label); }

  const std::vector<std::int16_t>& Samples() const { return samples_; }
  const std::vector<Part>& Parts() const { return parts_; }
  double Seconds() const { return static_cast<double>(samples_.size()) / kRate; }

  std::vector<std::uint32_t> Keys() const {
    KeyGenerator generator;
    return StreamKeyer::KeysOf(generator, samples_);
  }

  // Seconds into the stream of a play's edges.
  static double Seconds(std::int64_t sample) { return static_cast<double>(sample) / kRate; }

 private:
  void Add(const std::vector<std::int16_t>& piece, const std::string& label) {
    const double begin = Seconds();
    std::vector<std::int16_t> noisy = piece;
    if (snrDb_ > 0) {
      double power = 0;
      for (const std::int16_t s : piece) power += static_cast<double>(s) * s;
      power /= std::max<std::size_t>(piece.size(), 1);
      const double amplitude = std::sqrt(power / std::pow(10.0, snrDb_ / 10.0) * 3.0) / 32767.0;
      const auto noise = TestSignal(0x5EED0000 + noiseSeed_++).Noise(Seconds(piece.size()) + 1, 11025, 1, amplitude);
      for (std::size_t i = 0; i < noisy.size(); ++i) {
        noisy[i] = static_cast<std::int16_t>(std::clamp(noisy[i] + noise.Samples[i], -32768, 32767));
      }
    }
    samples_.insert(samples_.end(), noisy.begin(), noisy.end());
    parts_.push_back({label, begin, Seconds()});
  }
  static double Seconds(std::size_t samples) { return static_cast<double>(samples) / kRate; }

  double snrDb_;
  std::uint64_t noiseSeed_ = 1;
  std::vector<std::int16_t> samples_;
  std::vector<Part> parts_;
};

// Runs the keys through a discoverer in steps of 32 keys (as the engine
// delivers them), the stream starting at `start`; returns every event.
inline std::vector<DiscoveryEvent> DiscoverAll(ClipDiscoverer& discoverer, std::span<const std::uint32_t> keys,
                                               DateTime start = 45000.0) {
  std::vector<DiscoveryEvent> events = discoverer.StartStretch(start, DiscoveryStream::kFirstCentre);
  for (std::size_t i = 0; i < keys.size(); i += 32) {
    const auto part = keys.subspan(i, std::min<std::size_t>(32, keys.size() - i));
    auto found = discoverer.AddKeys(part);
    events.insert(events.end(), found.begin(), found.end());
  }
  auto last = discoverer.Finish();
  events.insert(events.end(), last.begin(), last.end());
  return events;
}

}  // namespace kaz::test_support
