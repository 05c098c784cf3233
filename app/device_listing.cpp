/*
 * Turns a stored device name into a device record and reports whether the list had it.
 */
#include "app/device_listing.h"

namespace kaz {

DeviceInfo DeviceListing::ChannelDevice(const std::string& name, Outcome* outcome) const {
  Outcome found = Outcome::Default;
  DeviceInfo device;
  device.DeviceName = name;
  if (!name.empty()) {
    if (devices.Resolve(device)) {
      found = Outcome::Found;
    } else if (serverAnswered) {
      found = Outcome::Missing;
    } else {
      found = Outcome::NoServer;
      // Without a server's answer the name itself serves as source name.
      device.SourceName = name;
    }
  }
  if (outcome != nullptr) *outcome = found;
  return device;
}

}  // namespace kaz
