#pragma once
// DeviceInfo: one sound input device a channel can listen to.
#include <cstdint>
#include <string>

namespace kaz {

struct DeviceInfo {
  // The device's name as the sound server describes it (UTF-8); empty for the
  // default input device.
  std::string DeviceName;
  // Number of the device in the enumeration (0-based); −1 for the default
  // input device, which lets the sound server choose.
  std::int32_t DeviceID = -1;
  // 1 for the default entry, 0 for the devices of the sound server.
  std::uint16_t ManufacturerID = 1;
  // The sound server's own name of the source, which the capture opens:
  // numbers move when an earlier source goes away, names do not. Empty for
  // the default input and for a record that does not come from the list.
  // A device that could not be looked up because no sound server answered
  // carries the name it is known by here (its description or server name),
  // and the capture looks it up once the server answers.
  std::string SourceName;
};

}  // namespace kaz
