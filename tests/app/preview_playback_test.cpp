// The preview buttons' service on a private sound server: every Play is
// answered by started() and then one stopped(), both from the window
// thread's event queue and in that order, with the player's message when the
// file cannot be played; Stop and a second Play end the play with an empty
// message, and a stopped play's late end is not told twice.
#include "app/preview_playback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_application.h"
#include "audio/preview_file.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"

namespace kaz::test {
namespace {

using test_support::PulseServer;

bool PulseaudioInstalled() {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(begin, end - begin)) / "pulseaudio";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// Lets the event loop run until done() holds or the time is up.
bool TurnUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void TurnFor(int milliseconds) {
  TurnUntil([] { return false; }, milliseconds);
}

// The signals of one PreviewPlayback as text ("started", "stopped: <error>"),
// and whether each came on the window thread.
class SignalLog {
 public:
  explicit SignalLog(PreviewPlayback& playback) {
    QObject::connect(&playback, &PreviewPlayback::started, [this] { Note("started"); });
    QObject::connect(&playback, &PreviewPlayback::stopped,
                     [this](const QString& error) { Note("stopped: " + error.toStdString()); });
  }
  const std::vector<std::string>& Signals() const { return signals_; }
  bool AllOnTheWindowThread() const { return offThread_ == 0; }

 private:
  void Note(const std::string& text) {
    signals_.push_back(text);
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread_;
  }

  std::vector<std::string> signals_;
  int offThread_ = 0;
};

class PreviewPlaybackTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PulseaudioInstalled()) return;
    try {
      server_ = std::make_unique<PulseServer>();
    } catch (const std::exception& e) {
      startError_ = e.what();
    }
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    if (!PulseaudioInstalled()) GTEST_SKIP() << "pulseaudio is not installed";
    ASSERT_NE(server_, nullptr) << "no private sound server: " << startError_;
  }

  // An 11025 Hz mono FLAC preview of a 1 kHz tone.
  std::filesystem::path Preview(const std::string& name, double seconds) const {
    const std::filesystem::path file = dir_.File(name);
    WritePreviewFile(file, test_support::TestSignal::Tone(1000.0, seconds, 11025, 1).Samples);
    return file;
  }

  // Before the QObjects below.
  const bool qtApplication_ = (EnsureQtApplication(), true);
  const test_support::TempDir dir_{"kaz-preview-playback"};
  PreviewPlayback playback_;
  SignalLog log_{playback_};

 private:
  static inline std::unique_ptr<PulseServer> server_;
  static inline std::string startError_;
};

TEST_F(PreviewPlaybackTest, AMissingFileIsStartedThenStoppedWithTheReason) {
  const std::filesystem::path missing = dir_.File("gone.flac");
  playback_.Play(missing);
  EXPECT_TRUE(log_.Signals().empty()) << "a signal came from inside Play";
  EXPECT_TRUE(playback_.Playing());
  ASSERT_TRUE(TurnUntil([&] { return log_.Signals().size() >= 2; }));
  TurnFor(300);
  const std::vector<std::string> expected = {
      "started", "stopped: Could not play \"" + missing.string() + "\": No such file or directory"};
  EXPECT_EQ(log_.Signals(), expected);
  EXPECT_TRUE(log_.AllOnTheWindowThread());
  EXPECT_FALSE(playback_.Playing());
}

TEST_F(PreviewPlaybackTest, APreviewThatPlaysToItsEndStopsWithoutAnError) {
  QElapsedTimer played;
  played.start();
  playback_.Play(Preview("short.flac", 0.5));
  ASSERT_TRUE(TurnUntil([&] { return log_.Signals().size() >= 2; }));
  EXPECT_GE(played.elapsed(), 400) << "stopped before the preview could have played";
  TurnFor(300);
  EXPECT_EQ(log_.Signals(), (std::vector<std::string>{"started", "stopped: "}));
  EXPECT_TRUE(log_.AllOnTheWindowThread());
  EXPECT_FALSE(playback_.Playing());
}

// Stop answers once, at once; the player's own report of the stopped play
// that follows is not a second stopped().
TEST_F(PreviewPlaybackTest, StopEndsThePlayWithOneStoppedSignal) {
  playback_.Play(Preview("long.flac", 3.0));
  ASSERT_TRUE(TurnUntil([&] { return !log_.Signals().empty(); }));
  TurnFor(300);
  ASSERT_TRUE(playback_.Playing());
  playback_.Stop();
  EXPECT_FALSE(playback_.Playing());
  EXPECT_EQ(log_.Signals().size(), 1u) << "a signal came from inside Stop";
  ASSERT_TRUE(TurnUntil([&] { return log_.Signals().size() >= 2; }, 1000));
  TurnFor(1000);
  playback_.Stop();  // nothing plays: nothing to tell
  TurnFor(200);
  EXPECT_EQ(log_.Signals(), (std::vector<std::string>{"started", "stopped: "}));
  EXPECT_TRUE(log_.AllOnTheWindowThread());
}

// A second Play stops the first (its stopped() comes before the second's
// started()), and the second then plays to its end.
TEST_F(PreviewPlaybackTest, ASecondPlayStopsTheFirstInOrder) {
  playback_.Play(Preview("first.flac", 3.0));
  playback_.Play(Preview("second.flac", 0.5));
  EXPECT_TRUE(playback_.Playing());
  ASSERT_TRUE(TurnUntil([&] { return log_.Signals().size() >= 4; }));
  TurnFor(500);
  EXPECT_EQ(log_.Signals(), (std::vector<std::string>{"started", "stopped: ", "started", "stopped: "}));
  EXPECT_TRUE(log_.AllOnTheWindowThread());
  EXPECT_FALSE(playback_.Playing());
}

}  // namespace
}  // namespace kaz::test
