// The capture component when its input goes away: a sound server that exits
// and comes back, a source that is removed and added again, a source that
// never returns; and what is no loss: a suspended source, a moved stream.
// Each test has a server of its own, since it ends or changes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_in.h"
#include "audio/delivery_queue.h"
#include "audio/device_list.h"
#include "reader_output.h"
#include "support/pulse_server.h"
#include "support/signal_analysis.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;
using test_support::PulseServer;

constexpr int kRate = 11025;

// Runs delivered tasks until done() or the time is up; returns done().
bool Pump(DeliveryQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    queue.WaitAndRun(20ms);
  }
  return true;
}

void PumpFor(DeliveryQueue& queue, std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) queue.WaitAndRun(20ms);
}

int DeviceOf(const std::string& sourceName) {
  const DeviceList devices;
  for (std::size_t i = 0; i < devices.Devices().size(); ++i) {
    if (devices.SourceName(i) == sourceName) return devices.Devices()[i].DeviceID;
  }
  return -2;
}

// One component recording 11025 Hz mono in 512-byte buffers, counting its
// buffers, losses and returns, and the loudest buffer since the last Mark.
class Watched {
 public:
  explicit Watched(DeliveryQueue& queue, int device) : in(queue) {
    in.SetWaveDevice(device);
    in.SetFrameRate(kRate);
    in.SetStereo(false);
    in.SetBufferSize(512);
    in.SetOnBufferFilled([this](const std::uint8_t* data, std::size_t size) {
      ++buffers;
      loudest = std::max(loudest, test_support::Rms(Samples16({data, size})));
      return true;
    });
    in.SetOnLost([this](const std::string& reason) { reasons.push_back(reason); });
    in.SetOnBack([this] { ++backs; });
  }
  void Mark() {
    buffers = 0;
    loudest = 0;
  }

  AudioIn in;
  int buffers = 0;
  double loudest = 0;
  std::vector<std::string> reasons;
  int backs = 0;
};

class AudioInRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      server_ = std::make_unique<PulseServer>();
    } catch (const std::exception& e) {
      FAIL() << "no private sound server: " << e.what();
    }
    tone_ = dir_.File("tone.wav");
    test_support::WriteWavFile(tone_, test_support::TestSignal::Tone(1000.0, 1.5, kRate, 1, 0.5));
  }

  PulseServer& Server() { return *server_; }

  // Plays the tone into a sink while the queue runs; true when paplay
  // succeeded.
  bool PlayTone(DeliveryQueue& queue, const std::string& sink) {
    auto player = std::async(std::launch::async,
                             [&] { return Server().RunTool({"paplay", "--device=" + sink, tone_.string()}); });
    Pump(queue, [&] { return player.wait_for(0s) == std::future_status::ready; }, 60s);
    PumpFor(queue, 500ms);
    return player.get() == 0;
  }

  int LoadNullSink(const std::string& name) {
    std::string output;
    if (Server().RunTool({"pactl", "load-module", "module-null-sink", "sink_name=" + name}, &output) != 0) return -1;
    return std::stoi(output);
  }

  static constexpr double kHeard = 0.25 * 0.5 * 32767;

 private:
  test_support::TempDir dir_{"kaz-recovery"};
  std::unique_ptr<PulseServer> server_;
  std::filesystem::path tone_;
};

// The server exits and is started again: both the default input and a
// numbered source report the loss once, wait silently, come back by
// themselves and carry sound again.
TEST_F(AudioInRecovery, ServerRestartIsReportedOnceAndRecoveredFrom) {
  DeliveryQueue queue;
  Watched named(queue, DeviceOf(PulseServer::kMonitorName));
  Watched byDefault(queue, -1);
  ASSERT_TRUE(named.in.Start()) << named.in.LastError();
  ASSERT_TRUE(byDefault.in.Start()) << byDefault.in.LastError();
  ASSERT_TRUE(PlayTone(queue, PulseServer::kSinkName));
  EXPECT_GT(named.loudest, kHeard);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("restart " + std::to_string(round));
    Server().Exit();
    ASSERT_TRUE(Pump(queue, [&] { return named.reasons.size() == static_cast<std::size_t>(round) &&
                                        byDefault.reasons.size() == static_cast<std::size_t>(round); }));
    EXPECT_FALSE(named.reasons.back().empty());
    EXPECT_TRUE(named.in.DeviceOpen());
    EXPECT_TRUE(named.in.WaitingForInput());
    EXPECT_FALSE(named.in.Recording());
    // Several retries go by without a further report or a buffer.
    named.Mark();
    PumpFor(queue, 4500ms);
    EXPECT_EQ(named.reasons.size(), static_cast<std::size_t>(round));
    EXPECT_EQ(named.buffers, 0);
    EXPECT_EQ(named.backs, round - 1);

    Server().Restart();
    ASSERT_TRUE(Pump(queue, [&] { return named.backs == round && byDefault.backs == round; }));
    EXPECT_FALSE(named.in.WaitingForInput());
    EXPECT_TRUE(named.in.Recording());
    named.Mark();
    byDefault.Mark();
    ASSERT_TRUE(PlayTone(queue, PulseServer::kSinkName));
    EXPECT_GT(named.loudest, kHeard);
    EXPECT_GT(byDefault.loudest, kHeard);
  }
  EXPECT_EQ(named.reasons.size(), 2u);
  named.in.StopNow();
  byDefault.in.StopNow();
}

// A source removed and added again (the module of its sink unloaded and
// loaded): it is found again by its server name, although its number on the
// server has changed.
TEST_F(AudioInRecovery, RemovedSourceIsFoundAgainByName) {
  int module = LoadNullSink("kaz_gone");
  ASSERT_GE(module, 0);
  DeliveryQueue queue;
  Watched watched(queue, DeviceOf("kaz_gone.monitor"));
  ASSERT_TRUE(watched.in.Start()) << watched.in.LastError();
  ASSERT_TRUE(Pump(queue, [&] { return watched.buffers > 3; }));

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("removal " + std::to_string(round));
    ASSERT_EQ(Server().RunTool({"pactl", "unload-module", std::to_string(module)}), 0);
    ASSERT_TRUE(Pump(queue, [&] { return watched.reasons.size() == static_cast<std::size_t>(round); }));
    EXPECT_EQ(watched.reasons.back(), "Source removed");
    PumpFor(queue, 2500ms);
    EXPECT_EQ(watched.reasons.size(), static_cast<std::size_t>(round));
    EXPECT_EQ(watched.backs, round - 1);

    module = LoadNullSink("kaz_gone");
    ASSERT_GE(module, 0);
    ASSERT_TRUE(Pump(queue, [&] { return watched.backs == round; }));
    watched.Mark();
    ASSERT_TRUE(PlayTone(queue, "kaz_gone"));
    EXPECT_GT(watched.loudest, kHeard);
  }
  watched.in.StopNow();
}

// A source that does not come back: the component waits, says so once,
// and a stop ends the wait at once.
TEST_F(AudioInRecovery, SourceThatStaysAwayIsWaitedForUntilStopped) {
  const int module = LoadNullSink("kaz_away");
  ASSERT_GE(module, 0);
  DeliveryQueue queue;
  Watched watched(queue, DeviceOf("kaz_away.monitor"));
  int stops = 0;
  watched.in.SetOnStop([&] { ++stops; });
  ASSERT_TRUE(watched.in.Start()) << watched.in.LastError();
  ASSERT_TRUE(Pump(queue, [&] { return watched.buffers > 3; }));

  ASSERT_EQ(Server().RunTool({"pactl", "unload-module", std::to_string(module)}), 0);
  ASSERT_TRUE(Pump(queue, [&] { return !watched.reasons.empty(); }));
  // Another source exists all along (the test sink's monitor); a named
  // input does not fall back to it.
  watched.Mark();
  PumpFor(queue, 6500ms);
  EXPECT_EQ(watched.reasons.size(), 1u);
  EXPECT_EQ(watched.backs, 0);
  EXPECT_EQ(watched.buffers, 0);

  const auto before = std::chrono::steady_clock::now();
  watched.in.StopNow();
  // Generous for a loaded machine; a wait that ran to its next attempt or
  // its connection timeout would take seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
  EXPECT_FALSE(watched.in.DeviceOpen());
  EXPECT_FALSE(watched.in.WaitingForInput());
  queue.RunPending();
  EXPECT_EQ(stops, 1);

  // StopWhenDrained during a wait closes at once as well: nothing is at the
  // device to drain.
  const int again = LoadNullSink("kaz_away");
  ASSERT_GE(again, 0);
  watched.in.SetWaveDevice(DeviceOf("kaz_away.monitor"));
  ASSERT_TRUE(watched.in.Start()) << watched.in.LastError();
  ASSERT_EQ(Server().RunTool({"pactl", "unload-module", std::to_string(again)}), 0);
  ASSERT_TRUE(Pump(queue, [&] { return watched.reasons.size() == 2; }));
  watched.in.StopWhenDrained();
  EXPECT_FALSE(watched.in.DeviceOpen());
}

// The server stops during a wait with the component destroyed: the retry
// thread goes with it.
TEST_F(AudioInRecovery, DestroyedWhileWaiting) {
  DeliveryQueue queue;
  {
    Watched watched(queue, -1);
    ASSERT_TRUE(watched.in.Start()) << watched.in.LastError();
    Server().Exit();
    ASSERT_TRUE(Pump(queue, [&] { return !watched.reasons.empty(); }));
  }
  Server().Restart();
  PumpFor(queue, 2500ms);
  queue.RunPending();
}

// A suspended source and a stream moved to another source by the user are
// no losses; after the move the stream records the other source.
TEST_F(AudioInRecovery, SuspendAndMoveAreNoLoss) {
  ASSERT_GE(LoadNullSink("kaz_other"), 0);
  DeliveryQueue queue;
  Watched watched(queue, DeviceOf(PulseServer::kMonitorName));
  ASSERT_TRUE(watched.in.Start()) << watched.in.LastError();
  ASSERT_TRUE(Pump(queue, [&] { return watched.buffers > 3; }));

  ASSERT_EQ(Server().RunTool({"pactl", "suspend-sink", PulseServer::kSinkName, "1"}), 0);
  PumpFor(queue, 1500ms);
  ASSERT_EQ(Server().RunTool({"pactl", "suspend-sink", PulseServer::kSinkName, "0"}), 0);
  watched.Mark();
  ASSERT_TRUE(PlayTone(queue, PulseServer::kSinkName));
  EXPECT_GT(watched.loudest, kHeard);

  std::string outputs;
  ASSERT_EQ(Server().RunTool({"pactl", "list", "short", "source-outputs"}, &outputs), 0);
  std::istringstream lines(outputs);
  std::string index;
  lines >> index;
  ASSERT_FALSE(index.empty()) << outputs;
  ASSERT_EQ(Server().RunTool({"pactl", "move-source-output", index, "kaz_other.monitor"}), 0);
  watched.Mark();
  ASSERT_TRUE(PlayTone(queue, "kaz_other"));
  EXPECT_GT(watched.loudest, kHeard);
  EXPECT_TRUE(watched.reasons.empty());
  EXPECT_EQ(watched.backs, 0);
  watched.in.StopNow();
}

}  // namespace
}  // namespace kaz
