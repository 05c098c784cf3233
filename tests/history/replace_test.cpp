/*
 * Checks Replace(), which substitutes placeholders in a format string from a list that alternates
 * placeholder and value. One table of cases runs through a parameterised test; separate tests
 * cover a list of odd length and the overload that takes pairs. The cases pin down that pairs are
 * applied one after another to the text so far, so the order of the list decides the result.
 */
#include "history/replace.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kaz {
namespace {

struct ReplaceCase {
  const char* name;
  const char* format;
  std::vector<std::string> list;
  const char* expected;
};

// With "%title at %time" the first pair gives "Song %time at %time", and the second then fills
// both places. Within one pair the search goes on behind the inserted value: "%%tt" with "%" for
// "%t" becomes "%%t" and stays so, although a new "%t" has formed.
const std::vector<ReplaceCase> kReplaceCases = {
    {"EveryOccurrence", "%title / %title", {"%title", "X"}, "X / X"},
    {"IgnoresCase", "%TITLE %Title %title", {"%title", "x"}, "x x x"},
    {"PlaceholderGivenInCapitals", "%title", {"%TITLE", "x"}, "x"},
    {"LaterPairSubstitutesInsideEarlierValue", "%title at %time", {"%title", "Song %time", "%time", "12:00"},
     "Song 12:00 at 12:00"},
    {"EarlierPairDoesNotSeeLaterValue", "%time %title", {"%title", "T", "%time", "%title"}, "%title T"},
    {"SearchContinuesBehindInsertedValue", "a%xb%x", {"%x", "%x%x"}, "a%x%xb%x%x"},
    {"ValueFormingPlaceholderWithNeighbourIsNotRescanned", "%%tt", {"%t", "%"}, "%%t"},
    {"PrefixPlaceholderAlsoMatchesLongerName", "%titles", {"%title", "A"}, "As"},
    {"NoPlaceholderLeavesFormat", "fixed;line", {"%title", "A"}, "fixed;line"},
    {"EmptyListLeavesFormat", "%title", {}, "%title"},
    {"ValueWithSeparatorsUnchanged", "%title;%end", {"%title", "a;b \"c\"", "%end", "1:00"}, "a;b \"c\";1:00"},
    {"NonAsciiBytesKept", "%TITLE", {"%title", "Mot\xC3\xB6rhead"}, "Mot\xC3\xB6rhead"},
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, Substitutes) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(Replace(c.format, c.list), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Replace, OddListIsRejected) {
  try {
    Replace("%title", std::vector<std::string>{"%title", "A", "%end"});
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Replace(): Argument count must be even.");
  }
}

TEST(Replace, PairsGiveTheSameAsFlatList) {
  const std::vector<std::string> flat = {"%title", "x %time", "%time", "9"};
  const PlaceholderList pairs = {{"%title", "x %time"}, {"%time", "9"}};
  EXPECT_EQ(Replace("%Title|%TIME", pairs), Replace("%Title|%TIME", flat));
  EXPECT_EQ(Replace("%Title|%TIME", pairs), "x 9|9");
}

}  // namespace
}  // namespace kaz
