#pragma once
// TLInfo: one sound input device a channel can listen to.
#include <cstdint>
#include <string>

namespace kaz {

struct TLInfo {
  // The device's name as the sound server describes it (UTF-8); empty for the
  // default input device.
  std::string DeviceName;
  // Number of the device in the enumeration (0-based); −1 for the default
  // input device, which lets the sound server choose.
  std::int32_t DeviceID = -1;
  // 1 for the default entry, 0 for the devices of the sound server.
  std::uint16_t ManufacturerID = 1;
};

}  // namespace kaz
