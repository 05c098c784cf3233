/*
 * Formats the list of sound inputs and finds the entry a user's text refers to.
 */
#include "cli/device_table.h"

namespace kaz::cli {

std::string DeviceTable(const DeviceList& devices) {
  std::string table;
  for (std::size_t i = 0; i < devices.Devices().size(); ++i) {
    const DeviceInfo& device = devices.Devices()[i];
    const std::string& server = devices.SourceName(i);
    table += std::to_string(device.DeviceID) + "\t" + (device.DeviceName.empty() ? kDefaultSourceName : server) +
             "\t" + DeviceList::Caption(device) + "\n";
  }
  return table;
}

std::optional<DeviceInfo> FindDevice(const DeviceList& devices, const std::string& name) {
  if (name.empty()) return std::nullopt;
  // The default input is answered without consulting the list, so it is found even when the list
  // is empty.
  if (name == kDefaultSourceName || name == DeviceList::kDefaultDeviceCaption) return DeviceInfo{};
  DeviceInfo device;
  device.DeviceName = name;
  if (devices.Resolve(device)) return device;
  for (const DeviceInfo& entry : devices.Devices()) {
    // Compared as text, so "03" does not match device number 3.
    if (std::to_string(entry.DeviceID) == name) return entry;
  }
  return std::nullopt;
}

}  // namespace kaz::cli
