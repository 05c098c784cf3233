#include "audio/device_list.h"

#include <exception>

#include "audio/pulse_connection.h"
#include "audio/pulse_source_list.h"

namespace kaz {

DeviceList::DeviceList() { Enumerate(); }

bool DeviceList::Enumerate(std::stop_token stop) {
  Clear();
  AddDevice("", -1, 1);
  std::vector<PulseSource> sources;
  try {
    PulseConnection connection("KaZiderOD", PulseConnection::kDefaultTimeout, stop);
    sources = ListPulseSources(connection);
  } catch (const std::exception&) {
    // No sound server, or one that does not answer: only the default entry
    // remains, as on a machine without sound inputs.
    return false;
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    AddDevice(sources[i].Description, static_cast<std::int32_t>(i), 0, sources[i].Name);
  }
  return true;
}

void DeviceList::AddDevice(const std::string& name, std::int32_t deviceId, std::uint16_t manufacturerId,
                          const std::string& sourceName) {
  devices_.push_back(DeviceInfo{name, deviceId, manufacturerId, sourceName});
  sourceNames_.push_back(sourceName);
}

void DeviceList::Clear() {
  devices_.clear();
  sourceNames_.clear();
}

bool DeviceList::Resolve(DeviceInfo& device) const {
  if (device.DeviceName.empty()) return false;
  const DeviceInfo* found = nullptr;
  for (const DeviceInfo& entry : devices_) {
    if (entry.DeviceName == device.DeviceName) found = &entry;
  }
  // The server's name of a source (as pactl lists it) finds it as well;
  // those names are unique.
  for (std::size_t i = 0; found == nullptr && i < devices_.size(); ++i) {
    if (!sourceNames_[i].empty() && sourceNames_[i] == device.DeviceName) found = &devices_[i];
  }
  if (found == nullptr) return false;
  device = *found;
  return true;
}

std::string DeviceList::Caption(const DeviceInfo& device) {
  return device.DeviceName.empty() ? std::string(kDefaultDeviceCaption) : device.DeviceName;
}

}  // namespace kaz
