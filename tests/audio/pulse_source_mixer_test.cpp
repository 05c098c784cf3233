// The mixer of one sound server source against a private server: what it
// reads, what its writes do to the server, and the change reports when
// someone else changes the source.
#include "audio/pulse_source_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pulse_fixture.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using test_support::PulseServer;

// Checks a source mixer in both directions against a running private server: what the mixer writes
// is read back with pactl, and what pactl changes must show up in the mixer's reads or change
// reports. The fixture's tests share one server, and volumes and mute set on the monitor outlive
// the test that set them. The test that expects full volume and no mute therefore has to run
// before those that write to the monitor. Change handlers run while the test thread sleeps and
// polls, so whatever they share with the test is atomic or guarded by a mutex.
constexpr const char* kNullSourceName = "kaz_mixer_source";
constexpr const char* kNullSourceDescription = "KazMixerSource";

// Polls until done() holds, for at most 20 seconds (busy CI machines).
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the deadline, so one that already holds returns without
  // sleeping, and there is always one more look after the last sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Asks the server through pactl instead of through the mixer, so a write is confirmed by an
// independent client. A test may add one null source, which is unloaded after it.
class PulseSourceMixerTest : public PulseSuite {
 protected:
  void TearDown() override {
    // Runs twice when a test calls it to make the source vanish. UnloadModule ignores negative
    // indexes, so resetting to -1 turns the second call into a no-op.
    UnloadModule(nullSourceModule_);
    nullSourceModule_ = -1;
  }

  // Adds a mono null source; false when the server refuses.
  bool LoadMonoNullSource() {
    std::string output;
    const int status = Server().RunTool({"pactl", "load-module", "module-null-source",
                                         std::string("source_name=") + kNullSourceName, "channels=1",
                                         "channel_map=mono",
                                         std::string("description=") + kNullSourceDescription},
                                        &output);
    if (status != 0) {
      // Records the tool's output here; the false result lets the caller's ASSERT_TRUE end the
      // test, which a failure inside a helper cannot do.
      ADD_FAILURE() << "pactl load-module module-null-source: " << output;
      return false;
    }
    // On success pactl prints the new module's index, which is needed to unload it.
    nullSourceModule_ = std::stoi(output);
    return true;
  }

  // The raw volumes that pactl reports for a source, one per channel.
  static std::vector<long> ToolVolumes(const std::string& source) {
    std::string output;
    // An empty list matches no expected volumes, so a failed pactl run fails the comparison.
    if (Server().RunTool({"pactl", "get-source-volume", source}, &output) != 0) return {};
    // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
    std::vector<long> volumes;
    // Only a channel name, a colon and a number followed by a slash match. In the sample line
    // "Volume:" is passed over because no digits follow it, "front-left: 32768 /" yields 32768,
    // and the percentage and decibel values have no colon before them.
    const std::regex channel(R"([a-z0-9-]+: (\d+) /)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), channel); it != std::sregex_iterator(); ++it) {
      volumes.push_back(std::stol((*it)[1]));
    }
    return volumes;
  }

  static bool ToolMuted(const std::string& source) {
    std::string output;
    Server().RunTool({"pactl", "get-source-mute", source}, &output);
    return output.find("yes") != std::string::npos;
  }

 private:
  int nullSourceModule_ = -1;
};

TEST_F(PulseSourceMixerTest, ReadsTheMonitorOfAnOutput) {
  PulseSourceMixer mixer(PulseServer::kMonitorName);
  const SourceMixerState state = mixer.Read();
  EXPECT_EQ(state.Description, std::string("Monitor of ") + PulseServer::kSinkDescription);
  EXPECT_EQ(state.ChannelNames, (std::vector<std::string>{"Front Left", "Front Right"}));
  EXPECT_EQ(state.Volumes, (std::vector<std::int64_t>{65536, 65536}));
  EXPECT_EQ(state.VolumeScale.Minimum, 0);
  EXPECT_EQ(state.VolumeScale.Maximum, 65536);
  // Both ends of the scale count as steps: 65536 - 0 + 1 = 65537.
  EXPECT_EQ(FaderSteps(state.VolumeScale), 65537);
  EXPECT_FALSE(state.Muted);
  EXPECT_TRUE(state.Ports.empty());
  EXPECT_EQ(state.ActivePort, "");
}

TEST_F(PulseSourceMixerTest, ReadsANullSourceWithItsOwnChannelMap) {
  ASSERT_TRUE(LoadMonoNullSource());
  // Volume and mute are set before the mixer exists, so its first read has to fetch them from the
  // server.
  ASSERT_EQ(Server().RunTool({"pactl", "set-source-volume", kNullSourceName, "40000"}), 0);
  ASSERT_EQ(Server().RunTool({"pactl", "set-source-mute", kNullSourceName, "1"}), 0);
  PulseSourceMixer mixer(kNullSourceName);
  const SourceMixerState state = mixer.Read();
  EXPECT_EQ(state.Description, kNullSourceDescription);
  EXPECT_EQ(state.ChannelNames, (std::vector<std::string>{"Mono"}));
  EXPECT_EQ(state.Volumes, (std::vector<std::int64_t>{40000}));
  EXPECT_TRUE(state.Muted);
}

TEST_F(PulseSourceMixerTest, WritesReachTheServer) {
  PulseSourceMixer mixer(PulseServer::kMonitorName);
  // Different values per channel would expose swapped or averaged channels.
  mixer.SetVolumes({32768, 16384});
  EXPECT_EQ(ToolVolumes(PulseServer::kMonitorName), (std::vector<long>{32768, 16384}));
  EXPECT_EQ(mixer.Read().Volumes, (std::vector<std::int64_t>{32768, 16384}));

  mixer.SetMute(true);
  EXPECT_TRUE(ToolMuted(PulseServer::kMonitorName));
  mixer.SetMute(false);
  EXPECT_FALSE(ToolMuted(PulseServer::kMonitorName));

  // Volumes below silence are written as silence.
  mixer.SetVolumes({-5, 65536});
  EXPECT_EQ(ToolVolumes(PulseServer::kMonitorName), (std::vector<long>{0, 65536}));
}

TEST_F(PulseSourceMixerTest, AWrongChannelCountIsRefusedBeforeTheServerSeesIt) {
  PulseSourceMixer mixer(PulseServer::kMonitorName);
  // A known starting value makes a partial write visible: had the lone 10000 reached the server,
  // the last check would no longer find 30000 twice.
  mixer.SetVolumes({30000, 30000});
  EXPECT_THROW(mixer.SetVolumes({10000}), PulseError);
  EXPECT_THROW(mixer.SetVolumes({}), PulseError);
  EXPECT_EQ(ToolVolumes(PulseServer::kMonitorName), (std::vector<long>{30000, 30000}));
}

TEST_F(PulseSourceMixerTest, SelectingAPortTheSourceLacksIsRefused) {
  PulseSourceMixer mixer(PulseServer::kMonitorName);
  EXPECT_THROW(mixer.SetActivePort("no-such-port"), MixerRefusedError);
  // The connection is still usable afterwards.
  EXPECT_EQ(mixer.Read().ChannelNames.size(), 2u);
}

TEST_F(PulseSourceMixerTest, ChangesFromOutsideAreReported) {
  // Declared before the mixer: its handler may run until the mixer is gone.
  std::atomic<int> reports{0};
  std::mutex seenMutex;
  SourceMixerState seen;
  PulseSourceMixer mixer(PulseServer::kMonitorName);
  // The handler may read the mixer itself: no lock of the connection is held.
  mixer.SetOnChange([&] {
    // Read before taking the lock, so the polling test thread never waits for the mixer's read.
    SourceMixerState state = mixer.Read();
    {
      std::lock_guard lock(seenMutex);
      seen = std::move(state);
    }
    // Counted after the state is stored, so a nonzero count means that seen has been filled.
    ++reports;
  });
  const auto seenVolumes = [&] {
    std::lock_guard lock(seenMutex);
    return seen.Volumes;
  };
  const auto seenMuted = [&] {
    std::lock_guard lock(seenMutex);
    return seen.Muted;
  };

  ASSERT_EQ(Server().RunTool({"pactl", "set-source-volume", PulseServer::kMonitorName, "20000", "25000"}), 0);
  // Waits for the expected values, not for the first report, since one change may be reported more
  // than once.
  EXPECT_TRUE(Eventually([&] { return seenVolumes() == std::vector<std::int64_t>{20000, 25000}; }));
  EXPECT_GE(reports.load(), 1);
  EXPECT_EQ(mixer.Read().Volumes, (std::vector<std::int64_t>{20000, 25000}));

  ASSERT_EQ(Server().RunTool({"pactl", "set-source-mute", PulseServer::kMonitorName, "1"}), 0);
  EXPECT_TRUE(Eventually([&] { return seenMuted(); }));
  EXPECT_TRUE(mixer.Read().Muted);
}

TEST_F(PulseSourceMixerTest, OtherSourcesDoNotReport) {
  ASSERT_TRUE(LoadMonoNullSource());
  std::mutex seenMutex;
  std::vector<std::vector<std::int64_t>> seen;  // the volumes read at each report
  PulseSourceMixer mixer(kNullSourceName);
  mixer.SetOnChange([&] {
    std::vector<std::int64_t> volumes = mixer.Read().Volumes;
    std::lock_guard lock(seenMutex);
    seen.push_back(std::move(volumes));
  });
  const auto seenCopy = [&] {
    std::lock_guard lock(seenMutex);
    return seen;
  };
  // The other source changes first; a report of that change would read the
  // mixer's own source still at full volume.
  ASSERT_EQ(Server().RunTool({"pactl", "set-source-volume", PulseServer::kMonitorName, "1000"}), 0);
  ASSERT_EQ(Server().RunTool({"pactl", "set-source-volume", kNullSourceName, "1000"}), 0);
  EXPECT_TRUE(Eventually([&] { return !seenCopy().empty(); }));
  // Leaves time for late reports, so that a stray one is also in the list checked below.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const std::vector<std::int64_t>& volumes : seenCopy()) {
    EXPECT_EQ(volumes, (std::vector<std::int64_t>{1000}));
  }
}

TEST_F(PulseSourceMixerTest, AnUnknownSourceHasNoMixer) {
  try {
    PulseSourceMixer mixer("no_such_source");
    FAIL() << "an unknown source opened";
  } catch (const PulseError& e) {
    EXPECT_NE(std::string(e.what()).find("The sound input \"no_such_source\" is not available"), std::string::npos)
        << e.what();
  }
}

TEST_F(PulseSourceMixerTest, ASourceThatGoesAwayIsReportedAndThenFailsToRead) {
  ASSERT_TRUE(LoadMonoNullSource());
  std::atomic<int> reports{0};
  PulseSourceMixer mixer(kNullSourceName);
  // Only counts: reading here would throw inside the handler once the source is gone.
  mixer.SetOnChange([&] { ++reports; });
  TearDown();  // unloads the source
  EXPECT_TRUE(Eventually([&] { return reports.load() >= 1; }));
  EXPECT_THROW(mixer.Read(), PulseError);
  EXPECT_THROW(mixer.SetMute(true), PulseError);
}

// Stands outside the fixture because it needs no server of its own.
TEST(PulseSourceMixerWithoutServer, HasNoMixer) {
  test_support::TempDir dir("kaz-nopulse");
  // Points the client at a socket that does not exist in a new directory, so a sound server
  // running on the machine is not used.
  test_support::ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir.Path() / "no-such-socket").string());
  try {
    PulseSourceMixer mixer("anything");
    FAIL() << "a mixer opened without a server";
  } catch (const PulseError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot connect to the sound server"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kaz
