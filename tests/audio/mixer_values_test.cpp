// The mixer dialog's arithmetic: slider positions of faders and the reading
// of number fields with their messages.
#include "audio/mixer_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kaz {
namespace {

// ---------------------------------------------------------------------------
// Faders

struct FaderCase {
  const char* Name;
  // Minimum, maximum and step count. A step count of 0 asks for one position per value.
  FaderScale Scale;
  // How many positions the slider has. For a step count of 0 this is maximum - minimum + 1, so 0
  // to 65535 gives 65536.
  std::int64_t Steps;
  // Counted from the top: 0 is the maximum and Steps - 1 the minimum.
  std::int64_t Position;  // a slider position ...
  std::int64_t Value;     // ... and the value it writes
};

TEST(FaderScale, PositionsAndWrittenValues) {
  // A position covers (maximum - minimum + 1) / steps values and writes the lowest of them. For
  // -100 to 99 in 4 steps the width is 50, and position 2 is one above the bottom, so it writes
  // -100 + 50 = -50. The top is an exception and writes the maximum itself, so that full volume
  // can be reached.
  const std::vector<FaderCase> cases = {
      {"step count 0: one position per value", {0, 65535, 0}, 65536, 1, 65534},
      {"step count 0: the top is the maximum", {0, 65535, 0}, 65536, 0, 65535},
      {"step count 0: the bottom is the minimum", {0, 65535, 0}, 65536, 65535, 0},
      {"32 steps: position 16 writes 65536 / 32 x 15", {0, 65535, 32}, 32, 16, 30720},
      {"32 steps: top", {0, 65535, 32}, 32, 0, 65535},
      {"32 steps: bottom", {0, 65535, 32}, 32, 31, 0},
      {"32 steps: one above the bottom", {0, 65535, 32}, 32, 30, 2048},
      {"negative bounds", {-100, 100, 0}, 201, 100, 0},
      {"negative bounds, 4 steps", {-100, 99, 4}, 4, 2, -50},
      {"the server's volume range, one position per unit", {0, 65536, 0}, 65537, 32768, 32768},
  };
  for (const FaderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FaderSteps(c.Scale), c.Steps);
    EXPECT_EQ(FaderValue(c.Scale, c.Position), c.Value);
    // A written value shows at the position that wrote it.
    EXPECT_EQ(FaderPosition(c.Scale, c.Value), c.Position);
  }
}

TEST(FaderScale, ValuesBetweenPositionsShowAtTheLowerOne) {
  const FaderScale scale{0, 65535, 32};
  // 30720 .. 32767 all show at position 16; 32768 is the next position up.
  EXPECT_EQ(FaderPosition(scale, 30720), 16);
  // 32767 / 2048 is just under 16, so it counts as 15 whole widths above the bottom: 31 - 15 = 16.
  EXPECT_EQ(FaderPosition(scale, 32767), 16);
  EXPECT_EQ(FaderPosition(scale, 32768), 15);
  // The top position covers 63488 to 65535, though it writes only the last of these.
  EXPECT_EQ(FaderPosition(scale, 65535), 0);
  EXPECT_EQ(FaderPosition(scale, 0), 31);
}

TEST(FaderScale, PositionWidthIsAFractionWhereTheRangeDoesNotDivide) {
  // 101 positions over 65537 values: each is 648.88... wide and the written
  // values are truncated, never rounded up.
  const FaderScale scale{0, 65536, 101};
  EXPECT_EQ(FaderValue(scale, 50), 32444);  // Trunc(65537 / 101 x 50) = Trunc(32444.05)
  // One width above the bottom is 648.88, cut to 648. That value is less than a full width, so
  // reading it back gives position 100 and not 99.
  EXPECT_EQ(FaderValue(scale, 99), 648);
  // The plain formula would give 100 x 648.88, or 64888. The top writes the maximum instead.
  EXPECT_EQ(FaderValue(scale, 0), 65536);
  EXPECT_EQ(FaderPosition(scale, 65536), 0);
  EXPECT_EQ(FaderPosition(scale, 648), 100);  // just below one position width
  EXPECT_EQ(FaderPosition(scale, 649), 99);
}

TEST(FaderScale, ValuesBeyondTheBoundsLeaveTheSliderRange) {
  // Above the maximum (a volume boosted over 100 %) and below the minimum:
  // the slider clamps such positions.
  const FaderScale scale{0, 65536, 0};
  // With one value per position this gives 65536 - 98304 = -32768. The function reports it as it
  // is and leaves the limiting to the slider.
  EXPECT_LT(FaderPosition(scale, 98304), 0);
  EXPECT_GT(FaderPosition(scale, -1), 65536);
}

// ---------------------------------------------------------------------------
// Number fields

TEST(NumberText, IntegersAndTenths) {
  EXPECT_EQ(NumberText(125, false), "125");
  EXPECT_EQ(NumberText(-7, false), "-7");
  EXPECT_EQ(NumberText(125, true), "12.5");
  EXPECT_EQ(NumberText(30, true), "3.0");
  // The whole part is 0 here and has no sign of its own, so the minus must be written separately.
  EXPECT_EQ(NumberText(-5, true), "-0.5");
  EXPECT_EQ(NumberText(-125, true), "-12.5");
  EXPECT_EQ(NumberText(0, true), "0.0");
}

struct NumberCase {
  const char* Name;
  // The label quoted in messages, the kind, the minimum, the maximum, and whether the field shows
  // tenths.
  NumberField Field;
  const char* Text;
  bool Accepted;
  // In tenths for a field that shows tenths, so 12.5 is stored as 125.
  std::int64_t Value;   // when accepted
  const char* Message;  // when refused
};

TEST(NumberField, ReadsOrRefusesWithTheProgramsMessages) {
  // Unsigned and Percent refuse a negative number with their own message, even where it is also
  // out of bounds.
  const NumberField unsignedField{"Gain", NumberKind::Unsigned, 0, 1000, false};
  const NumberField percent{"Level", NumberKind::Percent, 10, 90, false};
  const NumberField signedField{"Offset", NumberKind::Signed, -50, 50, false};
  // The bounds are in tenths as well: -200 to 200 means -20.0 to 20.0, and messages show them in
  // that form.
  const NumberField decibels{"Boost", NumberKind::Decibels, -200, 200, true};
  // Same kind and bounds but without tenths, so a decimal text is refused just as in an integer
  // field.
  const NumberField wholeDecibels{"Boost", NumberKind::Decibels, -200, 200, false};

  // Integer fields report a number beyond signed 32 bits as not valid, while a field with tenths
  // reports even 1e300 as out of bounds. Tenths are rounded to the nearest, with halves going to
  // the even neighbour: 0.25 is 2.5 tenths and gives 2, 0.75 is 7.5 tenths and gives 8.
  const std::vector<NumberCase> cases = {
      {"unsigned value", unsignedField, "250", true, 250, ""},
      {"blanks around the number", unsignedField, "  250 ", true, 250, ""},
      {"plus sign", unsignedField, "+7", true, 7, ""},
      {"unsigned at its bounds", unsignedField, "1000", true, 1000, ""},
      {"negative into an unsigned field", unsignedField, "-5", false, 0,
       "Only positive values are accepted for \"Gain\"."},
      {"letters", unsignedField, "abc", false, 0, "Value of \"Gain\" is not a valid number."},
      {"empty", unsignedField, "", false, 0, "Value of \"Gain\" is not a valid number."},
      {"trailing letters", unsignedField, "12a", false, 0, "Value of \"Gain\" is not a valid number."},
      {"a decimal into an integer field", unsignedField, "1.5", false, 0, "Value of \"Gain\" is not a valid number."},
      {"beyond 32 bits", unsignedField, "4294967296", false, 0, "Value of \"Gain\" is not a valid number."},
      {"beyond signed 32 bits", unsignedField, "2147483648", false, 0, "Value of \"Gain\" is not a valid number."},
      {"unsigned above the maximum", unsignedField, "1001", false, 0,
       "Value of \"Gain\" out of bounds. Accepted values are between 0 and 1000."},
      {"percent below the minimum", percent, "5", false, 0,
       "Value of \"Level\" out of bounds. Accepted values are between 10 and 90."},
      {"negative percent", percent, "-1", false, 0, "Only positive values are accepted for \"Level\"."},
      {"signed negative", signedField, "-50", true, -50, ""},
      {"signed below the minimum", signedField, "-51", false, 0,
       "Value of \"Offset\" out of bounds. Accepted values are between -50 and 50."},
      {"signed letters", signedField, "x", false, 0, "Value of \"Offset\" is not a valid number."},
      {"tenths: 3.04 writes 30", decibels, "3.04", true, 30, ""},
      {"tenths: 12.5 writes 125", decibels, "12.5", true, 125, ""},
      {"tenths: an integer", decibels, "-4", true, -40, ""},
      {"tenths: a half rounds to even (down)", decibels, "0.25", true, 2, ""},
      {"tenths: a half rounds to even (up)", decibels, "0.75", true, 8, ""},
      {"tenths: negative half to even", decibels, "-0.25", true, -2, ""},
      {"tenths: bounds shown in tenths", decibels, "20.1", false, 0,
       "Value of \"Boost\" out of bounds. Accepted values are between -20.0 and 20.0."},
      {"tenths: a huge number is out of bounds", decibels, "1e300", false, 0,
       "Value of \"Boost\" out of bounds. Accepted values are between -20.0 and 20.0."},
      {"tenths: not a number", decibels, "abc", false, 0, "Value of \"Boost\" is not a valid number."},
      {"tenths: infinity is not a number", decibels, "inf", false, 0, "Value of \"Boost\" is not a valid number."},
      {"whole decibels without tenths", wholeDecibels, "3.04", false, 0, "Value of \"Boost\" is not a valid number."},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const NumberInput input = ParseNumberField(c.Field, c.Text);
    EXPECT_EQ(input.Accepted, c.Accepted);
    if (c.Accepted) {
      // Compared only for accepted text. The 0 in the refused rows is a filler and is not checked.
      EXPECT_EQ(input.Value, c.Value);
      // Accepted input must carry no message.
      EXPECT_EQ(input.Message, "");
    } else {
      EXPECT_EQ(input.Message, c.Message);
    }
  }
}

TEST(NumberField, ShownTextReadsBackAsTheSameValue) {
  const NumberField decibels{"Boost", NumberKind::Decibels, -200, 200, true};
  // Includes both bounds, which must be accepted, and -5, whose text -0.5 loses its sign easily.
  for (const std::int64_t value : {125, -125, 30, -5, 0, 200, -200}) {
    SCOPED_TRACE(value);
    // Follows a value through the dialog and back: 125 is shown as 12.5 and must be read as 125
    // again.
    const NumberInput input = ParseNumberField(decibels, NumberText(value, true));
    EXPECT_TRUE(input.Accepted);
    EXPECT_EQ(input.Value, value);
  }
}

TEST(MixerMessages, WriteAndQueryFailures) {
  // The control's name is put between the quotes unchanged, spaces included.
  EXPECT_EQ(ValueNotSetMessage("Master Volume"), "Value for \"Master Volume\" could not be set.");
  EXPECT_EQ(std::string(kMixerQueryErrorMessage), "An error occured while querying the mixer.");
}

}  // namespace
}  // namespace kaz
