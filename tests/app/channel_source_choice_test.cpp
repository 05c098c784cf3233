// Channel 0's device at start-up: the channel knows its device by name at
// once, the list is asked for without holding the window thread, and the
// answer decides the record: the entry found, the default input for a name
// the server does not know, the name kept for the capture to look up when no
// server answered.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/channel_source_choice.h"
#include "app/device_resolver.h"
#include "app/empty_memory.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/idle_capture_source.h"
#include "app/live_listening.h"
#include "app/qt_application.h"
#include "app/settings_store.h"
#include "support/temp_dir.h"

namespace kaz::test {
namespace {

// A sound server that answers when the test lets it.
class GatedServer {
 public:
  GatedServer(std::vector<std::pair<std::string, std::string>> inputs, bool answers)
      : inputs_(std::move(inputs)), answers_(answers) {}

  DeviceResolver::Enumerator Enumerator() {
    return [this](DeviceList& devices, std::stop_token stop) {
      {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.wait(lock, stop, [this] { return open_; });
      }
      devices.Clear();
      devices.AddDevice("", -1, 1);
      if (!answers_) return false;
      for (std::size_t i = 0; i < inputs_.size(); ++i) {
        devices.AddDevice(inputs_[i].first, static_cast<std::int32_t>(i), 0, inputs_[i].second);
      }
      return true;
    };
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  const std::vector<std::pair<std::string, std::string>> inputs_;
  const bool answers_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool open_ = false;
  bool asked_ = false;
};

bool TurnUntil(const std::function<bool()>& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct StartCase {
  const char* name;
  bool serverAnswers;
  DeviceInfo expected;
};

class ChannelSourceChoiceTest : public testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    live_ = std::make_unique<LiveListening>(LiveListening::Services{activity_, clock_, messages_, memory_, {}},
                                            std::make_unique<IdleCaptureSource>());
  }

  DeviceInfo ChannelDevice() {
    std::lock_guard lock(live_->Host().Server().EngineLock());
    return live_->Host().Channel().Device();
  }

  test_support::TempDir dir_{"kaz-source-choice"};
  FakeActivitySink activity_;
  FakeClock clock_;
  FakeMessageBox messages_;
  FakeSettingsHost host_;
  EmptyMemory memory_{activity_, clock_};
  SettingsStore settings_{QString::fromStdString(dir_.File("KaZiderOD.conf").string()),
                          UserFolders{QString::fromStdString(dir_.Path().string()),
                                      QString::fromStdString(dir_.Path().string()),
                                      QString::fromStdString(dir_.Path().string()),
                                      QString::fromStdString(dir_.Path().string())},
                          host_, messages_};
  std::unique_ptr<LiveListening> live_;
};

TEST_P(ChannelSourceChoiceTest, TheStoredDeviceIsResolvedWhenTheListArrives) {
  const StartCase& c = GetParam();
  GatedServer server({{"Built-in Audio", "alsa_input.pci"}, {"USB Microphone", "alsa_input.usb"}}, c.serverAnswers);
  DeviceResolver resolver(server.Enumerator());
  ChannelSourceChoice choice({*live_, settings_, messages_, resolver});
  int resolved = 0;
  QObject::connect(&choice, &ChannelSourceChoice::resolved, [&resolved] { ++resolved; });
  settings_.Model().channelDevice = QString::fromStdString(c.expected.DeviceName);
  settings_.Model().channelName = QStringLiteral("Studio");

  choice.ResolveStoredDevice();
  // Asked, not answered: the window thread turns on, and the channel knows
  // its device by name for the capture to look up.
  ASSERT_TRUE(TurnUntil([&] { return server.Asked(); }));
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  ASSERT_TRUE(TurnUntil([&] { return fired; }));
  EXPECT_EQ(resolved, 0);
  EXPECT_EQ(live_->ChannelName(), "Studio");
  EXPECT_EQ(ChannelDevice().DeviceName, c.expected.DeviceName);
  EXPECT_EQ(ChannelDevice().DeviceID, -1);
  EXPECT_EQ(ChannelDevice().SourceName, c.expected.DeviceName);

  server.Open();
  ASSERT_TRUE(TurnUntil([&] { return resolved == 1; }));
  const DeviceInfo device = ChannelDevice();
  EXPECT_EQ(device.DeviceName, c.expected.DeviceName);
  EXPECT_EQ(device.DeviceID, c.expected.DeviceID);
  EXPECT_EQ(device.ManufacturerID, c.expected.ManufacturerID);
  EXPECT_EQ(device.SourceName, c.expected.SourceName);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChannelSourceChoiceTest,
    testing::Values(StartCase{"Found", true, {"USB Microphone", 1, 0, "alsa_input.usb"}},
                    // The server answers without it: the default input.
                    StartCase{"Missing", true, {"Line In", -1, 1, ""}},
                    // No server: the capture looks the name up once one answers.
                    StartCase{"NoServer", false, {"USB Microphone", -1, 1, "USB Microphone"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kaz::test
