#pragma once
// PulseError: a failure of the sound server connection, with a text for the user.
#include <stdexcept>
#include <string>

namespace kaz {

// Raised by the sound server helpers (pulse_*.h). Its message is the text
// that the capture component passes on as its last error. It never leaves
// AudioIn or DeviceList; PulseSourceMixer raises it to the mixer dialog,
// which takes a source it cannot reach for one without a mixer.
class PulseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kaz
