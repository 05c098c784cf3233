#pragma once
// The arithmetic behind the mixer dialog's controls: where a fader's slider
// stands for a mixer value and which value a slider position writes, and how
// the text of a number field becomes a value (or the message that refuses
// it).
#include <cstdint>
#include <string>

namespace kaz {

// A fader's value range. Steps is the number of positions the mixer reports
// for it; 0 means one position per value.
struct FaderScale {
  std::int64_t Minimum = 0;
  std::int64_t Maximum = 0;
  std::uint32_t Steps = 0;
};

// The number of slider positions S: Steps, or Maximum - Minimum + 1 when
// Steps is 0. The slider runs from 0 to S - 1, position 0 at the top.
std::int64_t FaderSteps(const FaderScale& scale);

// The slider position that shows value: the top (0) is the maximum, so the
// position counts down from S - 1 by one for every (Maximum - Minimum + 1) / S
// of the value. A value outside the bounds gives a position outside 0..S-1;
// the slider clamps it.
std::int64_t FaderPosition(const FaderScale& scale, std::int64_t value);

// The value that slider position writes: position 0 the maximum, S - 1 the
// minimum, the positions between evenly spaced upwards from the minimum
// (truncated towards the minimum), so that a written value shows at the same
// position again.
std::int64_t FaderValue(const FaderScale& scale, std::int64_t position);

// The kinds of numeric mixer controls.
enum class NumberKind { Signed, Decibels, Unsigned, Percent };

// A numeric control as its field shows it. With Tenths, values (and the
// bounds in messages) are shown and entered in tenths: 125 shows as "12.5".
struct NumberField {
  std::string Name;  // the control's long name, quoted in messages
  NumberKind Kind = NumberKind::Signed;
  std::int64_t Minimum = 0;
  std::int64_t Maximum = 0;
  bool Tenths = false;
};

// The outcome of reading a number field: the value to write, or the message
// to show (then nothing is written).
struct NumberInput {
  bool Accepted = false;
  std::int64_t Value = 0;
  std::string Message;
};

// The text a field shows for value: the integer, or in tenths mode value / 10
// with one decimal ("12.5", "-0.5", "3.0").
std::string NumberText(std::int64_t value, bool tenths);

// Reads the text of field. Signed and decibel fields take a 32-bit integer,
// or in tenths mode a decimal number that is multiplied by 10 and rounded to
// the nearest integer (halves to even). Unsigned and percent fields take a
// signed 32-bit integer that must not be negative. The value must lie within
// the field's bounds. Blanks around the number are ignored.
NumberInput ParseNumberField(const NumberField& field, const std::string& text);

// The program's messages about mixer values.
std::string NotANumberMessage(const std::string& name);
std::string OutOfBoundsMessage(const std::string& name, const std::string& minimum, const std::string& maximum);
std::string OnlyPositiveMessage(const std::string& name);
std::string ValueNotSetMessage(const std::string& name);
inline constexpr const char* kMixerQueryErrorMessage = "An error occured while querying the mixer.";

}  // namespace kaz
