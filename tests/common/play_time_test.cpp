#include "common/play_time.h"

#include <gtest/gtest.h>

namespace kaz {
namespace {

struct PlayTimeCase {
  const char* name;
  double seconds;
  const char* expected;
};

class PlayTimeTextTest : public testing::TestWithParam<PlayTimeCase> {};

TEST_P(PlayTimeTextTest, FormatsMinutesAndTwoDigitSeconds) {
  EXPECT_EQ(PlayTimeText(GetParam().seconds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayTimeTextTest,
    testing::Values(PlayTimeCase{"Zero", 0.0, "0:00"}, PlayTimeCase{"Negative", -3.0, "0:00"},
                    PlayTimeCase{"ThreeOhSeven", 187.0, "3:07"}, PlayTimeCase{"RoundsDown", 59.4, "0:59"},
                    PlayTimeCase{"RoundsUpIntoMinute", 59.6, "1:00"}, PlayTimeCase{"HalfToEven", 62.5, "1:02"},
                    PlayTimeCase{"LongerThanAnHour", 3725.0, "62:05"}),
    [](const testing::TestParamInfo<PlayTimeCase>& info) { return info.param.name; });

TEST(KeysToSecondsTest, UsesTheHopOf128SamplesAt11025Hz) {
  EXPECT_DOUBLE_EQ(KeysToSeconds(11025), 128.0);
  EXPECT_EQ(PlayTimeText(KeysToSeconds(15500)), "3:00");
}

}  // namespace
}  // namespace kaz
