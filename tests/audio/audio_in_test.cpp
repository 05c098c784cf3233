// The capture component: its setter rules, and live recording from a
// private sound server (start failures, buffer circulation, stopping,
// draining, and the audio itself).
#include "audio/audio_in.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/delivery_queue.h"
#include "pulse_fixture.h"
#include "reader_output.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/signal_analysis.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;
using test_support::PulseServer;

// ---------------------------------------------------------------------------
// Setter rules

struct SetterCase {
  const char* Name;
  // Runs on a newly built component, so a row lists only the calls that matter to it.
  std::function<void(AudioIn&)> Apply;
  // This and the fields below are what the getters must return once Apply has run. Settings that
  // Apply leaves alone must still show their initial values.
  int BufferSize;
  int NumBuffers;
  int FrameRate;
  bool Stereo;
  std::uint16_t Quantization;
  // Bytes per frame: channels times bytes per sample, so 16-bit stereo gives 2 x 2 = 4.
  int BlockAlign;
  // Frame rate times BlockAlign, for example 22050 x 4 = 88200 for 16-bit stereo.
  std::int64_t AvgBytesPerSec;
};

// The setters correct bad values instead of refusing them, so a row states the corrected result.
// The expected columns follow the field order of SetterCase: buffer size, buffer count, frame
// rate, stereo, bits, bytes per frame, bytes per second.
const std::vector<SetterCase> kSetterCases = {
    {"initial values", [](AudioIn&) {}, 8192, 4, 22050, false, 16, 2, 44100},
    {"buffer size below the minimum gives 512", [](AudioIn& a) { a.SetBufferSize(100); }, 512, 4, 22050, false, 16, 2,
     44100},
    {"negative buffer size gives 512", [](AudioIn& a) { a.SetBufferSize(-4); }, 512, 4, 22050, false, 16, 2, 44100},
    {"stereo 16-bit rounds down to whole frames",
     [](AudioIn& a) {
       // A frame is 4 bytes here, and 1001 bytes hold 250 whole frames, which gives 1000.
       a.SetStereo(true);
       a.SetBufferSize(1001);
     },
     1000, 4, 22050, true, 16, 4, 88200},
    {"rounding follows a later format change",
     [](AudioIn& a) {
       // The request itself has to be remembered. If only the rounded 1002 were kept, the change
       // to 8 bits could not bring back 1003.
       a.SetBufferSize(1003);  // mono 16-bit: 1002
       a.SetQuantization(8);   // 1 byte per frame: the whole request
     },
     1003, 4, 22050, false, 8, 1, 22050},
    {"stereo after the size rounds again",
     [](AudioIn& a) {
       // Still mono at this point, so the size reads 1002 until the next call makes a frame 4
       // bytes long and 250 frames remain.
       a.SetBufferSize(1003);
       a.SetStereo(true);
     },
     1000, 4, 22050, true, 16, 4, 88200},
    {"one buffer gives 2", [](AudioIn& a) { a.SetNumBuffers(1); }, 8192, 2, 22050, false, 16, 2, 44100},
    {"nine buffers give 4", [](AudioIn& a) { a.SetNumBuffers(9); }, 8192, 4, 22050, false, 16, 2, 44100},
    {"three buffers stay 3", [](AudioIn& a) { a.SetNumBuffers(3); }, 8192, 3, 22050, false, 16, 2, 44100},
    {"quantization 12 gives 16", [](AudioIn& a) { a.SetQuantization(12); }, 8192, 4, 22050, false, 16, 2, 44100},
    {"quantization 4 gives 8", [](AudioIn& a) { a.SetQuantization(4); }, 8192, 4, 22050, false, 8, 1, 22050},
    {"quantization 8 stays 8", [](AudioIn& a) { a.SetQuantization(8); }, 8192, 4, 22050, false, 8, 1, 22050},
    {"quantization 9 gives 16",
     [](AudioIn& a) {
       // 16 is the initial value, so the row first moves away from it. Otherwise a setter that
       // ignored 9 would pass as well.
       a.SetQuantization(8);
       a.SetQuantization(9);
     },
     8192, 4, 22050, false, 16, 2, 44100},
    {"the channel's mono setup",
     [](AudioIn& a) {
       a.SetFrameRate(11025);
       a.SetStereo(false);
       a.SetBufferSize(8192);
     },
     8192, 4, 11025, false, 16, 2, 22050},
    {"the channel's stereo compatibility setup",
     [](AudioIn& a) {
       // 32768 is a multiple of the 4-byte frame, so nothing is rounded off.
       a.SetFrameRate(22050);
       a.SetStereo(true);
       a.SetBufferSize(32768);
     },
     32768, 4, 22050, true, 16, 4, 88200},
    {"any frame rate is stored", [](AudioIn& a) { a.SetFrameRate(7); }, 8192, 4, 7, false, 16, 2, 14},
};

TEST(AudioInSetters, FollowTheirRules) {
  // Declared before the component, so it is destroyed after it. The other tests keep the same
  // order.
  DeliveryQueue queue;
  for (const SetterCase& c : kSetterCases) {
    SCOPED_TRACE(c.Name);
    // A new component for each row, so no setting leaks from one row into the next.
    AudioIn in(queue);
    c.Apply(in);
    EXPECT_EQ(in.BufferSize(), c.BufferSize);
    EXPECT_EQ(in.NumBuffers(), c.NumBuffers);
    EXPECT_EQ(in.FrameRate(), c.FrameRate);
    EXPECT_EQ(in.Stereo(), c.Stereo);
    EXPECT_EQ(in.Quantization(), c.Quantization);
    EXPECT_EQ(in.BlockAlign(), c.BlockAlign);
    EXPECT_EQ(in.AvgBytesPerSec(), c.AvgBytesPerSec);
    // No row sets a device, so the initial -1, the default input, must survive all the other
    // setters.
    EXPECT_EQ(in.WaveDevice(), -1);
    EXPECT_FALSE(in.DeviceOpen());
  }
}

// The setter does not check whether the device exists. That is found out in Start, as the live
// test with device 99 shows.
TEST(AudioInSetters, WaveDeviceIsStoredAsGiven) {
  DeliveryQueue queue;
  AudioIn in(queue);
  in.SetWaveDevice(7);
  EXPECT_EQ(in.WaveDevice(), 7);
  in.SetWaveDevice(-1);
  EXPECT_EQ(in.WaveDevice(), -1);
}

// ---------------------------------------------------------------------------
// Without a sound server

TEST(AudioInWithoutServer, StartFailsWithTheReason) {
  test_support::TempDir dir("kaz-nopulse");
  // The socket path lies in a new temporary directory where nothing listens, so the connection
  // fails even on a machine that has a running sound server.
  test_support::ScopedEnv noServer("PULSE_SERVER", "unix:" + (dir.Path() / "no-such-socket").string());
  DeliveryQueue queue;
  AudioIn in(queue);
  in.SetFrameRate(11025);
  EXPECT_FALSE(in.Start());
  // A backward search that starts at position 0 can match only there, so a result of 0 means that
  // the text begins with this prefix.
  EXPECT_EQ(in.LastError().rfind("Cannot connect to the sound server: ", 0), 0u) << in.LastError();
  // The prefix alone is not enough: some reason has to follow it.
  EXPECT_GT(in.LastError().size(), std::string("Cannot connect to the sound server: ").size());
  // A failed start must not leave the component half open.
  EXPECT_FALSE(in.DeviceOpen());
  EXPECT_FALSE(in.Recording());
}

// ---------------------------------------------------------------------------
// Live, against a private server

// Records every delivered buffer.
struct Recorder {
  struct Buffer {
    // Kept only to tell the buffers apart by address. The contents are read from Bytes, because
    // the memory behind this pointer is filled again later.
    const std::uint8_t* Data;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<Buffer> Buffers;
  // What the handler returns. True gives the buffer back for another round, false takes it out of
  // circulation.
  bool Answer = true;

  // The handler holds the recorder's address, so the recorder must not be moved or copied
  // elsewhere while buffers can still be delivered. Answer is read at each call, so changing it
  // also affects a handler that is already set.
  AudioIn::BufferEvent Handler() {
    return [this](const std::uint8_t* data, std::size_t size) {
      // Copies the bytes before returning, since the component reuses the memory afterwards.
      Buffers.push_back({data, std::vector<std::uint8_t>(data, data + size)});
      return Answer;
    };
  }
  std::size_t Count() const { return Buffers.size(); }
};

// One channel of interleaved samples.
std::vector<std::int16_t> ChannelOf(const std::vector<std::int16_t>& samples, unsigned channels, unsigned channel) {
  std::vector<std::int16_t> out;
  // With two channels, channel 1 takes samples 1, 3, 5 and so on; with one channel everything is
  // taken. The channel count must be at least 1, because a step of 0 would never reach the end.
  for (std::size_t i = channel; i < samples.size(); i += channels) out.push_back(samples[i]);
  return out;
}

// How far the samples are from the best-fitting sine of that frequency:
// residual RMS over signal RMS. A continuous tone gives almost 0; a jump in
// phase (audio lost or buffers out of order) gives much more.
double SineFitResidual(const std::vector<std::int16_t>& x, double frequency, double rate) {
  // Phase advance per sample in radians, about 0.50 for 880 Hz at 11025 Hz.
  const double w = 2 * std::numbers::pi * frequency / rate;
  // Sums for a least-squares fit of a cos + b sin. The two together can form a sine of any phase
  // and amplitude, so the start of the tone need not be known.
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, xx = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double c = std::cos(w * static_cast<double>(n));
    const double s = std::sin(w * static_cast<double>(n));
    cc += c * c;
    ss += s * s;
    cs += c * s;
    xc += x[n] * c;
    xs += x[n] * s;
    xx += static_cast<double>(x[n]) * x[n];
  }
  // Solves the two normal equations by Cramer's rule. The determinant is 0 for fewer than two
  // samples, so the result means something only for longer input.
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det;
  const double b = (xs * cc - xc * cs) / det;
  // The residual needs a second pass, because a and b are known only after the whole first one.
  double rr = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double r = x[n] - a * std::cos(w * static_cast<double>(n)) - b * std::sin(w * static_cast<double>(n));
    rr += r * r;
  }
  // Silence and empty input count as the worst fit. A silent stretch therefore fails a check for a
  // small residual instead of passing it.
  return xx > 0 ? std::sqrt(rr / xx) : 1.0;
}

class AudioInLive : public PulseSuite {
 protected:
  // A recording of 512-byte buffers (23 ms of 11025 Hz mono) from the null
  // sink's monitor: silence, arriving quickly.
  void SmallBuffers(AudioIn& in) {
    // Looked up again at each call, so a test that has set a bad device number can call this to
    // get back to a working one.
    in.SetWaveDevice(DeviceOf(PulseServer::kMonitorName));
    in.SetFrameRate(11025);
    in.SetStereo(false);
    // 512 bytes are 256 frames of 16-bit mono. The sample width and the count of four buffers stay
    // at their initial values.
    in.SetBufferSize(512);
  }
};

TEST_F(AudioInLive, UnknownDeviceNumberFailsAndLeavesTheComponentUsable) {
  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  in.SetOnBufferFilled(recorder.Handler());
  SmallBuffers(in);
  // Must come after SmallBuffers, which sets a valid device number.
  in.SetWaveDevice(99);
  EXPECT_FALSE(in.Start());
  EXPECT_EQ(in.LastError(), "Sound input device 99 does not exist");
  EXPECT_FALSE(in.DeviceOpen());

  // Only -1 stands for the default input. Other negative numbers are refused like any missing
  // device.
  in.SetWaveDevice(-7);
  EXPECT_FALSE(in.Start());
  EXPECT_EQ(in.LastError(), "Sound input device -7 does not exist");

  // The same component has to record after two failed starts, so neither failure may leave
  // anything behind that blocks it.
  SmallBuffers(in);
  ASSERT_TRUE(in.Start()) << in.LastError();
  EXPECT_TRUE(Pump(queue, [&] { return recorder.Count() >= 2; }));
  in.StopNow();
}

TEST_F(AudioInLive, SecondStartWhileOpenFails) {
  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  in.SetOnBufferFilled(recorder.Handler());
  SmallBuffers(in);
  ASSERT_TRUE(in.Start()) << in.LastError();
  // The refusal sets LastError but must not disturb the open device, which the checks below
  // confirm.
  EXPECT_FALSE(in.Start());
  EXPECT_EQ(in.LastError(), "Wave Input device is already open");
  // The first recording goes on.
  EXPECT_TRUE(in.DeviceOpen());
  EXPECT_TRUE(Pump(queue, [&] { return recorder.Count() >= 3; }));
  in.StopNow();
}

TEST_F(AudioInLive, StopNowDropsBuffersOnTheirWayAndAllowsARestart) {
  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  int starts = 0, stops = 0;
  in.SetOnBufferFilled(recorder.Handler());
  // The notifications arrive through the queue like the buffers, so the counters change only while
  // the queue is run.
  in.SetOnStart([&] { ++starts; });
  in.SetOnStop([&] { ++stops; });
  SmallBuffers(in);
  ASSERT_TRUE(in.Start()) << in.LastError();
  // Nobody drains: all four buffers fill and wait for the owner, behind the
  // start notification.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (queue.Pending() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  // Four buffers and the start notification. No further buffer can arrive, since all four are
  // waiting here.
  ASSERT_EQ(queue.Pending(), 5u);
  // A filled buffer still counts as queued until the owner has dealt with it.
  EXPECT_EQ(in.QueuedCount(), 4);

  // Closes at once, without the queue being run, although four deliveries are still waiting in it.
  in.StopNow();
  EXPECT_FALSE(in.DeviceOpen());
  EXPECT_FALSE(in.Recording());
  EXPECT_EQ(in.QueuedCount(), 0);
  queue.RunPending();
  // The waiting buffers are discarded when their turn comes, while the start and stop
  // notifications still arrive once each.
  EXPECT_EQ(recorder.Count(), 0u);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);

  // Nothing left over from the first recording may be delivered in the second or keep it from
  // starting.
  ASSERT_TRUE(in.Start()) << in.LastError();
  EXPECT_TRUE(Pump(queue, [&] { return recorder.Count() >= 3; }));
  EXPECT_EQ(starts, 2);
  in.StopNow();
  queue.RunPending();
  EXPECT_EQ(stops, 2);
}

TEST_F(AudioInLive, StopWhenDrainedDeliversNothingMoreAndClosesByItself) {
  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  int stops = 0;
  in.SetOnBufferFilled(recorder.Handler());
  in.SetOnStop([&] { ++stops; });
  SmallBuffers(in);
  ASSERT_TRUE(in.Start()) << in.LastError();
  ASSERT_TRUE(Pump(queue, [&] { return recorder.Count() >= 3; }));

  in.StopWhenDrained();
  // Taken before the queue runs again, so buffers that were already waiting there at the stop also
  // count as nothing more to deliver.
  const std::size_t delivered = recorder.Count();
  EXPECT_TRUE(in.DeviceOpen());  // the buffers at the device still have to come back
  // Closing depends on the queue: the last buffers have to come back through it before the device
  // closes.
  ASSERT_TRUE(Pump(queue, [&] { return !in.DeviceOpen(); }));
  EXPECT_EQ(recorder.Count(), delivered);
  EXPECT_FALSE(in.Recording());
  EXPECT_EQ(in.QueuedCount(), 0);
  // The device may already be closed while the stop notification is still waiting, so the queue is
  // run once more before counting.
  queue.RunPending();
  EXPECT_EQ(stops, 1);
}

// A handler that declines takes each buffer out of circulation: every
// buffer comes once, then the device closes by itself.
class AudioInDeclined : public AudioInLive, public ::testing::WithParamInterface<int> {};

TEST_P(AudioInDeclined, BuffersLeaveCirculationAndTheDeviceCloses) {
  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  // Set before Start, so that even the first buffer is declined.
  recorder.Answer = false;
  in.SetOnBufferFilled(recorder.Handler());
  SmallBuffers(in);
  in.SetNumBuffers(GetParam());
  ASSERT_TRUE(in.Start()) << in.LastError();
  // No stop is called anywhere in this test. The device closes because no buffer is left in
  // circulation.
  ASSERT_TRUE(Pump(queue, [&] { return !in.DeviceOpen(); }));
  PumpFor(queue, 200ms);  // nothing else may come
  ASSERT_EQ(recorder.Count(), static_cast<std::size_t>(GetParam()));
  // The count alone would also be right if one buffer came several times. Distinct addresses show
  // that each buffer came once.
  std::set<const std::uint8_t*> distinct;
  for (const auto& b : recorder.Buffers) distinct.insert(b.Data);
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(GetParam()));
}

// The whole range that SetNumBuffers accepts: lower requests become 2 and higher ones 4.
INSTANTIATE_TEST_SUITE_P(NumBuffers, AudioInDeclined, ::testing::Values(2, 3, 4));

// Live recording of a tone played into the null sink.
struct ToneCase {
  const char* Name;
  bool Stereo;
  // In bytes. The mono and stereo cases both come to 4096 frames, about 0.37 s, so the same counts
  // of tone buffers hold for each of them.
  int BufferSize;
  bool ByNumber;  // the monitor by its device number; else the default input
};

// GoogleTest finds this overload by its signature and prints the name in failure messages instead
// of the raw bytes.
void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.Name; }

class AudioInTone : public AudioInLive, public ::testing::WithParamInterface<ToneCase> {};

constexpr double kToneHz = 880.0;
// Used both for the file and for the recording, so one frame in the file matches one frame in the
// buffers.
constexpr int kRate = 11025;

TEST_P(AudioInTone, WholeBuffersInOrderCarryTheTone) {
  const ToneCase& c = GetParam();
  const unsigned channels = c.Stereo ? 2 : 1;
  test_support::TempDir dir("kaz-tone");
  const auto wav = dir.File("tone.wav");
  test_support::WriteWavFile(wav, test_support::TestSignal::Tone(kToneHz, 3.0, kRate, 1, 0.5));

  DeliveryQueue queue;
  AudioIn in(queue);
  Recorder recorder;
  in.SetOnBufferFilled(recorder.Handler());
  // Both ways must end at the same monitor; the default-input case gets there without naming a
  // device.
  in.SetWaveDevice(c.ByNumber ? DeviceOf(PulseServer::kMonitorName) : -1);
  ASSERT_GE(in.WaveDevice(), -1);
  in.SetFrameRate(kRate);
  in.SetStereo(c.Stereo);
  in.SetBufferSize(c.BufferSize);
  ASSERT_TRUE(in.Start()) << in.LastError();
  // Lets the recording run on silence first, so that the beginning of the tone is not missed.
  PumpFor(queue, 500ms);

  // Runs on its own thread because this one has to keep the queue going. With nobody handing
  // buffers back, all four would fill up and audio would be lost.
  auto player = std::async(std::launch::async, [&] {
    return Server().RunTool({"paplay", std::string("--device=") + PulseServer::kSinkName, wav.string()});
  });
  // A wait of 0 s only asks whether the player has finished, so pumping is never held up by it.
  ASSERT_TRUE(Pump(
      queue, [&] { return player.wait_for(0s) == std::future_status::ready; }, 60s));
  PumpFor(queue, 1500ms);  // the end of the tone is still on its way
  in.StopNow();
  // The count at the moment of the stop. Running the queue afterwards must not add to it.
  const std::size_t count = recorder.Count();
  queue.RunPending();
  EXPECT_EQ(recorder.Count(), count);
  ASSERT_EQ(player.get(), 0) << "paplay failed";

  // Whole buffers, cycling through the four in the order they were queued.
  ASSERT_GE(count, 8u);
  // At least 8 buffers means that the comparison with the buffer four places earlier is made for
  // one full round or more.
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(recorder.Buffers[i].Bytes.size(), static_cast<std::size_t>(c.BufferSize)) << "buffer " << i;
    if (i >= 4) {
      EXPECT_EQ(recorder.Buffers[i].Data, recorder.Buffers[i - 4].Data) << "buffer " << i;
    }
  }
  // The cycle check would also pass if a single buffer came every time, so the first four must
  // have different addresses.
  std::set<const std::uint8_t*> distinct;
  for (std::size_t i = 0; i < 4; ++i) distinct.insert(recorder.Buffers[i].Data);
  EXPECT_EQ(distinct.size(), 4u);

  // The buffers that lie wholly inside the tone (about 8 of 4096 frames).
  std::vector<std::vector<std::int16_t>> mono;
  for (const auto& b : recorder.Buffers) {
    const auto all = Samples16(b.Bytes);
    const auto left = ChannelOf(all, channels, 0);
    if (c.Stereo) {
      const auto right = ChannelOf(all, channels, 1);
      ASSERT_EQ(left, right) << "both sides of a mono tone are equal";
    }
    // One entry per delivered buffer, so an index here is also the index in recorder.Buffers.
    mono.push_back(left);
  }
  // Starts past the end, so that first stays out of range when no buffer is loud enough and the
  // check below fails.
  std::size_t first = mono.size(), last = 0;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    // The limit is about 4096. A full buffer of a sine at half amplitude has an RMS near 11585, so
    // a buffer counts as loud once roughly an eighth of it is tone.
    if (test_support::Rms(mono[i]) > 0.25 * 0.5 * 32767) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, mono.size()) << "no tone recorded";
  // Six loud buffers leave at least four inner ones and so three boundaries to test.
  ASSERT_GE(last - first + 1, 6u);
  // Inner buffers only: the first and last may be partly silent.
  std::vector<std::int16_t> tone;
  for (std::size_t i = first + 1; i < last; ++i) tone.insert(tone.end(), mono[i].begin(), mono[i].end());
  EXPECT_NEAR(test_support::DominantFrequency(tone, kRate, 100, 5000), kToneHz, 1.0);
  // Continuous across every buffer boundary: nothing lost, nothing swapped.
  for (std::size_t i = first + 1; i + 1 < last; ++i) {
    std::vector<std::int16_t> pair = mono[i];
    pair.insert(pair.end(), mono[i + 1].begin(), mono[i + 1].end());
    // One sample lost at the boundary shifts the phase by about 0.50 rad and leaves a residual
    // near 0.25, well above this limit.
    EXPECT_LT(SineFitResidual(pair, kToneHz, kRate), 0.05) << "buffers " << i << " and " << i + 1;
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, AudioInTone,
                         ::testing::Values(ToneCase{"mono_by_device_number", false, 8192, true},
                                           ToneCase{"stereo_by_device_number", true, 16384, true},
                                           ToneCase{"mono_default_input", false, 8192, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two components at once, each on its own source: the device number picks
// the source, and the tone shows up only where it was played.
TEST_F(AudioInLive, DeviceNumberSelectsTheSource) {
  const int module = LoadNullSink("kaz_other", "KazOtherSink");
  ASSERT_GE(module, 0);
  // Looked up only after the sink has been loaded, since its monitor is not there to be found
  // before.
  const int other = DeviceOf("kaz_other.monitor");
  const int test = DeviceOf(PulseServer::kMonitorName);
  // A negative number must not get through to the recordings: -1 would silently select the default
  // input.
  ASSERT_GE(other, 0);
  ASSERT_GE(test, 0);
  ASSERT_NE(other, test);

  test_support::TempDir dir("kaz-tone");
  const auto wav = dir.File("tone.wav");
  test_support::WriteWavFile(wav, test_support::TestSignal::Tone(kToneHz, 2.0, kRate, 1, 0.5));

  DeliveryQueue queue;
  // Both components share one queue, so one pump serves both recordings.
  AudioIn fromOther(queue), fromTest(queue);
  Recorder recordOther, recordTest;
  fromOther.SetOnBufferFilled(recordOther.Handler());
  fromTest.SetOnBufferFilled(recordTest.Handler());
  // The pairs hold pointers, so the loop sets up the two components themselves.
  for (auto [in, device] : {std::pair{&fromOther, other}, std::pair{&fromTest, test}}) {
    in->SetWaveDevice(device);
    in->SetFrameRate(kRate);
    in->SetBufferSize(8192);
    ASSERT_TRUE(in->Start()) << in->LastError();
  }
  auto player = std::async(std::launch::async, [&] {
    return Server().RunTool({"paplay", "--device=kaz_other", wav.string()});
  });
  EXPECT_TRUE(Pump(
      queue, [&] { return player.wait_for(0s) == std::future_status::ready; }, 60s));
  PumpFor(queue, 1500ms);
  EXPECT_EQ(player.get(), 0) << "paplay failed";
  // Both recordings end before the sink is unloaded, so no source disappears while it is still
  // being read.
  fromOther.StopNow();
  fromTest.StopNow();
  UnloadModule(module);

  auto loudest = [](const Recorder& r) {
    double best = 0;
    // Takes the loudest buffer, because those before and after the tone are silent. No buffers at
    // all give 0.
    for (const auto& b : r.Buffers) best = std::max(best, test_support::Rms(Samples16(b.Bytes)));
    return best;
  };
  EXPECT_GT(loudest(recordOther), 0.25 * 0.5 * 32767);
  // A small allowance for near silence, far below the 4096 or so that counts as tone.
  EXPECT_LT(loudest(recordTest), 100.0);
  // Without this, a recording that delivered nothing would pass as silent.
  EXPECT_FALSE(recordTest.Buffers.empty());
}

}  // namespace
}  // namespace kaz
