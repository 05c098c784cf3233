#pragma once
// An audio reader that plays back samples held in memory, in blocks of 8192
// bytes, and can fail part-way like a damaged file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/audio_reader.h"

namespace kaz::test {

class ScriptedReader final : public AudioReader {
 public:
  static constexpr std::uint32_t kBlockBytes = 8192;

  // Delivers `samples`; once `failAfterBlocks` full blocks have been
  // delivered, the next FillBuffer raises OpenMp3Error `message`.
  explicit ScriptedReader(std::vector<std::int16_t> samples, std::optional<std::size_t> failAfterBlocks = {},
                          std::string message = "Error reading mp3.")
      : samples_(std::move(samples)), failAfterBlocks_(failAfterBlocks), message_(std::move(message)) {}

  const std::uint8_t* GetBuffer() const override { return buffer_.data(); }
  std::uint32_t GetBufferSize() const override { return kBlockBytes; }
  std::uint32_t FillBuffer() override {
    if (failAfterBlocks_ && fills_ == *failAfterBlocks_) throw OpenMp3Error(message_);
    ++fills_;
    const std::size_t bytesLeft = (samples_.size() - std::min(samples_.size(), position_)) * 2;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlockBytes, bytesLeft));
    std::memcpy(buffer_.data(), samples_.data() + position_, n);
    position_ += n / 2;
    totalDelivered_ += n;
    return n;
  }
  float GetProgress() const override {
    return samples_.empty() ? 1.0f : static_cast<float>(position_) / static_cast<float>(samples_.size());
  }

 private:
  std::vector<std::int16_t> samples_;
  std::optional<std::size_t> failAfterBlocks_;
  std::string message_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kBlockBytes);
  std::size_t position_ = 0;
  std::size_t fills_ = 0;
};

}  // namespace kaz::test
