#pragma once
// A text that had to be a number was not one.
#include <stdexcept>

namespace kaz {

// Raised when a setting's text cannot be converted to the integer it must
// hold, e.g. "'12s' is not a valid integer value". The workflow that asked
// for the conversion reports the message.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kaz
