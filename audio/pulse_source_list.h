#pragma once
// Listing the sound server's sources (inputs and monitors of outputs).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/pulse_connection.h"

namespace kaz {

// One source as the server describes it.
struct PulseSource {
  std::string Name;         // the server's unique name, used to open it
  std::string Description;  // the human-readable name (UTF-8)
  std::uint32_t Index = 0;  // the server's index
};

// Every source of the server, monitors of outputs included, by ascending
// server index. This order defines the device numbers of DeviceList and
// AudioIn. Call without holding the connection's lock. Raises PulseError
// "Cannot list the sound inputs: <reason>" on failure or when the server
// does not answer within timeout.
std::vector<PulseSource> ListPulseSources(PulseConnection& connection,
                                           std::chrono::milliseconds timeout = PulseConnection::kDefaultTimeout);

}  // namespace kaz
