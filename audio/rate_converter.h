#pragma once
// Sample-rate conversion of 16-bit mono audio to the analysis rate of
// 11025 Hz, block by block, the way the file readers feed it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace kaz {

// Converts a stream of mono blocks from the source rate to 11025 Hz.
// A source rate that is a whole multiple of 8000 Hz goes to 16000 Hz first
// and then through ResampleTo11025, one block at a time; any other rate goes
// straight to 11025 Hz. When the source already has the intermediate rate
// (16000 or 11025 Hz) its samples are not touched by the resampler.
// The resampler (libsoxr, high quality, no dither, so the same input always
// gives the same output) keeps its filter state from block to block. It
// releases output in bursts and holds back about one filter length of
// input; as the readers have no end-of-stream step, that last part (well
// under 0.1 s) never comes out.
// Thread rules: none; owned and driven by one reader.
class RateConverter {
 public:
  static constexpr std::uint32_t kMinSourceRate = 1000;
  static constexpr std::uint32_t kMaxSourceRate = 384000;

  // blockSamples: the usual number of samples per Convert call; sizes the
  // working buffer once (larger blocks still work, the buffer then grows).
  // Raises ConversionError InvalidParameters for a source rate outside
  // kMinSourceRate..kMaxSourceRate, CannotOpen when the resampler refuses to start.
  RateConverter(std::uint32_t sourceRate, std::size_t blockSamples);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // 16000 or 11025: the rate that the resampler produces.
  std::uint32_t TargetRate() const { return targetRate_; }
  bool SixteenKilohertz() const { return targetRate_ == 16000; }

  // Converts one block; the result stays valid until the next call. May be
  // empty (the resampler collects input before it releases output). Raises
  // ConversionError ConvertFailed when the resampler reports an error.
  std::span<const std::int16_t> Convert(std::span<const std::int16_t> mono);

  // Room for what one Convert call of inputSamples samples releases at
  // once: twice the nominal output plus a resampler burst.
  std::size_t OutputBound(std::size_t inputSamples) const;

 private:
  struct SoxrDelete {
    void operator()(soxr* p) const;
  };

  std::uint32_t sourceRate_;
  std::uint32_t targetRate_;
  std::unique_ptr<soxr, SoxrDelete> soxr_;  // empty when the rates are equal
  std::vector<std::int16_t> out_;
};

}  // namespace kaz
