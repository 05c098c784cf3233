#pragma once
// A failure while an audio file was being decoded into keys.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kaz {

// Raised by FileExtractor when reading or keying a block fails after the
// reader was created. The message is the cause's own; BlocksRead() tells how
// many complete blocks had been taken before the failure, which decides how
// an MP3 failure is worded to the user.
class DecodeError : public std::runtime_error {
 public:
  DecodeError(const std::string& cause, std::uint64_t blocksRead)
      : std::runtime_error(cause), blocksRead_(blocksRead) {}
  std::uint64_t BlocksRead() const noexcept { return blocksRead_; }

 private:
  std::uint64_t blocksRead_;
};

}  // namespace kaz
