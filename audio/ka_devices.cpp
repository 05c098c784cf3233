#include "audio/ka_devices.h"

#include <exception>

#include "audio/pulse_connection.h"
#include "audio/pulse_source_list.h"

namespace kaz {

KaDevices::KaDevices() { Enumerate(); }

bool KaDevices::Enumerate(std::stop_token stop) {
  Clear();
  AddDevice("", -1, 1);
  std::vector<TPulseSource> sources;
  try {
    TPulseConnection connection("KaZiderOD", TPulseConnection::kDefaultTimeout, stop);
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

void KaDevices::AddDevice(const std::string& name, std::int32_t deviceId, std::uint16_t manufacturerId,
                          const std::string& sourceName) {
  devices_.push_back(TLInfo{name, deviceId, manufacturerId, sourceName});
  sourceNames_.push_back(sourceName);
}

void KaDevices::Clear() {
  devices_.clear();
  sourceNames_.clear();
}

bool KaDevices::Resolve(TLInfo& device) const {
  if (device.DeviceName.empty()) return false;
  const TLInfo* found = nullptr;
  for (const TLInfo& entry : devices_) {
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

std::string KaDevices::Caption(const TLInfo& device) {
  return device.DeviceName.empty() ? std::string(kDefaultDeviceCaption) : device.DeviceName;
}

}  // namespace kaz
