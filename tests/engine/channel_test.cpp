/*
 * Drives the audio channels with fake neighbours to check how capture buffers become slots of a
 * ring and how the channel's state follows. Store converts one buffer into the slot at WriteSlot
 * and refuses it when the ring is too full; StoreBuffer adds the overrun handling, which resets
 * the channel and stores the buffer after all. Reset puts WriteSlot at 1 and ReadSlot at 0 and
 * fills the slots with low noise, so the tests store values that cannot pass for noise where they
 * look for leftovers. SetActive starts and stops the source and tells the history, and the capture
 * tests run the same path from a fake device's handlers.
 */
#include "engine/capture_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fake_message_box.h"
#include "engine/channel_fakes.h"
#include "store/capture_recording.h"

namespace kaz {
namespace {

using test::FakeActivitySink;
using test::FakeCaptureSource;
using test::StubChannelEngine;
using test::FakeClock;
using test::FakeMessageBox;
using test::FilledBuffer;
using test::PcmBytes;
using test::RecordingHistory;
using test::ScriptedChannel;

constexpr int kSlots = AudioChannel::kSlots;
constexpr int kSlotSamples = AudioChannel::kSlotSamples;

// Returns a copy, so a slot saved before a call can be compared with its contents after it.
std::vector<std::int16_t> SlotSamples(const AudioChannel& channel, int slot) {
  const auto begin = channel.Samples().begin() + static_cast<std::ptrdiff_t>(slot) * kSlotSamples;
  return {begin, begin + kSlotSamples};
}

// Wants at least one sample that differs from the first, so silence or a slot filled with one
// small value does not count as noise. A slot full of 1000 fails on the range.
bool LooksLikeNoise(const std::vector<std::int16_t>& slot) {
  const bool inRange = std::all_of(slot.begin(), slot.end(), [](int s) { return s >= -128 && s <= 127; });
  const auto distinct = std::count_if(slot.begin(), slot.end(), [&](int s) { return s != slot[0]; });
  return inRange && distinct > 0;
}

// ---------------------------------------------------------------------------
// Conversion of capture buffers into slots.

struct ConversionCase {
  std::string name;
  bool compatibility;
  int splitMode;
  // The buffer size the capture delivers in this mode.
  std::size_t bufferBytes;
  // The first samples of the buffer, interleaved as captured.
  std::vector<int> head;
  // The first samples of the slot they must give.
  std::vector<int> expected;
};

// Makes googletest print the case's name in a failure instead of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class StoreConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StoreConversionTest, ConvertsOneBufferIntoExactlyOneSlot) {
  const ConversionCase& c = GetParam();
  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  const bool compatibility = c.compatibility;
  // The callback refers to the local flag, which is declared before the channel and so outlives
  // it.
  auto channel = std::make_unique<ScriptedChannel>(
      0, c.splitMode, "Line", ChannelServices{engine, activity, clock, [&] { return compatibility; }});
  channel->Reset();
  // Reset has just filled this slot with noise, so a spill of 1000s from the oversized buffer
  // would show as a difference.
  const std::vector<std::int16_t> slot2Before = SlotSamples(*channel, 2);

  // The buffer is twice the configured size: everything past the first 4096
  // output samples must be cut off, not spill into the next slot. The rest of
  // the samples carry 1000, which every mode keeps as 1000.
  std::vector<int> samples(c.bufferBytes, 1000);
  std::copy(c.head.begin(), c.head.end(), samples.begin());
  ASSERT_TRUE(channel->Store(PcmBytes(samples).data(), c.bufferBytes * 2));

  const std::vector<std::int16_t> slot = SlotSamples(*channel, 1);
  std::vector<int> expected(kSlotSamples, 1000);
  std::copy(c.expected.begin(), c.expected.end(), expected.begin());
  EXPECT_THAT(std::vector<int>(slot.begin(), slot.end()), ::testing::ElementsAreArray(expected));
  EXPECT_EQ(SlotSamples(*channel, 2), slot2Before) << "the next slot must stay untouched";
  EXPECT_EQ(channel->WriteSlot(), 2);
  EXPECT_TRUE(channel->HasData());
  EXPECT_EQ(channel->SlotTime(1), FakeClock::kStart);
  EXPECT_EQ(engine.slotsStored, 1);
}

// Whole mode uses all samples; split modes 1 and 2 take the even and the odd positions of the
// interleaved pairs. Compatibility mode also averages two neighbouring samples of the chosen
// channel: in CompatibilityLeft, 3 and -6 give -1, skipping the 9s. The pairs at the limits need a
// sum wider than 16 bits: 32767 + 32767 = 65534 must give 32767, and -32768 + -32767 = -65535 must
// give -32767.
INSTANTIATE_TEST_SUITE_P(
    AllModes, StoreConversionTest,
    ::testing::Values(
        ConversionCase{"NormalWhole", false, 0, 8192, {1, -2, 32767, -32768, 256, -256}, {1, -2, 32767, -32768, 256, -256}},
        ConversionCase{"NormalLeft", false, 1, 16384, {5, -7, -32768, 32767, 300, 1}, {5, -32768, 300}},
        ConversionCase{"NormalRight", false, 2, 16384, {5, -7, -32768, 32767, 300, 1}, {-7, 32767, 1}},
        // Halving truncates toward zero: 3 + -6 gives -1, -3 + 0 gives -1.
        ConversionCase{"CompatibilityWhole", true, 0, 16384,
                       {3, -6, -3, 0, 32767, 32767, -32768, -32767, 5, 4}, {-1, -1, 32767, -32767, 4}},
        ConversionCase{"CompatibilityLeft", true, 1, 32768,
                       {3, 9, -6, 9, -32768, 1, -32768, 1, 7, 0, 8, 0}, {-1, -32768, 7}},
        ConversionCase{"CompatibilityRight", true, 2, 32768,
                       {9, 3, 9, -6, 1, 7, 2, 8, 0, -1, 0, -2}, {-1, 7, -1}}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The ring: full rule, overrun and reset.

class ChannelRingTest : public ::testing::Test {
 protected:
  // The channel keeps using these fakes, so it is declared after them: they are built before it
  // and destroyed after it.
  ChannelRingTest()
      : channel(std::make_unique<ScriptedChannel>(
            0, 0, "Line in", ChannelServices{engine, activity, clock, [] { return false; }, &history})) {
    channel->Reset();
  }

  // In normal whole mode 8192 bytes are 4096 samples, exactly one slot. Goes to Store directly, so
  // a full ring shows as false instead of starting the overrun handling.
  bool StoreValue(int value) {
    const auto buffer = FilledBuffer(8192, value);
    return channel->Store(buffer.data(), buffer.size());
  }

  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  RecordingHistory history;
  std::unique_ptr<ScriptedChannel> channel;
};

TEST_F(ChannelRingTest, KeepsFourteenSlotsFreeAheadOfTheReader) {
  // Writing begins at slot 1, so 27 buffers fill slots 1 to 27 and leave WriteSlot at 28.
  for (int i = 0; i < 27; ++i) ASSERT_TRUE(StoreValue(i)) << "buffer " << i;
  EXPECT_EQ(channel->WriteSlot(), 28);
  const auto slot28 = SlotSamples(*channel, 28);
  EXPECT_FALSE(StoreValue(99)) << "(28 + 14) mod 42 = 0 = ReadSlot: full";
  EXPECT_EQ(channel->WriteSlot(), 28);
  EXPECT_EQ(SlotSamples(*channel, 28), slot28) << "a refused buffer stores nothing";
  EXPECT_EQ(engine.slotsStored, 27);

  // The reader frees slots; the limit follows it around the end of the ring.
  for (int i = 0; i < 10; ++i) channel->AdvanceRead();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(StoreValue(i)) << "buffer after advance " << i;
  EXPECT_EQ(channel->WriteSlot(), 38);
  EXPECT_FALSE(StoreValue(99)) << "(38 + 14) mod 42 = 10 = ReadSlot";
  // Four freed slots let the writer fill 38 to 41 and wrap. The ring is then full again: (0 + 14)
  // mod 42 = 14 = ReadSlot.
  for (int i = 0; i < 4; ++i) channel->AdvanceRead();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(StoreValue(i));
  EXPECT_EQ(channel->WriteSlot(), 0) << "WriteSlot wraps from 41 to 0";
  EXPECT_EQ(channel->ReadSlot(), 14);
}

TEST_F(ChannelRingTest, OverrunReportsResetsAndStoresTheBufferInSlotOne) {
  for (int i = 0; i < 27; ++i) ASSERT_TRUE(StoreValue(i));
  channel->Recognition().Detection.Title = "Playing";
  channel->Recognition().Detection.Serial = 17;
  // Moves the clock away from the time of the earlier buffers, so the checks below can tell that
  // the report and slot 1 carry the time of the overrun.
  clock.AdvanceSeconds(10);

  const auto buffer = FilledBuffer(8192, 4242);
  // True although the ring is full: the caller sees an accepted buffer, and only the activity line
  // tells of the lost audio.
  EXPECT_TRUE(channel->StoreBuffer(buffer.data(), buffer.size()));

  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].text, "Line in: Buffer overrun");
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
  EXPECT_EQ(activity.lines[0].time, clock.now);
  EXPECT_EQ(channel->ReadSlot(), 0);
  EXPECT_EQ(channel->WriteSlot(), 2);
  EXPECT_THAT(SlotSamples(*channel, 1), ::testing::Each(4242));
  EXPECT_EQ(channel->SlotTime(1), clock.now);
  EXPECT_TRUE(LooksLikeNoise(SlotSamples(*channel, 0)));
  // Slot 2 held the constant 1 from the second buffer, which LooksLikeNoise rejects, so passing
  // here means it was filled anew.
  EXPECT_TRUE(LooksLikeNoise(SlotSamples(*channel, 2))) << "the earlier audio is gone";
  EXPECT_TRUE(channel->Recognition().Detection.IsNone());
  EXPECT_TRUE(channel->Recognition().Detection.Title.empty());
}

TEST_F(ChannelRingTest, OverrunDuringAnAcknowledgedPauseIsSilent) {
  // An acknowledged pause suppresses the report alone; the reset and the storing in slot 1 still
  // happen.
  engine.acknowledged = true;
  for (int i = 0; i < 27; ++i) ASSERT_TRUE(StoreValue(i));
  const auto buffer = FilledBuffer(8192, 7);
  EXPECT_TRUE(channel->StoreBuffer(buffer.data(), buffer.size()));
  EXPECT_TRUE(activity.lines.empty());
  EXPECT_EQ(channel->WriteSlot(), 2) << "the channel is still reset";
  EXPECT_THAT(SlotSamples(*channel, 1), ::testing::Each(7));
}

// Gives each part of the state a value that Reset would not leave there, then checks which are
// cleared and which stay. The kept ones matter as much: KeyWrite, the slot times and the remaining
// detection fields must survive.
TEST_F(ChannelRingTest, ResetEmptiesTheRecognitionStateButKeepsTheRest) {
  CaptureRecording recording("clip");
  channel->Recognition().History[0].SongServer = recording.Fingerprint();
  channel->Recognition().History[0].ErrorRate = 12;
  channel->Recognition().History[5].KeyOffset = -9;
  channel->Recognition().WeakBits.fill(0x3FFFFFFF);
  channel->Recognition().AnnouncedSerial = 4;
  channel->Recognition().Detection = DetectionRecord{"Song", "1:00", 4, 3.5f, 200.0f, 45000.0, 0};
  channel->Recognition().KeyWrite = 77;
  channel->Recognition().StepCount = 2;
  channel->SetSlotTime(5, 123.0);
  // Moves ReadSlot to 1, so finding it at 0 afterwards proves that Reset set it back.
  channel->AdvanceRead();
  const auto keysBefore = channel->Recognition().KeyRing;
  // Both counts are read in the same way, so the difference of one is the reference held by
  // History[0].
  const long references = recording.Fingerprint().use_count();

  channel->Reset();

  EXPECT_EQ(recording.Fingerprint().use_count(), references - 1) << "the history's reference is released";
  for (const FoundItem& item : channel->Recognition().History) {
    EXPECT_EQ(item.SongServer, nullptr);
    EXPECT_EQ(item.ErrorRate, 0);
    EXPECT_EQ(item.KeyOffset, 0);
  }
  EXPECT_THAT(channel->Recognition().WeakBits, ::testing::Each(0u));
  EXPECT_EQ(channel->Recognition().AnnouncedSerial, kNoClipSerial);
  EXPECT_TRUE(channel->Recognition().Detection.Title.empty());
  EXPECT_EQ(channel->Recognition().Detection.Serial, kNoClipSerial);
  EXPECT_EQ(channel->Recognition().Detection.PositionText, "1:00") << "the other detection fields keep their values";
  EXPECT_EQ(channel->Recognition().Detection.Duration, 200.0f);
  EXPECT_EQ(channel->WriteSlot(), 1);
  EXPECT_EQ(channel->ReadSlot(), 0);
  EXPECT_EQ(channel->Recognition().StepCount, 0);
  EXPECT_EQ(channel->Recognition().KeyWrite, 77);
  EXPECT_EQ(channel->SlotTime(5), 123.0);
  EXPECT_NE(channel->Recognition().KeyRing, keysBefore) << "fresh random keys";
  for (int slot = 0; slot < kSlots; ++slot) EXPECT_TRUE(LooksLikeNoise(SlotSamples(*channel, slot))) << slot;
}

// ---------------------------------------------------------------------------
// Switching on and off.

TEST_F(ChannelRingTest, SwitchingOffAndOnStartsAfresh) {
  channel->SetActive(true);
  ASSERT_TRUE(channel->Active());
  EXPECT_EQ(channel->starts, 1);
  // These values lie outside the noise range, so a slot left over from the first run would fail
  // the noise check at the end.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(StoreValue(1000 + i));
  channel->AdvanceRead();
  CaptureRecording recording("clip");
  channel->Recognition().History[1].SongServer = recording.Fingerprint();
  channel->Recognition().Detection.Title = "Song";
  channel->Recognition().Detection.Serial = 9;
  channel->Recognition().AnnouncedSerial = 9;
  channel->Recognition().Integrity = 60;
  channel->Recognition().Signal = 45;

  channel->SetActive(false);
  EXPECT_FALSE(channel->Active());
  EXPECT_EQ(channel->stops, 1);
  // Switching off already clears the levels and the announced serial, without waiting for the
  // reset at the next start.
  EXPECT_EQ(channel->Recognition().Integrity, 0);
  EXPECT_EQ(channel->Recognition().Signal, 0);
  EXPECT_EQ(channel->Recognition().AnnouncedSerial, kNoClipSerial);

  channel->SetActive(true);
  EXPECT_TRUE(channel->Active());
  EXPECT_EQ(channel->starts, 2);
  EXPECT_EQ(channel->WriteSlot(), 1);
  EXPECT_EQ(channel->ReadSlot(), 0);
  EXPECT_TRUE(std::all_of(channel->Recognition().History.begin(), channel->Recognition().History.end(),
                          [](const FoundItem& item) { return item.SongServer == nullptr; }));
  EXPECT_TRUE(channel->Recognition().Detection.Title.empty());
  EXPECT_TRUE(channel->Recognition().Detection.IsNone());
  for (int slot = 0; slot < kSlots; ++slot) EXPECT_TRUE(LooksLikeNoise(SlotSamples(*channel, slot))) << slot;
  // Switching on gives one Step; switching off gives Flush and then Step. On, off and on again
  // therefore make four calls in this order.
  EXPECT_EQ(history.calls, (std::vector<std::string>{"Step 0", "Flush 0", "Step 0", "Step 0"}));
}

TEST_F(ChannelRingTest, SwitchingToTheCurrentStateDoesNothing) {
  // A new channel is off, so this call must not stop a source that was never started.
  channel->SetActive(false);
  EXPECT_EQ(channel->stops, 0);
  channel->SetActive(true);
  ASSERT_TRUE(StoreValue(5));
  channel->SetActive(true);
  EXPECT_EQ(channel->starts, 1);
  // The buffer stored between the two calls moved WriteSlot to 2; another reset would have put it
  // back to 1.
  EXPECT_EQ(channel->WriteSlot(), 2) << "no second reset";
  EXPECT_EQ(history.calls, (std::vector<std::string>{"Step 0"}));
}

// The exception must not leave SetActive. The history gets no Step, since the channel never came
// on.
TEST_F(ChannelRingTest, ASourceThatThrowsOnStartLeavesTheChannelOff) {
  channel->failStart = true;
  channel->SetActive(true);
  EXPECT_FALSE(channel->Active());
  EXPECT_EQ(channel->stops, 1) << "the half-started source is stopped";
  EXPECT_TRUE(history.calls.empty());
}

TEST(ChannelWithoutHistoryTest, SwitchesOnAndOffWithoutAHistory) {
  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  // Passes no history, so SetActive must manage without one both ways, although switching off
  // would otherwise flush it.
  auto channel = std::make_unique<ScriptedChannel>(3, 0, "Line", ChannelServices{engine, activity, clock, {}});
  channel->SetActive(true);
  EXPECT_TRUE(channel->Active());
  channel->SetActive(false);
  EXPECT_FALSE(channel->Active());
  EXPECT_EQ(channel->Number(), 3);
}

// ---------------------------------------------------------------------------
// CaptureChannel and its capture source.

struct SourceCase {
  std::string name;
  bool compatibility;
  int splitMode;
  int rate;
  bool stereo;
  int bufferBytes;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class StartSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(StartSourceTest, ConfiguresTheCaptureForTheModeAndStartsIt) {
  const SourceCase& c = GetParam();
  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  FakeMessageBox messages;
  auto capture = std::make_unique<FakeCaptureSource>();
  // Taken before the pointer is moved into the channel, which then owns the source; the reference
  // is good as long as the channel lives.
  FakeCaptureSource& source = *capture;
  const bool compatibility = c.compatibility;
  auto channel = std::make_unique<CaptureChannel>(0, c.splitMode, "Line",
                                            ChannelServices{engine, activity, clock, [&] { return compatibility; }},
                                            std::move(capture), messages);
  // Changes a copy of the device and hands it back through SetSource while the channel is still
  // off, so the start below has to pick it up. The fake's device begins at -2, so 3 can only come
  // from the channel.
  DeviceInfo device = channel->Device();
  device.DeviceID = 3;
  channel->SetSource(device, c.splitMode);

  channel->SetActive(true);

  EXPECT_EQ(source.waveDevice, 3);
  EXPECT_EQ(source.frameRate, c.rate);
  EXPECT_EQ(source.stereo, c.stereo);
  EXPECT_EQ(source.bufferSize, c.bufferBytes);
  EXPECT_EQ(source.starts, 1);
  EXPECT_TRUE(messages.shown.empty());

  // A buffer of the configured size fills exactly one slot.
  EXPECT_TRUE(source.Deliver(FilledBuffer(static_cast<std::size_t>(c.bufferBytes), -300)));
  EXPECT_EQ(channel->WriteSlot(), 2);
  EXPECT_THAT(SlotSamples(*channel, 1), ::testing::Each(-300));
}

INSTANTIATE_TEST_SUITE_P(AllModes, StartSourceTest,
                         ::testing::Values(SourceCase{"NormalWhole", false, 0, 11025, false, 8192},
                                           SourceCase{"NormalLeft", false, 1, 11025, true, 16384},
                                           SourceCase{"NormalRight", false, 2, 11025, true, 16384},
                                           SourceCase{"CompatibilityWhole", true, 0, 22050, false, 16384},
                                           SourceCase{"CompatibilityLeft", true, 1, 22050, true, 32768},
                                           SourceCase{"CompatibilityRight", true, 2, 22050, true, 32768}),
                         [](const auto& info) { return info.param.name; });

class CaptureChannelTest : public ::testing::Test {
 protected:
  // Keeps a plain pointer to the source before ownership passes to the channel, so `source` must
  // not be used once the channel is gone. The empty braces stand in the place of the compatibility
  // callback, and the channel then works in normal mode, where 8192 bytes fill a slot.
  CaptureChannelTest() {
    auto capture = std::make_unique<FakeCaptureSource>();
    source = capture.get();
    channel = std::make_unique<CaptureChannel>(0, 0, "Line", ChannelServices{engine, activity, clock, {}, &history},
                                         std::move(capture), messages);
  }

  StubChannelEngine engine;
  FakeActivitySink activity;
  FakeClock clock;
  FakeMessageBox messages;
  RecordingHistory history;
  FakeCaptureSource* source = nullptr;
  std::unique_ptr<CaptureChannel> channel;
};

// A capture that returns false from Start is treated differently from a source that throws: the
// error text is shown in a message box, the channel stays on and the history still gets its Step.
TEST_F(CaptureChannelTest, ACaptureThatCannotStartIsShownAndTheChannelStaysOn) {
  source->startSucceeds = false;
  source->lastError = "Device or resource busy";
  channel->SetActive(true);
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"Device or resource busy"}));
  EXPECT_TRUE(channel->Active());
  EXPECT_EQ(channel->WriteSlot(), 1) << "no audio arrives";
  EXPECT_EQ(history.calls, (std::vector<std::string>{"Step 0"}));
}

// Notes how often it was stopped when it is destroyed.
class ProbeCaptureSource : public FakeCaptureSource {
 public:
  // The count goes to a variable outside the object, because the source itself is gone by the time
  // the test can look.
  explicit ProbeCaptureSource(int& stopsSeen) : stopsSeen_(stopsSeen) {}
  ~ProbeCaptureSource() override { stopsSeen_ = stops; }

 private:
  int& stopsSeen_;
};

TEST_F(CaptureChannelTest, SwitchingOffStopsTheCaptureAndDestructionStopsItToo) {
  channel->SetActive(true);
  channel->SetActive(false);
  EXPECT_EQ(source->stops, 1);

  // Stays -1 if the source is never destroyed, which tells that apart from a source destroyed
  // without a stop.
  int stopsAtDestruction = -1;
  {
    // This channel is never switched on, so the single stop counted can only come from its
    // destruction.
    CaptureChannel other(1, 0, "Other", ChannelServices{engine, activity, clock, {}},
                   std::make_unique<ProbeCaptureSource>(stopsAtDestruction), messages);
  }
  EXPECT_EQ(stopsAtDestruction, 1);
}

TEST_F(CaptureChannelTest, BuffersFromTheCaptureGoThroughTheOverrunHandling) {
  channel->SetActive(true);
  // The first 27 buffers fill the ring; the 28th, with the value 27, meets the overrun, so that
  // value ends up in slot 1 and WriteSlot at 2.
  for (int i = 0; i < 28; ++i) EXPECT_TRUE(source->Deliver(FilledBuffer(8192, i))) << "always re-queued";
  EXPECT_EQ(activity.Count("Line: Buffer overrun"), 1);
  EXPECT_EQ(channel->WriteSlot(), 2);
  EXPECT_THAT(SlotSamples(*channel, 1), ::testing::Each(27));
}

// A lost input is told once by the source; the channel reports it, forgets
// what it heard (so that the history can close the entry) and stays on.
TEST_F(CaptureChannelTest, ALostInputIsReportedAndTheChannelStartsAfreshButStaysOn) {
  channel->SetActive(true);
  for (int i = 0; i < 5; ++i) source->Deliver(FilledBuffer(8192, 100));
  channel->Recognition().Detection.Title = "Playing";
  channel->Recognition().Detection.Serial = 9;
  clock.AdvanceSeconds(3);

  // Calling an empty std::function would throw, so the test first makes sure that the channel has
  // set the handler.
  ASSERT_TRUE(source->lostHandler);
  source->lostHandler("Connection terminated");
  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].text, "Line: Sound input lost: Connection terminated");
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
  EXPECT_EQ(activity.lines[0].time, clock.now);
  EXPECT_TRUE(channel->Recognition().Detection.Title.empty());
  // Back at 1 after five stored buffers: the loss resets the ring as an overrun does, but there is
  // no buffer to store afterwards.
  EXPECT_EQ(channel->WriteSlot(), 1);
  EXPECT_TRUE(channel->Active());
  EXPECT_EQ(source->stops, 0) << "the source keeps trying";

  ASSERT_TRUE(source->backHandler);
  source->backHandler();
  ASSERT_EQ(activity.lines.size(), 2u);
  EXPECT_EQ(activity.lines[1].text, "Line: Sound input back");
  EXPECT_EQ(activity.lines[1].kind, ActivityKind::Information);
}

}  // namespace
}  // namespace kaz
