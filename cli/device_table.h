#pragma once
// The sound inputs as the command line shows and names them: one line per
// input with its number, the server's name of its source and its
// description, separated by tabs. An input is named by any of the three.
#include <optional>
#include <string>

#include "audio/device_info.h"
#include "audio/device_list.h"

namespace kaz::cli {

// The server's own name for its default source, shown for the default entry.
inline constexpr const char* kDefaultSourceName = "@DEFAULT_SOURCE@";

// Every entry of devices as "<number>\t<server name>\t<description>\n".
std::string DeviceTable(const DeviceList& devices);

// The entry that `name` names: its description first (as the settings keep
// it), then the server's name, then its number. The default entry answers
// to "-1", "@DEFAULT_SOURCE@" and "Default input device" and comes back
// with an empty DeviceName. std::nullopt when no entry matches.
std::optional<DeviceInfo> FindDevice(const DeviceList& devices, const std::string& name);

}  // namespace kaz::cli
