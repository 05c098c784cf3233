#pragma once
// Streaming change of playing speed for 11025 Hz analysis audio: audio that
// was played `speed` times as fast as recorded is stretched back to its
// recorded time base (speed 1.02: every 100 input samples become 102), or,
// for speed < 1, compressed. The rate stays 11025 Hz; only the time base
// changes, and with it every frequency by the same factor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace kaz {

// libsoxr, high quality, no dither: the same input always gives the same
// output, and the filter state carries from block to block, so the output
// of a stream fed in blocks equals that of the stream fed at once. The
// resampler holds back about its filter length of output (Delay()); Flush
// releases it at the end of a finite stream.
// Thread rules: none; owned and driven by one thread.
class SpeedResampler {
 public:
  static constexpr double kMinSpeed = 0.5;
  static constexpr double kMaxSpeed = 2.0;

  // Raises std::invalid_argument for a speed outside kMinSpeed..kMaxSpeed,
  // std::runtime_error when the resampler refuses to start.
  explicit SpeedResampler(double speed);
  ~SpeedResampler();
  SpeedResampler(const SpeedResampler&) = delete;
  SpeedResampler& operator=(const SpeedResampler&) = delete;

  double Speed() const { return speed_; }

  // Converts the next input samples and appends what the resampler releases
  // to `out` (about input.size() * speed samples, released in bursts).
  // Raises std::runtime_error when the resampler reports an error.
  void Process(std::span<const std::int16_t> input, std::vector<std::int16_t>& out);
  // Ends the stream: appends the output still held back.
  void Flush(std::vector<std::int16_t>& out);
  // Starts a new stream: forgets the filter state and everything held back.
  void Restart();

  // Output samples by which the output lags its input, in output samples:
  // output sample n corresponds to input sample (n - Delay()) / speed.
  double Delay() const;

  // A whole clip at once: Process and Flush on a fresh resampler.
  static std::vector<std::int16_t> Convert(std::span<const std::int16_t> input, double speed);

 private:
  struct SoxrDelete {
    void operator()(soxr* p) const;
  };

  void Run(const std::int16_t* input, std::size_t length, std::vector<std::int16_t>& out);

  double speed_;
  std::unique_ptr<soxr, SoxrDelete> soxr_;
};

}  // namespace kaz
