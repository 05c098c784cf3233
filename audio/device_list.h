#pragma once
// DeviceList: the sound inputs a channel can listen to.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "audio/device_info.h"

namespace kaz {

// The list of input devices in enumeration order: first the default entry
// (empty name, DeviceID -1, ManufacturerID 1), which lets the sound server
// choose, then every source of the sound server by the server's index,
// monitors of outputs included, each with the server's description as
// DeviceName, its position among the sources (0-based) as DeviceID and
// ManufacturerID 0. The sound server converts every source to 11025 Hz mono
// 16-bit on request, so none is left out. DeviceID is what AudioIn takes as
// WaveDevice.
//
// Not thread-safe; the program uses it on the window thread.
class DeviceList {
 public:
  // Caption of the default entry in lists shown to the user.
  static constexpr const char* kDefaultDeviceCaption = "Default input device";

  // Enumerates at once.
  DeviceList();
  // Marks the constructor that leaves the list empty.
  struct EmptyTag {};
  // An empty list that only AddDevice fills, for lists that do not come from
  // the sound server (tests).
  explicit DeviceList(EmptyTag) {}

  // Rebuilds the list from the sound server. When no server answers (within
  // a few seconds, or before stop is requested) the list holds only the
  // default entry and the result is false. Any thread; the list is a value
  // that may be handed to another thread afterwards.
  bool Enumerate(std::stop_token stop = {});
  // Appends one entry; sourceName is the server's name of the source (empty
  // for the default entry), kept in the entry's SourceName as well.
  void AddDevice(const std::string& name, std::int32_t deviceId, std::uint16_t manufacturerId,
                 const std::string& sourceName = {});
  // Empties the list.
  void Clear();

  const std::vector<DeviceInfo>& Devices() const { return devices_; }
  // The server's name of the source behind entry index (empty for the
  // default entry). Precondition: index < Devices().size().
  const std::string& SourceName(std::size_t index) const { return sourceNames_.at(index); }

  // Finds a stored device again by its name: when device.DeviceName is not
  // empty and entries carry exactly that name (case-sensitive), the last of
  // them is copied into device (name, number, manufacturer) and the result
  // is true. Failing that, an entry whose server name (SourceName) is
  // exactly device.DeviceName is copied, so that it then carries the
  // entry's description as its name. The copy includes the server name,
  // by which the capture opens the source. Otherwise device is left as it is, so a device that has gone
  // keeps its previous record (a device record that was never resolved has
  // DeviceID -1 and records from the default input).
  bool Resolve(DeviceInfo& device) const;

  // What a list shows for an entry: its name, or kDefaultDeviceCaption for
  // the default entry.
  static std::string Caption(const DeviceInfo& device);

 private:
  std::vector<DeviceInfo> devices_;
  std::vector<std::string> sourceNames_;  // parallel to devices_
};

}  // namespace kaz
