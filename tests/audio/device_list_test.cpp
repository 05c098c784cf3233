// The device list: what the sound server offers, in which order and under
// which names, and finding a stored device again by its name.
#include "audio/device_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pulse_fixture.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using test_support::PulseServer;

// Leaves SourceName out, so tests that care about the server name compare it separately.
void ExpectEntry(const DeviceInfo& entry, const std::string& name, int id, int manufacturer) {
  EXPECT_EQ(entry.DeviceName, name);
  EXPECT_EQ(entry.DeviceID, id);
  EXPECT_EQ(entry.ManufacturerID, manufacturer);
}

// ---------------------------------------------------------------------------
// Resolving a stored name

struct ResolveCase {
  const char* Name;
  // The record as it was saved, handed to Resolve, which updates it in place.
  DeviceInfo Stored;
  bool Found;
  // The record after the call. When Found is false it must equal Stored field by field.
  DeviceInfo Expected;
};

TEST(DeviceListResolve, FindsTheStoredNameOrKeepsTheRecord) {
  DeviceList devices;
  // A new list has already asked the sound server for its devices. Clearing it makes the test
  // independent of the machine it runs on.
  devices.Clear();
  // The default entry: empty name, number -1 and manufacturer 1. It takes the first place, so
  // device number n stands at list index n + 1.
  devices.AddDevice("", -1, 1);
  devices.AddDevice("Built-in Audio Analog Stereo", 0, 0, "alsa_input.pci");
  devices.AddDevice("USB Microphone", 1, 0, "alsa_input.usb-1");
  devices.AddDevice("Monitor of Built-in Audio", 2, 0, "alsa_output.pci.monitor");
  // Same description as device 1 but another server name, so only the server name can tell the two
  // apart.
  devices.AddDevice("USB Microphone", 3, 0, "alsa_input.usb-2");

  // A name is matched against descriptions and also against server names. The row with the empty
  // name and number 2 shows that the lookup is skipped: the default entry has an empty name too,
  // and a match would have changed the number to -1.
  const std::vector<ResolveCase> cases = {
      {"a unique name takes the entry's number and manufacturer",
       {"Monitor of Built-in Audio", -1, 1, ""},
       true,
       {"Monitor of Built-in Audio", 2, 0, "alsa_output.pci.monitor"}},
      {"a stale number is corrected",
       {"Built-in Audio Analog Stereo", 3, 0, ""},
       true,
       {"Built-in Audio Analog Stereo", 0, 0, "alsa_input.pci"}},
      {"of two equal names the later wins", {"USB Microphone", -1, 1, ""}, true, {"USB Microphone", 3, 0, "alsa_input.usb-2"}},
      {"a missing device keeps its previous record", {"Line In", 1, 0, ""}, false, {"Line In", 1, 0, ""}},
      {"a never-resolved missing device stays on the default input", {"Line In", -1, 1, ""}, false, {"Line In", -1, 1, ""}},
      {"names compare case-sensitively", {"usb microphone", -1, 1, ""}, false, {"usb microphone", -1, 1, ""}},
      {"an empty name is not looked up", {"", 2, 0, ""}, false, {"", 2, 0, ""}},
      {"a server name finds its entry, which brings its description",
       {"alsa_input.usb-1", -1, 1, ""},
       true,
       {"USB Microphone", 1, 0, "alsa_input.usb-1"}},
      {"server names compare case-sensitively", {"ALSA_INPUT.PCI", -1, 1, ""}, false, {"ALSA_INPUT.PCI", -1, 1, ""}},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Resolve writes to its argument, so it gets a copy and the table stays unchanged.
    DeviceInfo device = c.Stored;
    EXPECT_EQ(devices.Resolve(device), c.Found);
    ExpectEntry(device, c.Expected.DeviceName, c.Expected.DeviceID, c.Expected.ManufacturerID);
    // The entry's server name comes along: the capture opens the source by it.
    EXPECT_EQ(device.SourceName, c.Expected.SourceName);
  }
}

TEST(DeviceListCaption, DefaultEntryHasItsCaption) {
  // The default entry has an empty name, which would show as a blank line, so it gets a fixed
  // text. Other entries show their own name.
  EXPECT_EQ(DeviceList::Caption(DeviceInfo{}), "Default input device");
  EXPECT_EQ(DeviceList::Caption(DeviceInfo{"USB Microphone", 1, 0, "alsa_input.usb-1"}), "USB Microphone");
}

// ---------------------------------------------------------------------------
// Without a sound server

TEST(DeviceListWithoutServer, ListsOnlyTheDefaultEntry) {
  test_support::TempDir dir("kaz-nopulse");
  // Has to be in place before the list is created, because the constructor already contacts the
  // server.
  test_support::ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir.Path() / "no-such-socket").string());
  DeviceList devices;
  // A leftover from before. Enumerate must remove it even though the server cannot be reached.
  devices.AddDevice("Left over", 5, 0, "left.over");
  devices.Enumerate();
  // The default entry is there even without a server, so the list never comes out of Enumerate
  // empty here.
  ASSERT_EQ(devices.Devices().size(), 1u);
  ExpectEntry(devices.Devices()[0], "", -1, 1);
  EXPECT_EQ(devices.SourceName(0), "");
}

// ---------------------------------------------------------------------------
// Against a private server

class DeviceListLive : public PulseSuite {};

TEST_F(DeviceListLive, ListsTheDefaultEntryThenEverySourceInServerOrder) {
  // Const, so it can only have been filled by its constructor.
  const DeviceList one;
  ASSERT_EQ(one.Devices().size(), 2u);
  ExpectEntry(one.Devices()[0], "", -1, 1);
  EXPECT_EQ(one.SourceName(0), "");
  ExpectEntry(one.Devices()[1], std::string("Monitor of ") + PulseServer::kSinkDescription, 0, 0);
  // SourceName takes the list index and not the device number: index 1 is device 0.
  EXPECT_EQ(one.SourceName(1), PulseServer::kMonitorName);

  // A second output appears behind the first; Enumerate rebuilds the list.
  const int module = LoadNullSink("kaz_second", "KazSecondSink");
  ASSERT_GE(module, 0);
  DeviceList two;
  // The list is a snapshot and keeps the entry after the sink has gone. Unloading it before the
  // checks means that a failed assertion cannot leave the sink on the shared server.
  UnloadModule(module);
  ASSERT_EQ(two.Devices().size(), 3u);
  ExpectEntry(two.Devices()[1], std::string("Monitor of ") + PulseServer::kSinkDescription, 0, 0);
  ExpectEntry(two.Devices()[2], "Monitor of KazSecondSink", 1, 0);
  EXPECT_EQ(two.SourceName(2), "kaz_second.monitor");

  // A stored name finds its entry; once the output has gone the record stays.
  DeviceInfo stored{"Monitor of KazSecondSink", -1, 1, ""};
  // Found in the snapshot, although the device itself no longer exists.
  EXPECT_TRUE(two.Resolve(stored));
  ExpectEntry(stored, "Monitor of KazSecondSink", 1, 0);
  // Only a new enumeration notices that the sink has gone.
  two.Enumerate();
  ASSERT_EQ(two.Devices().size(), 2u);
  EXPECT_FALSE(two.Resolve(stored));
  // The number 1 from the earlier match stays in the record and is not reset to -1.
  ExpectEntry(stored, "Monitor of KazSecondSink", 1, 0);
}

// A sink made without a description: each sound server words its monitor its
// own way (PulseAudio after its "Null Output", PipeWire after the sink's name
// and class). The list shows the server's own wording, as pactl lists it, and
// both that description and the server's name of the source find the entry.
TEST_F(DeviceListLive, AMonitorIsFoundByTheServersDescriptionAndByItsName) {
  std::string loaded;
  ASSERT_EQ(Server().RunTool({"pactl", "load-module", "module-null-sink", "sink_name=kaz_plain"}, &loaded), 0);
  std::string listing;
  ASSERT_EQ(Server().RunTool({"pactl", "list", "sources"}, &listing), 0);
  const DeviceList devices;
  UnloadModule(std::stoi(loaded));

  // The description pactl gives for kaz_plain.monitor.
  const auto name = listing.find("Name: kaz_plain.monitor");
  ASSERT_NE(name, std::string::npos) << listing;
  const auto label = listing.find("Description: ", name);
  ASSERT_NE(label, std::string::npos) << listing;
  const auto start = label + std::string("Description: ").size();
  const std::string description = listing.substr(start, listing.find('\n', start) - start);
  ASSERT_FALSE(description.empty());

  const auto& entries = devices.Devices();
  ASSERT_EQ(entries.size(), 3u);
  ExpectEntry(entries[2], description, 1, 0);
  EXPECT_EQ(devices.SourceName(2), "kaz_plain.monitor");

  DeviceInfo byDescription{description, -1, 1, ""};
  ASSERT_TRUE(devices.Resolve(byDescription));
  ExpectEntry(byDescription, description, 1, 0);
  EXPECT_EQ(byDescription.SourceName, "kaz_plain.monitor");

  DeviceInfo byName{"kaz_plain.monitor", -1, 1, ""};
  ASSERT_TRUE(devices.Resolve(byName));
  ExpectEntry(byName, description, 1, 0);
  EXPECT_EQ(byName.SourceName, "kaz_plain.monitor");
}

}  // namespace
}  // namespace kaz
