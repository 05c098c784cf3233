// The memory listing's duration field: unchanged under an hour, real hours
// from an hour on, always hours, minutes and seconds.
#include "app/memory_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "common/play_time.h"
#include "store/fingerprint_data.h"

namespace kaz::test {
namespace {

// One duration in its three forms. The seconds go through PlayTimeText to give the shown text, and
// that text, not the number, is what ListingDurationField turns into the field.
struct DurationCase {
  const char* name;
  double seconds;
  const char* shown;  // in the list
  const char* field;  // in the listing
};

// Three shapes occur. Under an hour the text gets "00:" in front and its minutes stay unpadded, so
// 187 s is 3:07 and then 00:3:07. A one-digit hour gets a leading zero, as 3:00:36 becomes
// 03:00:36. Longer hours pass unchanged: 1e9 s is 277777 h and 2800 s over, which is 46:40.
const std::vector<DurationCase> kDurationCases = {
    {"Zero", 0.0, "0:00", "00:0:00"},
    {"FiftyNineSeconds", 59.0, "0:59", "00:0:59"},
    {"ThreeMinutesSeven", 187.0, "3:07", "00:3:07"},
    {"LastSecondBeforeAnHour", 3599.0, "59:59", "00:59:59"},
    {"OneHour", 3600.0, "1:00:00", "01:00:00"},
    {"ThreeHoursAndThirtySixSeconds", 10836.0, "3:00:36", "03:00:36"},
    {"HundredHours", 360000.0, "100:00:00", "100:00:00"},
    {"ThirtyOneYears", 1e9, "277777:46:40", "277777:46:40"},
};

// GoogleTest prints this name in failure messages; without it the struct would appear as raw
// bytes.
void PrintTo(const DurationCase& c, std::ostream* out) { *out << c.name; }

class ListingDurationTest : public ::testing::TestWithParam<DurationCase> {};

// The field is made from the computed text rather than from c.shown, so the two functions are
// tested as the chain they form in the listing.
TEST_P(ListingDurationTest, ListShowsHoursAndListingKeepsThreeFields) {
  const DurationCase& c = GetParam();
  const std::string shown = PlayTimeText(c.seconds);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(ListingDurationField(shown), c.field);
}

INSTANTIATE_TEST_SUITE_P(Durations, ListingDurationTest, ::testing::ValuesIn(kDurationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that holds no hours is not checked for being a time at all: the prefix goes in front of
// whatever arrives.
TEST(ListingDurationField, TextOfAnotherShapeIsWrittenBehindTheZeroHours) {
  EXPECT_EQ(ListingDurationField(""), "00:");
  EXPECT_EQ(ListingDurationField("ended"), "00:ended");
}

// From the fingerprint's key count through the list's text to the line.
TEST(MemoryListingLines, ClipsOfAnHourAndMoreAreListedWithRealHours) {
  FakeActivitySink activity;
  FakeClock clock;
  FakeClipView clips;
  CountingEnginePause pause;
  FingerprintSlots list(activity, clock, clips, pause);
  // The slot number from NewEntry ties path, fingerprint and list row together. The fingerprint is
  // moved into the list, so its name and keys must be set before that.
  const auto load = [&](const std::string& name, int keyCount) {
    auto fingerprint = std::make_shared<FingerprintData>();
    fingerprint->SetName(name);
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(keyCount));
    // Multiplying by an odd constant modulo 2^32 is one-to-one, so no two keys are equal and the
    // key count is exactly keyCount.
    for (int i = 0; i < keyCount; ++i) keys[static_cast<std::size_t>(i)] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
    fingerprint->AddKeys(keys);
    const int slot = list.NewEntry(false);
    list.SetPath(slot, "/clips/" + name + ".kaf");
    list.StoreFingerprint(slot, std::move(fingerprint));
    list.AddToList(slot);
  };
  // 5082, 309992, 310078 and 933328 keys are 59.0, 3599.0, 3600.0 and
  // 10836.0 seconds, each to the nearest second.
  load("Jingle", 5082);
  load("Hour less a second", 309992);
  load("Hour", 310078);
  load("Three hours", 933328);

  // The durations are the texts the view was given, so a wrong key count conversion shows up in
  // the final lines.
  std::vector<ListedClip> listed;
  for (const auto& item : clips.items) listed.push_back({item.slot, item.duration});
  EXPECT_EQ(MemoryListingLines(list, listed),
            (std::vector<std::string>{"Sound clips (4)", "[ENABLED];Jingle;/clips/Jingle.kaf;00:0:59",
                                      "[ENABLED];Hour less a second;/clips/Hour less a second.kaf;00:59:59",
                                      "[ENABLED];Hour;/clips/Hour.kaf;01:00:00",
                                      "[ENABLED];Three hours;/clips/Three hours.kaf;03:00:36"}));
}

}  // namespace
}  // namespace kaz::test
