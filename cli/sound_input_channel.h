#pragma once
// The live channel of a command that listens to a sound input (monitor,
// capture): its name, the part of the input and the device, from the
// settings unless the command line says otherwise.
#include <optional>
#include <ostream>
#include <string>

#include "app/live_listening.h"
#include "app/settings_model.h"
#include "audio/device_info.h"

namespace kaz::cli {

// The input that --device names (as 'kaziderod-cli devices' lists it: its
// number, the server's name or the description); std::nullopt without
// --device. A name that matches no input of the answering server raises
// std::runtime_error whose message lists the inputs there are: a typo must
// not go unnoticed. When no server answers, the record keeps the name for
// the capture to look up once the server is there.
std::optional<DeviceInfo> CommandLineDevice(const std::optional<std::string>& name);

// device: the input CommandLineDevice found, else the settings' device;
// splitMode: 0 whole input, 1 left, 2 right, negative for the settings'
// mode. A settings' device that the answering server does not have is
// reported on err (prefixed with "kaziderod-cli <command>: ") and the
// default input is used; without a server the name is looked up later.
void ConfigureSoundInput(LiveListening& live, const SettingsModel& settings, const std::optional<DeviceInfo>& device,
                         int splitMode, const std::string& command, std::ostream& err);

}  // namespace kaz::cli
