// Channel 0 switched on with the real sound input: the window thread never
// waits for the sound server (one that hangs, or none at all, which is
// handled like a lost input), and an input is opened by the server's name
// it was resolved to, not by its place in the server's list.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/empty_memory.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "app/live_listening.h"
#include "app/qt_application.h"
#include "app/sound_input_source.h"
#include "audio/device_list.h"
#include "support/pulse_server.h"
#include "support/silent_sound_server.h"

namespace kaz::test {
namespace {

using test_support::PulseServer;

// Lets the event loop run until done() holds or the time is up.
bool TurnUntil(const std::function<bool()>& done, int milliseconds = 30000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The server's name of the source that the one recording stream records
// from; empty while there is none.
std::string RecordedSource(const PulseServer& server) {
  std::string outputs;
  std::string sources;
  if (server.RunTool({"pactl", "list", "short", "source-outputs"}, &outputs) != 0) return {};
  if (server.RunTool({"pactl", "list", "short", "sources"}, &sources) != 0) return {};
  // "<index>\t<source index>\t..." and "<index>\t<name>\t...".
  const auto field = [](const std::string& line, int n) {
    std::size_t begin = 0;
    for (int i = 0; i < n; ++i) begin = line.find('\t', begin) + 1;
    return line.substr(begin, line.find('\t', begin) - begin);
  };
  const std::string first = outputs.substr(0, outputs.find('\n'));
  if (first.empty()) return {};
  const std::string sourceIndex = field(first, 1);
  std::size_t begin = 0;
  while (begin < sources.size()) {
    const std::size_t end = sources.find('\n', begin);
    const std::string line = sources.substr(begin, end - begin);
    if (field(line, 0) == sourceIndex) return field(line, 1);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return {};
}

// Adds a null sink; returns the module's index or -1.
int LoadNullSink(const PulseServer& server, const std::string& name, const std::string& description) {
  std::string output;
  if (server.RunTool({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                      "sink_properties=device.description=" + description},
                     &output) != 0) {
    return -1;
  }
  try {
    return std::stoi(output);
  } catch (const std::exception&) {
    return -1;
  }
}

class SoundInputStartTest : public testing::Test {
 protected:
  void SetUp() override { EnsureQtApplication(); }

  std::unique_ptr<LiveListening> NewLive() {
    return std::make_unique<LiveListening>(LiveListening::Services{activity_, clock_, messages_, memory_, {}},
                                           std::make_unique<SoundInputSource>());
  }
  int Lines(const std::string& part) const {
    int n = 0;
    for (const auto& line : activity_.lines) n += line.text.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  FakeActivitySink activity_;
  FakeClock clock_;
  FakeMessageBox messages_;
  EmptyMemory memory_{activity_, clock_};
};

// A server that accepts the connection and never answers: switching the
// channel on returns while the server is still being asked, the event loop
// keeps turning meanwhile, and the silence ends up reported as a lost input.
TEST_F(SoundInputStartTest, AHungServerDoesNotHoldTheWindowThread) {
  test_support::SilentSoundServer server;
  auto live = NewLive();
  live->ConfigureChannel("Channel01", 0, DeviceInfo{});
  live->SetChannelActive(true);
  // Still asking: nothing is known yet, neither a message nor a loss.
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
  EXPECT_EQ(Lines("Sound input lost"), 0);
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  ASSERT_TRUE(TurnUntil([&] { return fired; }));
  EXPECT_EQ(Lines("Sound input lost"), 0) << "the timer ran only after the server's answer";
  EXPECT_TRUE(live->ChannelActive());
  // The server's silence is reported once, as a missing server.
  ASSERT_TRUE(TurnUntil([&] { return Lines("Channel01: Sound input lost: Cannot connect to the sound server") == 1; }));
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
  live->Close();
}

// No server at the first start: reported once, tried again every 2 seconds,
// and recording once the server is there, from the input named by its
// description (looked up only when the server answers).
TEST_F(SoundInputStartTest, NoServerAtTheFirstStartIsWaitedFor) {
  PulseServer server;
  server.Exit();
  auto live = NewLive();
  DeviceInfo device;
  device.DeviceName = std::string("Monitor of ") + PulseServer::kSinkDescription;
  device.SourceName = device.DeviceName;  // not looked up yet: no server answered
  live->ConfigureChannel("Channel01", 0, device);
  live->SetChannelActive(true);
  ASSERT_TRUE(TurnUntil([&] { return Lines("Channel01: Sound input lost: Cannot connect to the sound server") == 1; }));
  TurnUntil([] { return false; }, 4500);  // two more attempts
  EXPECT_EQ(Lines("Sound input lost"), 1);
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();

  server.Restart();
  ASSERT_TRUE(TurnUntil([&] { return Lines("Channel01: Sound input back") == 1; }));
  EXPECT_EQ(RecordedSource(server), PulseServer::kMonitorName);
  EXPECT_EQ(Lines("Sound input lost"), 1);
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
  live->Close();
}

// The input is resolved while three sinks exist; the first goes (a USB
// microphone unplugged) before the channel starts. The channel records the
// input it was given, not the one that moved into its place in the list.
TEST_F(SoundInputStartTest, AnInputIsOpenedByItsServerNameNotItsPlace) {
  PulseServer server;
  const int first = LoadNullSink(server, "kaz_a", "KazA");
  ASSERT_GE(first, 0);
  ASSERT_GE(LoadNullSink(server, "kaz_b", "KazB"), 0);
  ASSERT_GE(LoadNullSink(server, "kaz_c", "KazC"), 0);
  DeviceInfo device;
  device.DeviceName = "Monitor of KazB";
  ASSERT_TRUE(DeviceList().Resolve(device));
  ASSERT_EQ(server.RunTool({"pactl", "unload-module", std::to_string(first)}), 0);

  auto live = NewLive();
  live->ConfigureChannel("Channel01", 0, device);
  live->SetChannelActive(true);
  ASSERT_TRUE(TurnUntil([&] { return !RecordedSource(server).empty() || !messages_.shown.empty(); }));
  EXPECT_EQ(RecordedSource(server), "kaz_b.monitor");
  EXPECT_TRUE(messages_.shown.empty()) << messages_.shown.front();
  live->Close();
}

// An input that is not there when the server answers keeps its message,
// shown when the answer arrives; the channel stays on, hearing nothing.
TEST_F(SoundInputStartTest, AMissingInputIsShownWhenTheAnswerArrives) {
  PulseServer server;
  auto live = NewLive();
  DeviceInfo device;
  device.DeviceName = "Gone";
  device.DeviceID = 1;
  device.SourceName = "kaz_gone.monitor";
  live->ConfigureChannel("Channel01", 0, device);
  live->SetChannelActive(true);
  ASSERT_TRUE(TurnUntil([&] { return !messages_.shown.empty(); }));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].rfind("Cannot open the sound input \"kaz_gone.monitor\": ", 0), 0u)
      << messages_.shown[0];
  EXPECT_EQ(Lines("Sound input lost"), 0);
  EXPECT_TRUE(live->ChannelActive());
  live->Close();
}

}  // namespace
}  // namespace kaz::test
