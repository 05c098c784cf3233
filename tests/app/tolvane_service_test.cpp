/*
 * Feeds made-up fingerprint keys and audio to a TolvaneService and checks that a clip heard more
 * than once is found, written to disk, loaded into the library, reported and remembered across
 * restarts. The fixture turns each step of input into a KeysComputed call; a worker evaluates the
 * steps, and its answers come back as events on the test's thread. Tests therefore create a
 * service, apply settings, feed steps, and then settle or close it before looking at the clip
 * list, the activity lines or the cache file. The clip's keys, the running time and the temporary
 * cache folder belong to the fixture, so they outlive a service and let a second one stand for a
 * restart. The last tests need no service and check how list positions and the hours string in the
 * settings become discovery limits and a schedule.
 */
#include "app/tolvane_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_hit_records.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "app/qt_application.h"
#include "app/settings_model.h"
#include "create/clip_name.h"
#include "discover/discovery_cache_file.h"
#include "discover/unnamed_clips.h"
#include "store/fingerprint_file.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// One step is 32 keys for 4096 samples, so a key stands for 128 samples. At 11025 Hz a step lasts
// about 0.37 s.
constexpr int kStepKeys = 32;
constexpr int kBlock = 4096;
constexpr double kStepSeconds = kBlock / 11025.0;
// The clip: 20 steps, about 7.4 seconds.
constexpr int kClipSteps = 20;

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The two iterators select the vector's range constructor, since they cannot convert to bytes. A
  // file that cannot be opened gives an empty vector rather than an error, so callers that need
  // the file check for it or rely on Decode.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TolvaneServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureQtApplication();
    ASSERT_TRUE(temp.isValid());
    // Must come before DefaultFolder, which derives its path from this variable. In the other
    // order the tests would write to, and in one case delete, the cache folder of the user running
    // them.
    qputenv("XDG_CACHE_HOME", temp.path().toLocal8Bit());
    folder = TolvaneService::DefaultFolder();
    settings.fingerprintFolder = temp.path() + QStringLiteral("/prints/");
    library = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity, clock, wait, messages, clips, engine, memory}, settings);
    library->SetHitRecords(&hits);
    // Setting the lowest bit keeps every key nonzero. The clip is drawn once per test, so each
    // play in it repeats exactly the same keys.
    for (std::uint32_t& key : clipKeys) key = rng() | 1u;
    time = test::FakeClock::kStart;
  }

  void TearDown() override {
    // The service goes first, while the library its callback uses and the cache variable are still
    // there.
    service.reset();
    qunsetenv("XDG_CACHE_HOME");
  }

  // Without a delay line unless asked: each step reaches the discovery at once.
  void NewService(std::chrono::milliseconds saveInterval = std::chrono::minutes(10), std::size_t delaySteps = 0) {
    // The new service is built before the assignment destroys the old one, so both exist for a
    // moment. Tests that restart call Close first, so that the cache file is complete when the
    // next service starts.
    service = std::make_unique<TolvaneService>(
        TolvaneService::Services{activity, [this](const fs::path& file) { library->LoadFingerprintFile(file); }, {}},
        TolvaneService::Options{folder, 1800.0, saveInterval, delaySteps});
  }

  // Works on a copy, so the fixture's settings keep their defaults and each call differs from them
  // only in this one switch.
  void TurnOn(bool on = true) {
    SettingsModel model = settings;
    model.tolvane = on;
    service->Apply(model);
  }

  // One step of input: its keys and a block of audio that follows them;
  // namedStart >= 0: the recognition places a named clip of namedKeys keys
  // that many keys before the step's last key.
  void Step(std::span<const std::uint32_t> keys, bool named = false, int namedStart = -1, int namedKeys = 0) {
    std::array<std::int16_t, kBlock> block{};
    // The audio depends only on the step's first key, so a repeated clip also repeats its sound.
    // The shift leaves at most 4095 and the ramp adds at most 63, so the sum of 4158 fits in 16
    // bits. The keys must not be empty.
    for (int i = 0; i < kBlock; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(keys[0] >> 20) + static_cast<std::int16_t>(i % 64);
    StepKeys step;
    step.keys = keys;
    step.block = block;
    step.time = time;
    step.named = named;
    step.namedStartKeysAgo = namedStart;
    step.namedKeys = namedKeys;
    service->KeysComputed(step);
    // Times are counted in days, so a step's seconds are divided by the seconds of a day. Time
    // advances only with input, which keeps the steps contiguous unless a test adds a gap itself.
    time += kStepSeconds / kSecondsPerDay;
  }
  // Draws new keys for each step, so noise does not repeat and the clip is the only recurring
  // stretch in the input.
  void Noise(int steps) {
    std::array<std::uint32_t, kStepKeys> keys{};
    for (int s = 0; s < steps; ++s) {
      for (std::uint32_t& key : keys) key = rng() | 1u;
      Step(keys);
    }
  }
  void Clip(bool named = false) {
    // Cuts the 640 keys into 20 consecutive steps; step 19, for example, starts at key 608. Each
    // play begins on a step boundary.
    for (int s = 0; s < kClipSteps; ++s) Step(std::span(clipKeys).subspan(static_cast<std::size_t>(s * kStepKeys), kStepKeys), named);
  }
  // The clip twice among noise, and the worker's answer taken.
  void HearTheClipTwice() {
    for (int play = 0; play < 2; ++play) {
      Noise(40);
      Clip();
    }
    // Noise after the second play ends the matching run. Without it the run would still be open
    // and nothing would be reported until the end of input.
    Noise(20);
    Settle();
  }
  // Lets the worker finish and the window thread take what it sent.
  void Settle() {
    // The worker has to be idle before events are delivered. In the other order, results it posted
    // later would still be waiting when the test checks them.
    service->WaitIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  std::vector<std::string> FoundLines() const {
    std::vector<std::string> found;
    for (const auto& line : activity.lines) {
      // Searching backwards from position 0 can match only at the start of the text, so this is a
      // prefix test.
      if (line.text.rfind("Recurring sound clip found: ", 0) == 0) found.push_back(line.text);
    }
    return found;
  }

  // The fixed seed gives the same keys in every run, so a failure can be repeated.
  std::mt19937 rng{20261215};
  std::array<std::uint32_t, kClipSteps * kStepKeys> clipKeys{};
  DateTime time = 0;
  QTemporaryDir temp;
  fs::path folder;
  SettingsModel settings{QStringLiteral("/nonexistent-home")};
  test::FakeActivitySink activity;
  test::FakeClock clock;
  test::FakeWaitDialog wait;
  test::FakeMessageBox messages;
  test::FakeClipView clips;
  test::CountingEnginePause engine;
  test::FakeMemoryStatus memory;
  test::FakeHitRecords hits;
  // Declared before the service so that it is destroyed after it: the service's load callback
  // calls into the library.
  std::unique_ptr<FingerprintLibrary> library;
  std::unique_ptr<TolvaneService> service;
};

TEST_F(TolvaneServiceTest, CacheFolderIsTheProgramsFolderOfTheUsersCache) {
  // Appending an empty name gives the expected path a trailing separator, and path comparison
  // takes that into account, so the folder must end with one too.
  EXPECT_EQ(folder, fs::path(temp.path().toStdString()) / "KaZiderOD" / "");
}

TEST_F(TolvaneServiceTest, ClipPlayedTwiceIsWrittenLoadedAsUnnamedAndReported) {
  NewService();
  int found = 0;
  // Connected before any input, so that no signal can be missed.
  QObject::connect(service.get(), &TolvaneService::clipFound, [&found](int) { ++found; });
  TurnOn();
  Noise(10);
  Clip();
  Noise(40);
  Clip();
  Noise(20);
  Settle();

  ASSERT_THAT(service->Unnamed(), SizeIs(1));
  const UnnamedClip clip = service->Unnamed()[0];
  EXPECT_EQ(clip.heard, 2);
  EXPECT_THAT(clip.name, ::testing::MatchesRegex("Unnamed [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // 20 steps are 7.43 s; the tolerance of a second allows for a found start or end that is a few
  // steps off.
  EXPECT_NEAR(clip.seconds, kClipSteps * kStepSeconds, 1.0);
  ASSERT_EQ(found, 1);

  // Both files in the cache folder's "unnamed/".
  const fs::path unnamed = folder / "unnamed";
  // The times' colons cannot be in a file name.
  const std::string fileName = CleanFileName(clip.name);
  ASSERT_TRUE(fs::is_regular_file(unnamed / (fileName + ".kaf")));
  EXPECT_EQ(service->PreviewFile(clip.id), unnamed / (fileName + ".flac"));
  SF_INFO info{};
  SNDFILE* preview = sf_open((unnamed / (fileName + ".flac")).c_str(), SFM_READ, &info);
  ASSERT_NE(preview, nullptr);
  sf_close(preview);
  EXPECT_EQ(info.samplerate, 11025);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_NEAR(static_cast<double>(info.frames) / 11025.0, clip.seconds, 1.0);

  // In memory as an unnamed fingerprint: an odd slot, not in the list.
  const int slot = library->SongList().FindByName(clip.name);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(slot % 2, 1);
  EXPECT_THAT(clips.items, IsEmpty());

  const std::vector<std::string> lines = FoundLines();
  ASSERT_THAT(lines, SizeIs(1));
  // The length is shown in whole minutes and seconds, so about 7.4 s appears as 0:07.
  EXPECT_EQ(lines[0], "Recurring sound clip found: " + clip.name + " (0:07)");
  EXPECT_EQ(activity.lines.back().kind, ActivityKind::Discovery);
}

// Two plays make the clip known and the third only raises its count, so there is a second change
// but no second report.
TEST_F(TolvaneServiceTest, LaterPlaysAreCounted) {
  NewService();
  int changed = 0;
  QObject::connect(service.get(), &TolvaneService::clipsChanged, [&changed] { ++changed; });
  TurnOn();
  for (int play = 0; play < 3; ++play) {
    Noise(40);
    Clip();
  }
  Noise(20);
  Settle();
  ASSERT_THAT(service->Unnamed(), SizeIs(1));
  EXPECT_EQ(service->Unnamed()[0].heard, 3);
  EXPECT_GE(changed, 2) << "found, then heard again";
  EXPECT_THAT(FoundLines(), SizeIs(1));
}

TEST_F(TolvaneServiceTest, CacheSavedOnCloseLetsTheNextStartFindAClipHeardBefore) {
  NewService();
  TurnOn();
  Noise(10);
  Clip();
  Noise(20);
  service->Close();
  ASSERT_TRUE(fs::is_regular_file(folder / TolvaneService::kCacheFileName));
  // The first run fed 10 + 20 + 20 = 50 steps, so at least 1600 keys must have reached the file.
  EXPECT_GE(DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName)).keys.size(),
            static_cast<std::size_t>(50 * kStepKeys));

  // A minute later the program runs again.
  time += 60.0 / kSecondsPerDay;
  NewService();
  TurnOn();
  Noise(10);
  // Only one play in this run: the clip can be found only if the earlier play was read back from
  // the cache.
  Clip();
  Noise(20);
  Settle();
  EXPECT_THAT(service->Unnamed(), SizeIs(1));
  EXPECT_THAT(FoundLines(), SizeIs(1));
}

TEST_F(TolvaneServiceTest, CacheIsSavedEveryIntervalWhileOn) {
  NewService(std::chrono::milliseconds(100));
  TurnOn();
  Noise(30);
  Settle();
  const fs::path cache = folder / TolvaneService::kCacheFileName;
  // Well within the interval of this test, long before the default one.
  for (int wait = 0; wait < 100 && !fs::exists(cache); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::is_regular_file(cache)) << "no save without a close";
  // The file may appear while the worker is still busy, so wait for it before reading. The 30
  // steps make 960 keys.
  service->WaitIdle();
  EXPECT_EQ(DiscoveryCacheFile::Decode(ReadBytes(cache)).keys.size(), static_cast<std::size_t>(30 * kStepKeys));
}

TEST_F(TolvaneServiceTest, DamagedCacheIsDiscardedWithAnAttentionLine) {
  fs::create_directories(folder);
  {
    // The inner block closes the stream, so the bytes are on disk before the service reads them.
    std::ofstream out(folder / TolvaneService::kCacheFileName, std::ios::binary);
    out << "KZDISCOV but not much else";
  }
  NewService();
  TurnOn();
  Settle();
  ASSERT_THAT(activity.lines, SizeIs(1));
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  EXPECT_THAT(activity.lines[0].text, HasSubstr("Tolvane cache discarded: "));
  EXPECT_THAT(activity.lines[0].text, HasSubstr(TolvaneService::kCacheFileName));

  // The cache starts empty, and the next save is an intact file again.
  service->Close();
  const auto content = DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName));
  EXPECT_THAT(content.keys, IsEmpty());
}

// The input is the one that yields a clip when the service is on. Not even the folder may be
// created, neither while running nor on Close.
TEST_F(TolvaneServiceTest, OffTakesNothingAndWritesNothing) {
  NewService();
  TurnOn(false);
  Noise(10);
  Clip();
  Noise(40);
  Clip();
  Noise(20);
  Settle();
  service->Close();
  EXPECT_THAT(service->Unnamed(), IsEmpty());
  EXPECT_THAT(activity.lines, IsEmpty());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TolvaneServiceTest, TurnedOffItSavesTheCacheAndStopsTakingKeys) {
  NewService();
  TurnOn();
  Noise(10);
  Clip();
  Noise(20);
  TurnOn(false);
  Settle();
  ASSERT_TRUE(fs::is_regular_file(folder / TolvaneService::kCacheFileName));
  // With the play before the switch this would be the second one, so a service still taking keys
  // would find the clip.
  Clip();
  Noise(20);
  Settle();
  EXPECT_THAT(service->Unnamed(), IsEmpty());
}

TEST_F(TolvaneServiceTest, StretchesRecognisedAsNamedTakeNoPart) {
  NewService();
  TurnOn();
  Noise(10);
  Clip();
  Noise(40);
  // Marking only the second play leaves a single unnamed one, which is too few to count as
  // recurring.
  Clip(/*named=*/true);
  Noise(20);
  Settle();
  EXPECT_THAT(service->Unnamed(), IsEmpty());
}

TEST_F(TolvaneServiceTest, OnlyChannelZeroIsHeard) {
  NewService();
  TurnOn();
  std::array<std::int16_t, kBlock> block{};
  StepKeys step;
  // Builds the step by hand because the Step helper leaves the channel at its default. The empty
  // key list in the saved file shows that nothing was taken.
  step.channel = 1;
  step.keys = std::span(clipKeys).first(kStepKeys);
  step.block = block;
  step.time = time;
  for (int i = 0; i < 5; ++i) service->KeysComputed(step);
  service->Close();
  const auto content = DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName));
  EXPECT_THAT(content.keys, IsEmpty());
}

TEST_F(TolvaneServiceTest, AClipOfAnEarlierRunIsCountedWhenHeardAgainAfterARestart) {
  NewService();
  TurnOn();
  HearTheClipTwice();
  ASSERT_THAT(service->Unnamed(), SizeIs(1));
  // A copy, since the service it came from is replaced below.
  const UnnamedClip first = service->Unnamed()[0];
  service->Close();

  time += 3600.0 / kSecondsPerDay;
  NewService();
  int changes = 0;
  QObject::connect(service.get(), &TolvaneService::clipsChanged, [&changes] { ++changes; });
  // Settles before any settings are applied, so the list has to come from the start itself and not
  // from turning the service on.
  Settle();
  ASSERT_THAT(service->Unnamed(), SizeIs(1)) << "the list is read at the start, on or off";
  EXPECT_GE(changes, 1);
  TurnOn();
  Noise(40);
  Clip();
  Noise(20);
  Settle();
  ASSERT_THAT(service->Unnamed(), SizeIs(1));
  EXPECT_EQ(service->Unnamed()[0].id, first.id);
  // The two plays of the first run plus one now; an unchanged id shows that the stored clip was
  // counted and not found anew.
  EXPECT_EQ(service->Unnamed()[0].heard, 3);
  EXPECT_THAT(FoundLines(), SizeIs(1)) << "found once, in the first run";
}

TEST_F(TolvaneServiceTest, NamingAClipMakesItANamedFingerprintOfTheFolder) {
  NewService();
  TurnOn();
  HearTheClipTwice();
  ASSERT_THAT(service->Unnamed(), SizeIs(1));
  const UnnamedClip clip = service->Unnamed()[0];
  const fs::path prints = fs::path(temp.path().toStdString()) / "prints";
  fs::create_directories(prints);
  const TolvaneService::Taken taken = service->NameClip(clip.id, "Station jingle", prints);
  EXPECT_EQ(taken.namedFile, prints / "Station jingle.kaf");
  EXPECT_EQ(taken.unnamedFile, folder / "unnamed" / (clip.stem + ".kaf"));
  EXPECT_FALSE(fs::exists(taken.unnamedFile));
  EXPECT_EQ(ReadFingerprintFile(taken.namedFile)->Flags(), 0);
  EXPECT_THAT(service->Unnamed(), IsEmpty());
  // The clip has left the unnamed list, so its id is no longer valid and a second naming throws.
  EXPECT_THROW(service->NameClip(clip.id, "Again", prints), UnnamedClipsError);
}

// Deleted, whether the service is on or off, a clip is never offered again,
// also after a restart.
TEST_F(TolvaneServiceTest, ADeletedClipIsNotOfferedAgain) {
  for (const bool onWhenDeleted : {true, false}) {
    SCOPED_TRACE(onWhenDeleted ? "deleted while on" : "deleted while off");
    // The second pass must not inherit the first one's cache, which holds its keys and its ignored
    // clip. The activity lines and the clip's keys are renewed for the same reason.
    fs::remove_all(folder);
    activity.lines.clear();
    for (std::uint32_t& key : clipKeys) key = rng() | 1u;
    NewService();
    TurnOn();
    HearTheClipTwice();
    ASSERT_THAT(service->Unnamed(), SizeIs(1));
    const UnnamedClip clip = service->Unnamed()[0];
    if (!onWhenDeleted) TurnOn(false);
    const TolvaneService::Taken taken = service->DeleteClip(clip.id);
    EXPECT_FALSE(fs::exists(taken.unnamedFile));
    EXPECT_FALSE(fs::exists(service->PreviewFile(clip.id)));
    EXPECT_THAT(service->Unnamed(), IsEmpty());
    Settle();
    service->Close();
    // The deleted clip stays in the cache file as an ignored entry, which is what carries the
    // deletion over to the next start.
    EXPECT_THAT(DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName)).ignored, SizeIs(1));

    time += 60.0 / kSecondsPerDay;
    NewService();
    TurnOn();
    HearTheClipTwice();
    EXPECT_THAT(service->Unnamed(), IsEmpty());
    // The one line dates from before the deletion; two more plays after the restart add none.
    EXPECT_THAT(FoundLines(), SizeIs(1));
    service->Close();
  }
}

TEST_F(TolvaneServiceTest, ClearingTheCacheEmptiesItAndSaysSo) {
  NewService();
  int reports = 0;
  QObject::connect(service.get(), &TolvaneService::cacheChanged, [&reports] { ++reports; });
  TurnOn();
  Noise(30);
  Settle();
  // 30 steps are about 11.1 s.
  EXPECT_NEAR(service->CachedSeconds(), 30 * kStepSeconds, 0.5);
  EXPECT_GE(reports, 1);
  service->ClearCache();
  Settle();
  EXPECT_EQ(service->CachedSeconds(), 0.0);
  service->Close();
  EXPECT_THAT(DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName)).keys, IsEmpty());

  // Off, the service knows what the file holds, and clears the file.
  NewService();
  TurnOn();
  Noise(30);
  TurnOn(false);
  Settle();
  service->Close();
  // No settings are applied to this service, so both the length and the clearing must work from
  // the file alone.
  NewService();
  Settle();
  EXPECT_NEAR(service->CachedSeconds(), 30 * kStepSeconds, 0.5);
  service->ClearCache();
  Settle();
  EXPECT_EQ(service->CachedSeconds(), 0.0);
  // Read without a Close in between: clearing while off has to rewrite the file by itself.
  EXPECT_THAT(DiscoveryCacheFile::Decode(ReadBytes(folder / TolvaneService::kCacheFileName)).keys, IsEmpty());
}

TEST_F(TolvaneServiceTest, AClipThatCannotBeWrittenIsReportedAndLeavesNothing) {
  fs::create_directories(folder);
  // A file where the clips' folder belongs: nothing can be written into it.
  std::ofstream(folder / "unnamed") << "in the way";
  NewService();
  TurnOn();
  HearTheClipTwice();
  EXPECT_THAT(service->Unnamed(), IsEmpty());
  EXPECT_THAT(FoundLines(), IsEmpty());
  bool reported = false;
  for (const auto& line : activity.lines) {
    reported = reported || (line.kind == ActivityKind::Error && line.text.rfind("Recurring sound clip not saved: ", 0) == 0);
  }
  EXPECT_TRUE(reported);
  // A clip that could not be written must not remain in memory either, so nothing was loaded into
  // the library.
  EXPECT_EQ(library->SongList().UnnamedCount(), 0);
}

TEST_F(TolvaneServiceTest, AClipWhosePlayEndsTheInputIsFoundAtItsEnd) {
  NewService();
  TurnOn();
  Noise(40);
  Clip();
  Noise(40);
  Clip();
  Settle();
  EXPECT_THAT(FoundLines(), IsEmpty()) << "the run is still going";
  service->EndOfInput();
  Settle();
  EXPECT_THAT(FoundLines(), SizeIs(1));
}

// The recognition knows a song only a few seconds into its play, and its
// hits go on a little after it ended. The delay line lets the keys before the
// first hit take no part, and the keys after the song's end take part again,
// so that a jingle right after the song is found.
TEST_F(TolvaneServiceTest, TheDelayLineKeepsANamedSongWholeOutAndAJingleAfterItIn) {
  // The delay of 40 steps, about 14.9 s, is longer than the 12 steps of the song that pass before
  // its first hit. Those steps are still held back when the hit tells where the song began.
  NewService(std::chrono::minutes(10), 40);
  TurnOn();
  constexpr int kSongSteps = 30;
  std::array<std::uint32_t, kSongSteps * kStepKeys> song{};
  for (std::uint32_t& key : song) key = rng() | 1u;
  constexpr int kSongKeys = kSongSteps * kStepKeys;
  auto playSong = [&] {
    for (int s = 0; s < kSongSteps + 3; ++s) {
      // Recognised from its 13th step on (4.5 s, longer than the shortest
      // clip), and hits for three steps after its end.
      const bool hit = s >= 12;
      // Index of the step's last key counted from the song's first key, which is also how many
      // keys ago the song started. At the first hit, s = 12, it is 13 * 32 - 1 = 415. At s = 30 it
      // is 991, and as the song has 960 keys, the 32 keys of that step lie after its end.
      const int keysIntoSong = (s + 1) * kStepKeys - 1;
      if (s < kSongSteps) {
        Step(std::span(song).subspan(static_cast<std::size_t>(s * kStepKeys), kStepKeys), hit, hit ? keysIntoSong : -1,
             kSongKeys);
      } else {
        // The jingle starts as the song ends, still under the song's hits.
        Step(std::span(clipKeys).subspan(static_cast<std::size_t>((s - kSongSteps) * kStepKeys), kStepKeys), true,
             keysIntoSong, kSongKeys);
      }
    }
    // The remaining 17 steps of the jingle, without a hit.
    for (int s = 3; s < kClipSteps; ++s) Step(std::span(clipKeys).subspan(static_cast<std::size_t>(s * kStepKeys), kStepKeys));
  };
  Noise(10);
  playSong();
  Noise(40);
  playSong();
  // More than the 40 delayed steps, so the whole jingle leaves the delay line and 20 steps of
  // noise follow it.
  Noise(60);
  Settle();
  ASSERT_THAT(service->Unnamed(), SizeIs(1)) << "the jingle, and nothing of the song";
  // The three jingle steps under the song's hits last 1.1 s, so losing them would already exceed
  // the tolerance.
  EXPECT_NEAR(service->Unnamed()[0].seconds, kClipSteps * kStepSeconds, 1.0);
}

// Pairs positions in the two settings lists with the seconds they must give. PrintTo makes a
// failure show the case's name instead of raw bytes.
struct LimitCase {
  std::string name;
  int shortest;
  int longest;
  double shortestSeconds;
  double longestSeconds;
  friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
};

class TolvaneLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TolvaneLimitTest, ListPositionsGiveTheListedSeconds) {
  SettingsModel model{QStringLiteral("/home")};
  model.tolvaneShortest = GetParam().shortest;
  model.tolvaneLongest = GetParam().longest;
  const DiscoverySettings discovery = model.TolvaneSettings();
  EXPECT_EQ(discovery.shortestSeconds, GetParam().shortestSeconds);
  EXPECT_EQ(discovery.longestSeconds, GetParam().longestSeconds);
}

// Position 0 gives 3 and 60 seconds. The last case goes beyond the list with 9 and below it with
// -1, and both must give that first entry instead of reading outside the list.
INSTANTIATE_TEST_SUITE_P(Positions, TolvaneLimitTest,
                         ::testing::Values(LimitCase{"Defaults", 0, 0, 3, 60}, LimitCase{"FifteenSeconds", 3, 1, 15, 120},
                                           LimitCase{"Longest", 8, 4, 300, 600},
                                           LimitCase{"OutOfRangeFallsBackToTheFirst", 9, -1, 3, 60}),
                         [](const auto& info) { return info.param.name; });

TEST(TolvaneSchedule, HoursAndSchedulingComeFromTheirSettings) {
  SettingsModel model{QStringLiteral("/home")};
  EXPECT_FALSE(model.TolvaneSettings().scheduleEnabled);
  model.tolvaneScheduled = true;
  // One character per hour from midnight: six zeros, twelve ones, six zeros. Hours 6 to 17 are on,
  // and hour 18 is the first one off again.
  model.tolvaneHours = "000000111111111111000000";
  const DiscoverySettings discovery = model.TolvaneSettings();
  EXPECT_TRUE(discovery.scheduleEnabled);
  for (int hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(discovery.hours[static_cast<std::size_t>(hour)], hour >= 6 && hour < 18) << "hour " << hour;
  }
}

}  // namespace
}  // namespace kaz
