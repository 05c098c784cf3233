#include "audio/rate_converter.h"

#include <soxr.h>

#include <string>

#include "audio/audio_errors.h"
#include "audio/resample_to_11025.h"

namespace kaz {
namespace {

constexpr std::size_t kBurstRoom = 4096;

}  // namespace

void RateConverter::SoxrDelete::operator()(soxr* p) const { soxr_delete(p); }

RateConverter::RateConverter(std::uint32_t sourceRate, std::size_t blockSamples)
    : sourceRate_(sourceRate), targetRate_(sourceRate % 8000 == 0 ? 16000 : 11025) {
  if (sourceRate < kMinSourceRate || sourceRate > kMaxSourceRate)
    throw ConversionError(ConversionError::FailureKind::InvalidParameters, "sample rate out of range");
  if (sourceRate_ != targetRate_) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    // Dither would add random noise: the same file must always give the same samples.
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_.reset(soxr_create(sourceRate_, targetRate_, 1, &error, &io, &quality, nullptr));
    if (!soxr_ || error)
      throw ConversionError(ConversionError::FailureKind::CannotOpen, std::string("resampler: ") + soxr_strerror(error));
  }
  out_.reserve(OutputBound(blockSamples));
}

RateConverter::~RateConverter() = default;

std::size_t RateConverter::OutputBound(std::size_t inputSamples) const {
  // The resampler releases its output in bursts of up to about one filter
  // block (a few thousand samples at most for the supported rates) plus the
  // nominal output. Room for a whole burst matters on the 16000 Hz route:
  // every block handed to ResampleTo11025 loses its fractional last sample,
  // so cutting a burst into pieces would shorten the audio further. What
  // does not fit still comes out with the next call.
  const std::uint64_t nominal =
      (static_cast<std::uint64_t>(inputSamples) * targetRate_ + sourceRate_ - 1) / sourceRate_;
  return static_cast<std::size_t>(2 * nominal + kBurstRoom);
}

std::span<const std::int16_t> RateConverter::Convert(std::span<const std::int16_t> mono) {
  if (!soxr_) {
    out_.assign(mono.begin(), mono.end());
  } else {
    out_.clear();
    std::size_t consumed = 0;
    while (consumed < mono.size()) {
      const std::size_t left = mono.size() - consumed;
      const std::size_t written = out_.size();
      out_.resize(written + OutputBound(left));
      std::size_t used = 0;
      std::size_t produced = 0;
      const soxr_error_t error = soxr_process(soxr_.get(), mono.data() + consumed, left, &used,
                                              out_.data() + written, out_.size() - written, &produced);
      if (error) throw ConversionError(ConversionError::FailureKind::ConvertFailed, std::string("resampler: ") + error);
      out_.resize(written + produced);
      // The output room always admits all input (see OutputBound); a call
      // that takes nothing would loop forever.
      if (used == 0) throw ConversionError(ConversionError::FailureKind::ConvertFailed, "resampler took no input");
      consumed += used;
    }
  }
  if (SixteenKilohertz()) out_.resize(ResampleTo11025(out_));
  return out_;
}

}  // namespace kaz
