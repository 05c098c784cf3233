#include "app/program_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <mutex>
#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "app/idle_capture_source.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "app/program_front.h"
#include "app/qt_application.h"
#include "app/settings_store.h"
#include "app/tolvane_service.h"
#include "discover/discovery_cache_file.h"
#include "engine/engine_actions.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/fingerprint_slot.h"
#include "store/fingerprint_slots.h"
#include "support/scoped_env.h"

namespace kaz {
namespace {

// Everything said to the voices the speech queue makes, from any thread.
struct SpokenTexts {
  // Guards texts; a reader in the test must take it too, as the last test of the speech does.
  std::mutex lock;
  std::vector<std::string> texts;
};

class RecordingVoice : public IVoice {
 public:
  // Keeps a reference, so the SpokenTexts must outlive the voice. The fixture owns it, while the
  // services that make voices are local to a test.
  explicit RecordingVoice(SpokenTexts& spoken) : spoken_(spoken) {}
  void Speak(const std::string& text) override {
    std::lock_guard guard(spoken_.lock);
    spoken_.texts.push_back(text);
  }
  void Purge() override {}

 private:
  SpokenTexts& spoken_;
};

// A front end that writes down its calls into the same list as the steps.
class RecordingFront : public IProgramFront {
 public:
  explicit RecordingFront(std::vector<std::string>& log) : log_(log) {}
  void FitSize() override { log_.push_back("front: fit size"); }
  void CreateTray() override { log_.push_back("front: tray"); }
  void LibraryCreated(FingerprintLibrary&, ExtractionService&) override { log_.push_back("front: library"); }
  void AcceptDrops() override { log_.push_back("front: drops"); }
  void EventsCreated(EventServe&) override { log_.push_back("front: events"); }
  // Thread id 0 stands for an engine thread that has not started. The front end is expected to get
  // the engine in that state, before the settings are read and the engine is resumed.
  void EngineCreated(LiveListening& live) override {
    log_.push_back(live.EngineThreadId() == 0 ? "front: engine (not running)" : "front: engine (running)");
  }
  void RouteMinimise() override { log_.push_back("front: minimise"); }
  void ShowCaption() override { log_.push_back("front: caption"); }
  void EnableCommands() override { log_.push_back("front: commands"); }

 private:
  std::vector<std::string>& log_;
};

class ProgramServicesTest : public ::testing::Test {
 protected:
  // The config folder is not made here, so no settings file exists and StartUp takes the path of a
  // first start.
  ProgramServicesTest() {
    test::EnsureQtApplication();
    folders_.home = tmp_.filePath(QStringLiteral("home"));
    QDir().mkpath(folders_.home);
    storeFile_ = tmp_.filePath(QStringLiteral("config/KaZiderOD.conf"));
    settings_ = std::make_unique<SettingsStore>(storeFile_, folders_, host_, messages_);
  }

  std::unique_ptr<ProgramServices> NewServices() {
    ProgramServices::Options options;
    options.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    options.startUpStep = [this](const QString& step) {
      log_.push_back(step.toStdString());
      if (step == QLatin1String("read and write settings")) settingsExistedAtRead_ = QFile::exists(storeFile_);
      if (onStep_) onStep_(step);
    };
    options.voice = [this] { return std::make_unique<RecordingVoice>(spoken_); };
    return std::make_unique<ProgramServices>(
        ProgramServices::Services{activity_, clock_, wait_, messages_, clips_, memory_, *settings_}, std::move(options));
  }

  QTemporaryDir tmp_;
  UserFolders folders_;
  QString storeFile_;
  test::FakeClock clock_;
  ActivityLog activity_{clock_};
  test::FakeWaitDialog wait_;
  test::FakeMessageBox messages_;
  test::FakeClipView clips_;
  test::FakeMemoryStatus memory_;
  test::FakeSettingsHost host_;
  std::unique_ptr<SettingsStore> settings_;
  std::vector<std::string> log_;
  bool settingsExistedAtRead_ = true;
  // Also told of each step, when set.
  std::function<void(const QString& step)> onStep_;
  SpokenTexts spoken_;
};

TEST_F(ProgramServicesTest, StartUpRunsItsStepsInOrderAndHandsTheFrontItsPart) {
  auto services = NewServices();
  RecordingFront front(log_);
  services->StartUp({}, front);

  const std::vector<std::string> expected = {
      "started mark",         "size constraints",
      "front: fit size",      "tray icon",
      "front: tray",          "welcome line",
      "fingerprint memory",   "front: library",
      "announcement queue",   "accept dropped files",
      "front: drops",         "event table",
      "front: events",        "engine thread",
      "front: engine (not running)",
      "key index",            "channel 0",
      "song history",         "log line format",
      "read and write settings",
      "channel device",       "event definitions",
      "minimise routing",     "front: minimise",
      "resume engine",        "engine priority",
      "Tolvane",
      "caption",              "front: caption",
      "bulk arguments",       "dispatch arguments",
      "optimise index",       "load all fingerprints",
      "Tolvane clips",        "listen at start",
      "timers and menus",
      "front: commands"};
  EXPECT_EQ(log_, expected);
  EXPECT_TRUE(services->Started());
  EXPECT_NE(services->Live()->EngineThreadId(), 0);
  // The first start reads nothing and writes every value.
  EXPECT_FALSE(settingsExistedAtRead_);
  EXPECT_TRUE(QFile::exists(storeFile_));
  QCoreApplication::processEvents();
  ASSERT_FALSE(activity_.Lines().empty());
  EXPECT_EQ(activity_.Lines().front().text, ProgramServices::kWelcome);

  // A second start-up does nothing.
  log_.clear();
  services->StartUp({}, front);
  EXPECT_TRUE(log_.empty());
}

TEST_F(ProgramServicesTest, CloseEndsTheEngineAndLeavesTheOtherServices) {
  auto services = NewServices();
  // The interface can be created as it is, so its calls have default bodies and a front end
  // overrides just what it needs.
  IProgramFront front;
  services->StartUp({}, front);
  // Makes the channel active first; otherwise finding it inactive after Close would prove nothing.
  services->Live()->SetChannelActive(true);
  ASSERT_TRUE(services->Live()->ChannelActive());

  services->Close();
  EXPECT_TRUE(services->Closed());
  EXPECT_FALSE(services->Live()->ChannelActive());
  EXPECT_NE(services->Library(), nullptr);
  EXPECT_NE(services->Speech(), nullptr);
  EXPECT_NE(services->Events(), nullptr);
  // Closing twice is closing once.
  services->Close();
  EXPECT_TRUE(services->Closed());
}

// The engine's requests wait in the event queue; closing handles pending
// events, so what they reach (here the speech queue) must still exist.
TEST_F(ProgramServicesTest, AnAnnouncementQueuedAtTheEndIsStillSpoken) {
  auto services = NewServices();
  IProgramFront front;
  services->StartUp({}, front);
  // Announcing is off by default, so it has to be switched on before the action is posted.
  settings_->Model().announce = true;
  services->Live()->Actions().PostActionTextPair(kActionAnnounce, "Some Band - Great Tune", "Channel01");
  // No events are processed between the post and this line, so the text can only be spoken while
  // the services are being torn down.
  services.reset();
  std::lock_guard guard(spoken_.lock);
  EXPECT_EQ(spoken_.texts, std::vector<std::string>{Announcer::SpokenText("Some Band - Great Tune")});
}

// The two start-up options, off and on, with a fingerprint folder of
// `folderFiles` files and two files handed on the command line: one from
// elsewhere, and a copy of a folder file under another file name.
struct StartOptionsCase {
  std::string name;
  bool loadAtStart;
  bool listenAtStart;
  int folderFiles;
  friend void PrintTo(const StartOptionsCase& c, std::ostream* out) { *out << c.name; }
};

class StartOptionsTest : public ProgramServicesTest, public ::testing::WithParamInterface<StartOptionsCase> {
 protected:
  StartOptionsTest() {
    folder_ = tmp_.filePath(QStringLiteral("prints")).toStdString();
    elsewhere_ = tmp_.filePath(QStringLiteral("elsewhere")).toStdString();
    std::filesystem::create_directories(folder_);
    std::filesystem::create_directories(elsewhere_);
  }

  // A fingerprint file of random keys named `name`.
  void WriteFingerprint(const std::filesystem::path& file, const std::string& name) {
    FingerprintData fingerprint;
    std::vector<std::uint32_t> keys(200);
    for (std::uint32_t& key : keys) key = random_() | 1u;
    fingerprint.AddKeys(keys);
    WriteFingerprintFile(fingerprint, name, file);
  }

  static std::string Name(int i) { return "Artist - Song " + std::to_string(100 + i); }
  std::filesystem::path FolderFile(int i) const { return folder_ / ("Song " + std::to_string(100 + i) + ".kaf"); }

  // The named fingerprints in memory: name and file.
  std::map<std::string, std::string> NamedInMemory(ProgramServices& services) const {
    std::map<std::string, std::string> named;
    const FingerprintSlots& memory = services.Library()->SongList();
    for (int slot = 0; slot < memory.SlotCount(); slot += 2) {
      if (const FingerprintSlot* entry = memory.Entry(slot)) named[entry->Fingerprint()->Name()] = entry->Path();
    }
    return named;
  }

  std::vector<std::string> ActivityTexts() const {
    std::vector<std::string> texts;
    for (const ActivityLine& line : activity_.Lines()) texts.push_back(line.text);
    return texts;
  }

  std::filesystem::path folder_;
  std::filesystem::path elsewhere_;
  std::mt19937 random_{11};
  // The user's cache (earlier runs' unnamed clips) stays out of the memory.
  const test_support::ScopedEnv cache_{"XDG_CACHE_HOME", tmp_.filePath(QStringLiteral("cache")).toStdString()};
};

TEST_P(StartOptionsTest, StartUpLoadsTheFolderAfterTheHandedFilesAndListensAtTheEnd) {
  const StartOptionsCase& c = GetParam();
  for (int i = 0; i < c.folderFiles; ++i) WriteFingerprint(FolderFile(i), Name(i));
  const std::filesystem::path handed = elsewhere_ / "Handed.kaf";
  WriteFingerprint(handed, "Someone - Handed Over");
  // The same clip as the folder's first file: the one handed over stays.
  const std::filesystem::path copy = elsewhere_ / "Copy of the first.kaf";
  std::filesystem::copy_file(FolderFile(0), copy);
  {
    QSettings stored(storeFile_, QSettings::IniFormat);
    stored.setValue("FpFolder", QString::fromStdString(folder_.string()) + "/");
    stored.setValue("LoadAtStart", int{c.loadAtStart});
    stored.setValue("ListenAtStart", int{c.listenAtStart});
  }
  auto services = NewServices();
  // The channel's state as each step begins.
  std::map<std::string, bool> activeAtStep;
  onStep_ = [&](const QString& step) {
    activeAtStep[step.toStdString()] = services->Live() != nullptr && services->Live()->ChannelActive();
  };
  IProgramFront front;
  services->StartUp({QString::fromStdString(handed.string()), QString::fromStdString(copy.string())}, front);
  services->Jobs().RunUntilIdle();
  QCoreApplication::processEvents();

  std::map<std::string, std::string> expected = {{"Someone - Handed Over", handed.string()},
                                                 {Name(0), copy.string()}};
  if (c.loadAtStart) {
    for (int i = 1; i < c.folderFiles; ++i) expected[Name(i)] = FolderFile(i).string();
  }
  EXPECT_EQ(NamedInMemory(*services), expected);
  EXPECT_TRUE(services->Library()->KeyIndex().Sorted());
  const std::vector<std::string> texts = ActivityTexts();
  // Nothing handed over was emptied out again.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Memory cleared"), 0);
  const std::string skipped = "Skipping \"" + FolderFile(0).filename().string() + "\": \"" + Name(0) +
                              "\" already in memory (loaded from file \"" + copy.filename().string() + "\")";
  const std::string counted = std::to_string(c.folderFiles - 1) + " fingerprints were loaded into memory";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), skipped), c.loadAtStart ? 1 : 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), counted), c.loadAtStart ? 1 : 0);
  const auto reading = std::count(wait_.shownTexts.begin(), wait_.shownTexts.end(), "Reading fingerprints from hard disk...");
  EXPECT_EQ(reading, c.loadAtStart ? 1 : 0);
  EXPECT_FALSE(wait_.showing);

  // The channel is switched on as the very last thing before the commands.
  EXPECT_EQ(services->Live()->ChannelActive(), c.listenAtStart);
  EXPECT_FALSE(activeAtStep.at("listen at start"));
  EXPECT_EQ(activeAtStep.at("timers and menus"), c.listenAtStart);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Listening..."), c.listenAtStart ? 1 : 0);
  // Written back as read.
  EXPECT_EQ(QSettings(storeFile_, QSettings::IniFormat).value("LoadAtStart").toInt(), int{c.loadAtStart});
  EXPECT_EQ(QSettings(storeFile_, QSettings::IniFormat).value("ListenAtStart").toInt(), int{c.listenAtStart});
}

INSTANTIATE_TEST_SUITE_P(
    Options, StartOptionsTest,
    ::testing::Values(StartOptionsCase{"Neither", false, false, 3}, StartOptionsCase{"LoadOnly", true, false, 3},
                      StartOptionsCase{"ListenOnly", false, true, 3}, StartOptionsCase{"Both", true, true, 3},
                      // More than the library merges one by one: appended,
                      // then sorted once.
                      StartOptionsCase{"LoadManyFiles", true, false, FingerprintLibrary::kMergeFileLimit + 5}),
    [](const auto& info) { return info.param.name; });

// Every front end's library pauses the real engine once the engine exists.
TEST_F(ProgramServicesTest, TheLibrarysEnginePauseReachesTheEngine) {
  // Declared before the services and so destroyed after them: a status text sent during their
  // teardown still finds the vector.
  std::vector<QString> status;
  auto services = NewServices();
  // Library and engine are created one by one instead of through StartUp, so that the memory can
  // be cleared both without and with an engine.
  services->CreateLibrary();
  // Before the engine exists a pause has nothing to stop.
  services->Library()->ClearFingerprintMemory();
  services->CreateEngine(std::make_unique<IdleCaptureSource>());
  QObject::connect(services->Live(), &LiveListening::statusText, [&](const QString& text) { status.push_back(text); });
  services->Live()->Start();
  // Clearing the memory pauses the engine while the fingerprints go.
  services->Library()->ClearFingerprintMemory();
  // Paused (nested pauses say so each time), then the last pause ended.
  ASSERT_GE(status.size(), 2U);
  // The first text must be the pause and the last one empty, which shows that the engine was
  // released again after the clearing.
  EXPECT_EQ(status.front(), QStringLiteral("Engine paused"));
  EXPECT_TRUE(status.back().isEmpty());
}

// With "Tolvane" on, the program's services find a clip heard twice in the
// engine's keys, load it as an unnamed fingerprint through the job queue and
// keep the cache in the user's cache folder.
TEST_F(ProgramServicesTest, TolvaneFindsARecurringClipAndLoadsItAsUnnamed) {
  qputenv("XDG_CACHE_HOME", tmp_.filePath(QStringLiteral("cache")).toLocal8Bit());
  {
    QSettings stored(storeFile_, QSettings::IniFormat);
    stored.setValue("Tolvane", 1);
  }
  auto services = NewServices();
  IProgramFront front;
  services->StartUp({}, front);
  TolvaneService* tolvane = services->Tolvane();
  ASSERT_NE(tolvane, nullptr);
  EXPECT_TRUE(tolvane->On());

  std::mt19937 random(5);
  std::vector<std::uint32_t> clip(20 * 32);
  for (std::uint32_t& key : clip) key = random() | 1u;
  std::array<std::int16_t, 4096> block{};
  DateTime time = test::FakeClock::kStart;
  auto step = [&](std::span<const std::uint32_t> keys) {
    StepKeys heard;
    heard.keys = keys;
    heard.block = block;
    heard.time = time;
    tolvane->KeysComputed(heard);
    time += 4096.0 / 11025.0 / kSecondsPerDay;
  };
  auto noise = [&](int steps) {
    std::array<std::uint32_t, 32> keys{};
    for (int s = 0; s < steps; ++s) {
      for (std::uint32_t& key : keys) key = random() | 1u;
      step(keys);
    }
  };
  for (int play = 0; play < 2; ++play) {
    noise(40);
    for (int s = 0; s < 20; ++s) step(std::span(clip).subspan(static_cast<std::size_t>(s) * 32, 32));
  }
  // Past the delay line that waits for the recognition.
  noise(60);
  tolvane->WaitIdle();
  QCoreApplication::processEvents();
  services->Jobs().RunUntilIdle();
  // The activity log takes its lines through the event queue.
  QCoreApplication::processEvents();

  ASSERT_EQ(tolvane->Unnamed().size(), 1U);
  const int slot = services->Library()->SongList().FindByName(tolvane->Unnamed()[0].name);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(slot % 2, 1);
  bool reported = false;
  for (const ActivityLine& line : activity_.Lines()) {
    reported = reported || (line.kind == ActivityKind::Discovery &&
                            line.text == "Recurring sound clip found: " + tolvane->Unnamed()[0].name + " (0:07)");
  }
  EXPECT_TRUE(reported);

  services->Close();
  const std::filesystem::path cache = tmp_.filePath(QStringLiteral("cache/KaZiderOD/tolvane.cache")).toStdString();
  EXPECT_TRUE(std::filesystem::is_regular_file(cache));
  const std::string name = tolvane->Unnamed()[0].name;
  services.reset();

  // The next start loads the clip found before as unnamed again.
  auto again = NewServices();
  again->StartUp({}, front);
  again->Jobs().RunUntilIdle();
  const int slotAgain = again->Library()->SongList().FindByName(name);
  ASSERT_GE(slotAgain, 0);
  EXPECT_EQ(slotAgain % 2, 1);
  again.reset();
  qunsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace kaz
