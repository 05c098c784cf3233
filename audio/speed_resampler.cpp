#include "audio/speed_resampler.h"

#include <soxr.h>

#include <stdexcept>
#include <string>

namespace kaz {

namespace {

constexpr double kRate = 11025.0;
// The output released per call never exceeds the nominal output by more
// than one filter burst; room for that avoids a second round.
constexpr std::size_t kBurstRoom = 4096;

}  // namespace

void SpeedResampler::SoxrDelete::operator()(soxr* p) const { soxr_delete(p); }

SpeedResampler::SpeedResampler(double speed) : speed_(speed) {
  if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) throw std::invalid_argument("speed out of range");
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  // Dither would add random noise: the same audio must always give the same keys.
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  // Only the ratio matters: speed times as many samples come out as go in.
  soxr_.reset(soxr_create(kRate, kRate * speed, 1, &error, &io, &quality, nullptr));
  if (!soxr_ || error) throw std::runtime_error(std::string("resampler: ") + (error ? error : "cannot start"));
}

SpeedResampler::~SpeedResampler() = default;

void SpeedResampler::Run(const std::int16_t* input, std::size_t length, std::vector<std::int16_t>& out) {
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t left = length - consumed;
    const std::size_t written = out.size();
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(left) * speed_) + kBurstRoom;
    out.resize(written + room);
    std::size_t used = 0;
    std::size_t produced = 0;
    const soxr_error_t error = soxr_process(soxr_.get(), input == nullptr ? nullptr : input + consumed, left, &used,
                                            out.data() + written, room, &produced);
    out.resize(written + produced);
    if (error) throw std::runtime_error(std::string("resampler: ") + error);
    consumed += used;
    if (input == nullptr) {
      // Flushing: the held-back output may come in several bursts.
      if (produced == 0) return;
    } else if (consumed >= length && produced < room) {
      return;
    } else if (used == 0 && produced == 0) {
      throw std::runtime_error("resampler took no input");
    }
  }
}

void SpeedResampler::Process(std::span<const std::int16_t> input, std::vector<std::int16_t>& out) {
  if (input.empty()) return;
  Run(input.data(), input.size(), out);
}

void SpeedResampler::Flush(std::vector<std::int16_t>& out) { Run(nullptr, 0, out); }

void SpeedResampler::Restart() { soxr_clear(soxr_.get()); }

double SpeedResampler::Delay() const { return soxr_delay(soxr_.get()); }

std::vector<std::int16_t> SpeedResampler::Convert(std::span<const std::int16_t> input, double speed) {
  SpeedResampler resampler(speed);
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) * speed) + kBurstRoom);
  resampler.Process(input, out);
  resampler.Flush(out);
  return out;
}

}  // namespace kaz
