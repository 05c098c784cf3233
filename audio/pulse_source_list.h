#pragma once
// Listing the sound server's sources (inputs and monitors of outputs).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/pulse_connection.h"

namespace kaz {

// One source as the server describes it.
struct TPulseSource {
  std::string Name;         // the server's unique name, used to open it
  std::string Description;  // the human-readable name (UTF-8)
  std::uint32_t Index = 0;  // the server's index
};

// Every source of the server, monitors of outputs included, by ascending
// server index. This order defines the device numbers of KaDevices and
// TAudioIn. Call without holding the connection's lock. Raises EPulse
// "Cannot list the sound inputs: <reason>" on failure or when the server
// does not answer within timeout.
std::vector<TPulseSource> ListPulseSources(TPulseConnection& connection,
                                           std::chrono::milliseconds timeout = TPulseConnection::kDefaultTimeout);

}  // namespace kaz
