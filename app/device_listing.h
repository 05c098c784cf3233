#pragma once
// DeviceListing: one answer of the sound server to "which inputs are
// there?", as a value, and how a device name is resolved in it.
#include <string>

#include "audio/device_info.h"
#include "audio/device_list.h"

namespace kaz {

struct DeviceListing {
  // How ChannelDevice found a name.
  enum class Outcome {
    Default,   // no name: the default input
    Found,     // an entry of that name (or server name)
    Missing,   // the server answered without it: the default input
    NoServer,  // no server answered: the capture looks the name up later
  };

  // The default entry, then the server's inputs; only the default entry
  // when no server answered.
  DeviceList devices{DeviceList::EmptyTag{}};
  bool serverAnswered = false;

  // The channel's device for a stored name (the settings' channelDevice):
  // the entry DeviceList::Resolve finds, carrying its server name. A name
  // the answering server does not know keeps only its name and records
  // from the default input. Without an answer the record carries the name
  // as its SourceName too, so that the capture looks it up once the
  // server answers (AudioIn). outcome (may be null) says which case it was.
  DeviceInfo ChannelDevice(const std::string& name, Outcome* outcome = nullptr) const;
};

}  // namespace kaz
