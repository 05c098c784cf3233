// The preview player on a private sound server: what it plays arrives at the
// output (recorded from the sink's monitor) at the file's own rate, channels
// and length; Stop, a new Play and the destructor cut a play short; files it
// cannot play, a missing server, a hung one and one that goes away mid-play
// give their reasons, never a hang.
#include "audio/preview_player.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/preview_file.h"
#include "audio/pulse_connection.h"
#include "audio/pulse_record_stream.h"
#include "pulse_fixture.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/silent_sound_server.h"
#include "support/sndfile_writer.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test_support::InterleavedAudio;
using test_support::PulseServer;
using test_support::TestSignal;

// The monitor is recorded in stereo at this rate; 20 ms windows are judged.
constexpr int kRecordRate = 22050;
constexpr std::size_t kWindowFrames = kRecordRate / 50;
constexpr double kWindowSeconds = static_cast<double>(kWindowFrames) / kRecordRate;
// Windows quieter than this (RMS, 16-bit) count as silence; the tones are
// played at half of full scale (RMS about 11600).
constexpr double kSilence = 500.0;

bool PulseaudioInstalled() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    const std::filesystem::path candidate = std::filesystem::path(folders.substr(begin, end - begin)) / "pulseaudio";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// What one Play reported through `ended`, in order.
class EndedLog {
 public:
  PreviewPlayer::EndedHandler Handler() {
    return [this](std::string error) {
      std::lock_guard lock(mutex_);
      errors_.push_back(std::move(error));
      wake_.notify_all();
    };
  }
  // Waits until at least `count` reports came; false when they did not.
  bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [&] { return errors_.size() >= count; });
  }
  std::vector<std::string> Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> errors_;
};

// Records a source of the running server (16-bit stereo at kRecordRate)
// from construction to destruction.
class MonitorRecording {
 public:
  explicit MonitorRecording(const std::string& source) {
    connection_ = std::make_unique<PulseConnection>("preview player test");
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.channels = 2;
    format.rate = kRecordRate;
    stream_ = std::make_unique<PulseRecordStream>(
        *connection_, source, format, 2048, [this](const std::uint8_t* data, std::size_t bytes) {
          std::lock_guard lock(mutex_);
          const std::size_t old = samples_.size();
          samples_.resize(old + bytes / 2);
          if (data == nullptr) return;  // a gap: silence
          for (std::size_t i = 0; i < bytes / 2; ++i) {
            samples_[old + i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
          }
        });
    stream_->Uncork();
  }
  ~MonitorRecording() {
    stream_.reset();
    connection_.reset();
  }

  // One channel (0 left, 1 right) of what was recorded so far.
  std::vector<std::int16_t> Channel(int channel) const {
    std::lock_guard lock(mutex_);
    std::vector<std::int16_t> out;
    out.reserve(samples_.size() / 2);
    for (std::size_t i = static_cast<std::size_t>(channel); i < samples_.size(); i += 2) out.push_back(samples_[i]);
    return out;
  }

 private:
  std::unique_ptr<PulseConnection> connection_;
  mutable std::mutex mutex_;
  std::vector<std::int16_t> samples_;
  std::unique_ptr<PulseRecordStream> stream_;
};

// Seconds of the signal that are louder than silence, and of those the
// seconds that are a pure tone of `frequency` (at least 90 % of the window's
// energy at that frequency).
struct ToneMeasure {
  double LoudSeconds = 0.0;
  double ToneSeconds = 0.0;
  double ToneRms = 0.0;  // mean RMS of the tone windows
};

ToneMeasure Measure(const std::vector<std::int16_t>& signal, double frequency) {
  ToneMeasure measure;
  double rmsSum = 0.0;
  int toneWindows = 0;
  for (std::size_t start = 0; start + kWindowFrames <= signal.size(); start += kWindowFrames) {
    double energy = 0.0;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < kWindowFrames; ++i) {
      const double x = signal[start + i];
      const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(start + i) / kRecordRate;
      energy += x * x;
      re += x * std::cos(phase);
      im += x * std::sin(phase);
    }
    const double rms = std::sqrt(energy / kWindowFrames);
    if (rms < kSilence) continue;
    measure.LoudSeconds += kWindowSeconds;
    // A sine of amplitude A gives |X|^2 = (A N / 2)^2 and energy A^2 N / 2.
    const double share = 2.0 * (re * re + im * im) / (kWindowFrames * energy);
    if (share >= 0.9) {
      measure.ToneSeconds += kWindowSeconds;
      rmsSum += rms;
      ++toneWindows;
    }
  }
  measure.ToneRms = toneWindows > 0 ? rmsSum / toneWindows : 0.0;
  return measure;
}

// Waits until done() holds; false when timeout passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string CouldNotPlay(const std::filesystem::path& file, const std::string& reason) {
  return "Could not play \"" + file.string() + "\": " + reason;
}

// A preview as the discovery writes it: 11025 Hz mono FLAC.
void WriteTonePreview(const std::filesystem::path& file, double frequency, double seconds) {
  WritePreviewFile(file, TestSignal::Tone(frequency, seconds, 11025, 1).Samples);
}

class PreviewPlayerTest : public PulseSuite {
 protected:
  void SetUp() override {
    if (!PulseaudioInstalled()) GTEST_SKIP() << "pulseaudio is not installed";
    PulseSuite::SetUp();
  }

  const test_support::TempDir dir_{"kaz-preview"};
};

// ---------------------------------------------------------------------------
// Playing to the end

struct PlayedFile {
  const char* Name;
  std::function<void(const std::filesystem::path&)> Write;
  const char* FileName;
  double Frequency;
  double Seconds;
  bool RightSilent;  // the file's right channel is silent
};

const std::vector<PlayedFile> kPlayedFiles = {
    {"an 11025 Hz mono FLAC preview", [](const std::filesystem::path& f) { WriteTonePreview(f, 1000.0, 2.0); },
     "preview.flac", 1000.0, 2.0, false},
    {"a 44100 Hz stereo WAV file with its tone on the left",
     [](const std::filesystem::path& f) {
       InterleavedAudio audio = TestSignal::Tone(1500.0, 1.0, 44100, 2);
       for (std::size_t i = 1; i < audio.Samples.size(); i += 2) audio.Samples[i] = 0;
       test_support::WriteSndFile(f, audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
     },
     "left.wav", 1500.0, 1.0, true},
    {"a 22050 Hz mono Ogg Vorbis file",
     [](const std::filesystem::path& f) {
       test_support::WriteSndFile(f, TestSignal::Tone(700.0, 1.5, 22050, 1), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
     },
     "tone.ogg", 700.0, 1.5, false},
};

// The whole file arrives at the default output, in real time, at its own
// pitch (a wrong rate would move the tone), level and channels, and the
// play ends with an empty report once.
TEST_F(PreviewPlayerTest, PlaysTheWholeFileAtItsOwnRateAndChannels) {
  for (const PlayedFile& c : kPlayedFiles) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir_.File(c.FileName);
    c.Write(file);
    MonitorRecording monitor(PulseServer::kMonitorName);
    PreviewPlayer player;
    EndedLog ended;
    const auto start = Clock::now();
    player.Play(file, ended.Handler());
    EXPECT_TRUE(player.Playing());
    ASSERT_TRUE(ended.WaitFor(1));
    const double took = SecondsSince(start);
    EXPECT_FALSE(player.Playing());
    EXPECT_GE(took, c.Seconds - 0.1) << "ended before the audio could have played";
    std::this_thread::sleep_for(500ms);  // what the monitor still has on its way
    EXPECT_EQ(ended.Errors(), std::vector<std::string>{""});

    const ToneMeasure left = Measure(monitor.Channel(0), c.Frequency);
    EXPECT_NEAR(left.ToneSeconds, c.Seconds, 0.15);
    EXPECT_NEAR(left.LoudSeconds, left.ToneSeconds, 0.1) << "sound other than the file's tone";
    // Half of full scale: RMS 32767 / 2 / sqrt(2).
    EXPECT_NEAR(left.ToneRms, 11585.0, 11585.0 * 0.2);
    const ToneMeasure right = Measure(monitor.Channel(1), c.Frequency);
    if (c.RightSilent) {
      EXPECT_LT(right.LoudSeconds, 0.05);
    } else {
      EXPECT_NEAR(right.ToneSeconds, c.Seconds, 0.15);
    }
  }
}

// A named sink gets the play; the default output hears nothing of it.
TEST_F(PreviewPlayerTest, PlaysToTheSinkItIsGiven) {
  const int module = LoadNullSink("kaz_preview", "KazPreview");
  ASSERT_GE(module, 0);
  const std::filesystem::path file = dir_.File("preview.flac");
  WriteTonePreview(file, 1000.0, 1.0);
  {
    MonitorRecording named("kaz_preview.monitor");
    MonitorRecording fallback(PulseServer::kMonitorName);
    PreviewPlayer player("kaz_preview");
    EndedLog ended;
    player.Play(file, ended.Handler());
    ASSERT_TRUE(ended.WaitFor(1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ended.Errors(), std::vector<std::string>{""});
    EXPECT_NEAR(Measure(named.Channel(0), 1000.0).ToneSeconds, 1.0, 0.15);
    EXPECT_LT(Measure(fallback.Channel(0), 1000.0).LoudSeconds, 0.05);
  }
  UnloadModule(module);
}

TEST_F(PreviewPlayerTest, AnUnknownSinkGivesTheServersReason) {
  const std::filesystem::path file = dir_.File("preview.flac");
  WriteTonePreview(file, 1000.0, 1.0);
  PreviewPlayer player("kaz_nowhere");
  EndedLog ended;
  player.Play(file, ended.Handler());
  ASSERT_TRUE(ended.WaitFor(1));
  EXPECT_EQ(ended.Errors(), std::vector<std::string>{
                                CouldNotPlay(file, "Cannot open the sound output \"kaz_nowhere\": No such entity")});
  EXPECT_FALSE(player.Playing());
}

// ---------------------------------------------------------------------------
// Cutting a play short

// Plays a 2-second 1 kHz tone to the default output, recorded, and returns
// once a quarter of a second of it has arrived.
struct TonePlaying {
  explicit TonePlaying(const std::filesystem::path& file) {
    WriteTonePreview(file, 1000.0, 2.0);
    player->Play(file, ended.Handler());
  }
  bool Arrived() const {
    return WaitUntil([&] { return Measure(monitor.Channel(0), 1000.0).ToneSeconds >= 0.25; });
  }

  MonitorRecording monitor{PulseServer::kMonitorName};
  EndedLog ended;
  std::unique_ptr<PreviewPlayer> player = std::make_unique<PreviewPlayer>();
};

TEST_F(PreviewPlayerTest, StopCutsThePlayShortAndEndsItOnce) {
  TonePlaying play(dir_.File("preview.flac"));
  ASSERT_TRUE(play.Arrived());
  EXPECT_TRUE(play.player->Playing());
  const auto start = Clock::now();
  play.player->Stop();
  EXPECT_LT(SecondsSince(start), 0.25) << "Stop waited";
  EXPECT_FALSE(play.player->Playing());
  ASSERT_TRUE(play.ended.WaitFor(1, 2s));
  // Longer than the rest of the file would have played.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(play.ended.Errors(), std::vector<std::string>{""});
  EXPECT_LT(Measure(play.monitor.Channel(0), 1000.0).LoudSeconds, 1.0) << "the rest of the file was heard";
  EXPECT_FALSE(play.player->Playing());
  play.player->Stop();  // nothing left to stop
  EXPECT_EQ(play.ended.Errors().size(), 1u);
}

TEST_F(PreviewPlayerTest, AnotherPlayReplacesThePlayingPreview) {
  TonePlaying play(dir_.File("first.flac"));
  ASSERT_TRUE(play.Arrived());
  const std::filesystem::path second = dir_.File("second.flac");
  WriteTonePreview(second, 600.0, 1.0);
  EndedLog secondEnded;
  play.player->Play(second, secondEnded.Handler());
  EXPECT_TRUE(play.player->Playing());
  ASSERT_TRUE(play.ended.WaitFor(1, 2s));
  EXPECT_TRUE(play.player->Playing()) << "the first play's end is not the second's";
  ASSERT_TRUE(secondEnded.WaitFor(1));
  EXPECT_FALSE(play.player->Playing());
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(play.ended.Errors(), std::vector<std::string>{""});
  EXPECT_EQ(secondEnded.Errors(), std::vector<std::string>{""});
  EXPECT_LT(Measure(play.monitor.Channel(0), 1000.0).ToneSeconds, 1.0) << "the first file went on";
  EXPECT_NEAR(Measure(play.monitor.Channel(0), 600.0).ToneSeconds, 1.0, 0.15);
}

TEST_F(PreviewPlayerTest, DestroyingThePlayerStopsItWithoutAReport) {
  TonePlaying play(dir_.File("preview.flac"));
  ASSERT_TRUE(play.Arrived());
  const auto start = Clock::now();
  play.player.reset();
  EXPECT_LT(SecondsSince(start), 1.0);
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(play.ended.Errors().empty());
  EXPECT_LT(Measure(play.monitor.Channel(0), 1000.0).LoudSeconds, 1.0) << "the rest of the file was heard";
}

// ---------------------------------------------------------------------------
// Files that cannot be played

struct BadFile {
  const char* Name;
  std::function<void(const std::filesystem::path&)> Make;
  const char* Reason;
};

const std::vector<BadFile> kBadFiles = {
    {"a missing file", [](const std::filesystem::path&) {}, "No such file or directory"},
    {"a folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, "Is a directory"},
    {"an empty file", [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary); },
     "The file is damaged or is not a sound file"},
    {"text", [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary) << "no sound in here\n"; },
     "The file is damaged or is not a sound file"},
    {"a FLAC file with its stream header overwritten",
     [](const std::filesystem::path& f) {
       WriteTonePreview(f, 1000.0, 1.0);
       std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
       file.seekp(4);
       for (int i = 0; i < 60; ++i) file.put(static_cast<char>(0xA5));
     },
     "The file is damaged or is not a sound file"},
};

TEST_F(PreviewPlayerTest, AFileThatCannotBePlayedGivesItsReason) {
  for (const BadFile& c : kBadFiles) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir_.File(std::string(c.Name) + ".flac");
    c.Make(file);
    PreviewPlayer player;
    EndedLog ended;
    player.Play(file, ended.Handler());
    ASSERT_TRUE(ended.WaitFor(1, 5s));
    EXPECT_EQ(ended.Errors(), std::vector<std::string>{CouldNotPlay(file, c.Reason)});
    EXPECT_FALSE(player.Playing());
  }
}

// A file that breaks off or turns to garbage halfway: what can be decoded
// is heard, then the play ends with the reason.
TEST_F(PreviewPlayerTest, AFileDamagedHalfwayPlaysWhatCanBeDecodedThenGivesTheReason) {
  const std::vector<BadFile> cases = {
      {"cut off",
       [](const std::filesystem::path& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2); },
       "The file is damaged"},
      {"garbage in the middle",
       [](const std::filesystem::path& f) {
         std::fstream file(f, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(f) / 2));
         for (int i = 0; i < 2000; ++i) file.put(static_cast<char>(i * 37));
       },
       "The file is damaged"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir_.File(std::string(c.Name) + ".flac");
    WriteTonePreview(file, 1000.0, 2.0);
    c.Make(file);
    MonitorRecording monitor(PulseServer::kMonitorName);
    PreviewPlayer player;
    EndedLog ended;
    player.Play(file, ended.Handler());
    ASSERT_TRUE(ended.WaitFor(1));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ended.Errors(), std::vector<std::string>{CouldNotPlay(file, c.Reason)});
    // The decoder gives up at the last whole frame before the damage (a
    // FLAC frame is 0.37 s here): part of the first second is heard, none of
    // the second.
    const double heard = Measure(monitor.Channel(0), 1000.0).ToneSeconds;
    EXPECT_GT(heard, 0.3);
    EXPECT_LT(heard, 1.1);
  }
}

// ---------------------------------------------------------------------------
// Servers that do not play

TEST_F(PreviewPlayerTest, NoServerGivesTheReasonAtOnce) {
  const std::filesystem::path file = dir_.File("preview.flac");
  WriteTonePreview(file, 1000.0, 1.0);
  const test_support::ScopedEnv nowhere("PULSE_SERVER", "unix:" + dir_.File("no-server").string());
  PreviewPlayer player;
  EndedLog ended;
  const auto start = Clock::now();
  player.Play(file, ended.Handler());
  ASSERT_TRUE(ended.WaitFor(1, 5s));
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_EQ(ended.Errors(),
            std::vector<std::string>{CouldNotPlay(file, "Cannot connect to the sound server: Connection refused")});
  EXPECT_FALSE(player.Playing());
}

class PreviewPlayerHungServerTest : public PreviewPlayerTest {
 protected:
  void SetUp() override {
    PreviewPlayerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    file_ = dir_.File("preview.flac");
    WriteTonePreview(file_, 1000.0, 1.0);
    hung_.emplace();
  }
  void TearDown() override { hung_.reset(); }

  // Plays file_ on the hung server; Play must return at once.
  void StartPlay(PreviewPlayer& player, EndedLog& ended) {
    const auto start = Clock::now();
    player.Play(file_, ended.Handler());
    EXPECT_LT(SecondsSince(start), 0.25) << "Play waited for the server";
    ASSERT_TRUE(WaitUntil([&] { return hung_->Connections() > 0; }, 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(player.Playing());
    EXPECT_TRUE(ended.Errors().empty());
  }

  std::filesystem::path file_;
  std::optional<test_support::SilentSoundServer> hung_;
};

TEST_F(PreviewPlayerHungServerTest, StopEndsTheWaitAtOnce) {
  PreviewPlayer player;
  EndedLog ended;
  StartPlay(player, ended);
  player.Stop();
  EXPECT_FALSE(player.Playing());
  const auto start = Clock::now();
  ASSERT_TRUE(ended.WaitFor(1, 2s));
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_EQ(ended.Errors(), std::vector<std::string>{""});
}

TEST_F(PreviewPlayerHungServerTest, TheDestructorDoesNotWaitForTheServer) {
  auto player = std::make_unique<PreviewPlayer>();
  EndedLog ended;
  StartPlay(*player, ended);
  const auto start = Clock::now();
  player.reset();
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_TRUE(ended.Errors().empty());
}

TEST_F(PreviewPlayerHungServerTest, ASilentServerEndsThePlayWithAnError) {
  PreviewPlayer player;
  EndedLog ended;
  StartPlay(player, ended);
  ASSERT_TRUE(ended.WaitFor(1, 20s));
  EXPECT_EQ(ended.Errors(),
            std::vector<std::string>{CouldNotPlay(file_, "Cannot connect to the sound server: no answer")});
  EXPECT_FALSE(player.Playing());
}

// A server that exits while it plays: the play ends with the reason.
TEST(PreviewPlayerServerLossTest, AServerThatGoesAwayEndsThePlayWithAnError) {
  if (!PulseaudioInstalled()) GTEST_SKIP() << "pulseaudio is not installed";
  PulseServer server;
  const test_support::TempDir dir{"kaz-preview"};
  const std::filesystem::path file = dir.File("preview.flac");
  WriteTonePreview(file, 1000.0, 3.0);
  PreviewPlayer player;
  EndedLog ended;
  player.Play(file, ended.Handler());
  ASSERT_TRUE(WaitUntil([&] {
    std::string inputs;
    return server.RunTool({"pactl", "list", "short", "sink-inputs"}, &inputs) == 0 && !inputs.empty();
  }));
  server.Exit();
  ASSERT_TRUE(ended.WaitFor(1, 5s));
  EXPECT_EQ(ended.Errors(),
            std::vector<std::string>{CouldNotPlay(file, "The sound server ended the playback: Connection terminated")});
  EXPECT_FALSE(player.Playing());
}

}  // namespace
}  // namespace kaz
