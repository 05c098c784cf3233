/*
 * Checks how a length in seconds becomes play time text and how a count of keys becomes seconds. A
 * table drives the text cases, covering rounding, the change from minutes to hours and values that
 * are negative, infinite or not a number. The last test feeds the key conversion into the text
 * conversion.
 */
#include "common/play_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kaz {
namespace {

struct PlayTimeCase {
  const char* name;
  double seconds;
  const char* expected;
};

class PlayTimeTextTest : public testing::TestWithParam<PlayTimeCase> {};

TEST_P(PlayTimeTextTest, FormatsMinutesOrHoursAndTwoDigitFields) {
  EXPECT_EQ(PlayTimeText(GetParam().seconds), GetParam().expected);
}

// Rounding comes before the split into fields: 59.6 becomes 60 and then 1:00. A half goes to the
// even second, so 62.5 gives 62 but 3599.5 gives 3600. Infinity is shown as 10^15 seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayTimeTextTest,
    testing::Values(PlayTimeCase{"Zero", 0.0, "0:00"}, PlayTimeCase{"Negative", -3.0, "0:00"},
                    PlayTimeCase{"ThreeOhSeven", 187.0, "3:07"}, PlayTimeCase{"RoundsDown", 59.4, "0:59"},
                    PlayTimeCase{"RoundsUpIntoMinute", 59.6, "1:00"}, PlayTimeCase{"HalfToEven", 62.5, "1:02"},
                    PlayTimeCase{"FiftyNineSeconds", 59.0, "0:59"},
                    PlayTimeCase{"LastSecondBeforeAnHour", 3599.0, "59:59"},
                    PlayTimeCase{"HalfASecondBeforeAnHourRoundsToIt", 3599.5, "1:00:00"},
                    PlayTimeCase{"OneHour", 3600.0, "1:00:00"}, PlayTimeCase{"LongerThanAnHour", 3725.0, "1:02:05"},
                    PlayTimeCase{"ThreeHoursAndThirtySixSeconds", 10836.0, "3:00:36"},
                    PlayTimeCase{"HundredHours", 360000.0, "100:00:00"},
                    PlayTimeCase{"ThirtyOneYears", 1e9, "277777:46:40"},
                    PlayTimeCase{"InfinityStopsAtTheLargestShownValue", HUGE_VAL, "277777777777:46:40"},
                    PlayTimeCase{"NotANumber", NAN, "0:00"}),
    [](const testing::TestParamInfo<PlayTimeCase>& info) { return info.param.name; });

TEST(KeysToSecondsTest, UsesTheHopOf128SamplesAt11025Hz) {
  EXPECT_DOUBLE_EQ(KeysToSeconds(11025), 128.0);
  // 15500 * 128 / 11025 is about 179.95 s, which rounds to 180.
  EXPECT_EQ(PlayTimeText(KeysToSeconds(15500)), "3:00");
}

}  // namespace
}  // namespace kaz
