/*
 * Converts between mixer values and slider positions, and turns field text into a value or a
 * refusal message. Both slider directions take their step count from FaderSteps and their step
 * size from PositionWidth, so that they agree with each other. ParseNumberField trims the text,
 * reads it as an integer or as a decimal scaled by ten, and checks the bounds; a bad entry comes
 * back as an unaccepted NumberInput with its message.
 */
#include "audio/mixer_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

namespace kaz {
namespace {

// The width of one slider position in mixer units; 0 for a scale without
// positions (bounds reversed), which every caller treats as "no slider".
double PositionWidth(const FaderScale& scale, std::int64_t steps) {
  const std::int64_t span = scale.Maximum - scale.Minimum + 1;
  if (span <= 0 || steps <= 0) return 0.0;
  // For 0 to 65535 in 32 steps the width is 2048.
  return static_cast<double>(span) / static_cast<double>(steps);
}

// Returns a view into the caller's characters, which must outlive it.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole signed 32-bit decimal integer with an optional sign, or nothing.
bool ReadInt32(std::string_view text, std::int64_t& value) {
  // The sign is taken off here because from_chars accepts no leading plus and, for an unsigned
  // type, no minus.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Overflow sets error; trailing characters, as in "12x", leave end short of the text's end.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

// A finite decimal number ("3.04", "-1", "2.5e1"), or nothing.
bool ReadDecimal(std::string_view text, double& value) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take "inf" and "nan"; a number starts with a digit or
  // its decimal point.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return false;
  double magnitude = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, std::chars_format::general);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(magnitude)) return false;
  value = negative ? -magnitude : magnitude;
  return true;
}

// Rounds to the nearest integer, halves to the even neighbour (12.5 -> 12,
// 13.5 -> 14), independent of the floating-point rounding mode.
double RoundHalfEven(double x) {
  const double below = std::floor(x);
  const double fraction = x - below;
  if (fraction > 0.5) return below + 1.0;
  if (fraction < 0.5) return below;
  // For -12.5, below is -13 and fmod gives -1, so the result is the even -12.
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

NumberInput Refused(std::string message) { return NumberInput{false, 0, std::move(message)}; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::int64_t FaderSteps(const FaderScale& scale) {
  if (scale.Steps != 0) return scale.Steps;
  return scale.Maximum - scale.Minimum + 1;
}

std::int64_t FaderPosition(const FaderScale& scale, std::int64_t value) {
  const std::int64_t steps = FaderSteps(scale);
  const double width = PositionWidth(scale, steps);
  if (width == 0.0) return 0;
  const double units = static_cast<double>(value - scale.Minimum) / width;
  // With 0 to 65535 in 32 steps, 32768 is 16 widths above the minimum and lands on 31 - 16 = 15;
  // 65535 is just under 32 widths, truncated to 31, and lands on 0.
  return (steps - 1) - static_cast<std::int64_t>(std::trunc(units));
}

std::int64_t FaderValue(const FaderScale& scale, std::int64_t position) {
  const std::int64_t steps = FaderSteps(scale);
  // The ends are set directly: for 0 to 65535 in 32 steps the formula below would give 63488 at
  // position 0, not the maximum.
  if (position <= 0) return scale.Maximum;
  if (position >= steps - 1) return scale.Minimum;
  const double width = PositionWidth(scale, steps);
  // With 0 to 65535 in 32 steps, position 15 is 16 widths up, 32768, which FaderPosition maps back
  // to 15.
  const double offset = width * static_cast<double>(steps - 1 - position);
  return scale.Minimum + static_cast<std::int64_t>(std::trunc(offset));
}

std::string NumberText(std::int64_t value, bool tenths) {
  if (!tenths) return std::to_string(value);
  // Negating in unsigned arithmetic is defined even for the smallest int64. The sign is written
  // separately because -5 / 10 is 0 and would lose it: -5 gives "-0.5".
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return (value < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

NumberInput ParseNumberField(const NumberField& field, const std::string& text) {
  const std::string_view number = Trimmed(text);
  const bool isSignedKind = field.Kind == NumberKind::Signed || field.Kind == NumberKind::Decibels;
  // Tenths counts only for signed and decibel fields; the other kinds are read and shown as whole
  // numbers.
  const bool tenths = field.Tenths && isSignedKind;
  const std::string minimum = NumberText(field.Minimum, tenths);
  const std::string maximum = NumberText(field.Maximum, tenths);

  std::int64_t value = 0;
  if (tenths) {
    double decimal = 0.0;
    if (!ReadDecimal(number, decimal)) return Refused(NotANumberMessage(field.Name));
    // The entry "12.5" becomes 125; "0.25" becomes 2.5 and then 2.
    const double scaled = RoundHalfEven(decimal * 10.0);
    // Compared as doubles first: a huge entry must not overflow the integer.
    if (scaled < static_cast<double>(field.Minimum) || scaled > static_cast<double>(field.Maximum)) {
      return Refused(OutOfBoundsMessage(field.Name, minimum, maximum));
    }
    value = static_cast<std::int64_t>(scaled);
  } else {
    if (!ReadInt32(number, value)) return Refused(NotANumberMessage(field.Name));
    // Tested before the bounds so that a negative entry gets its own message rather than the
    // range.
    if (!isSignedKind && value < 0) return Refused(OnlyPositiveMessage(field.Name));
  }
  // Decides for the integer path; a tenths value has already passed the same bounds.
  if (value < field.Minimum || value > field.Maximum) return Refused(OutOfBoundsMessage(field.Name, minimum, maximum));
  return NumberInput{true, value, {}};
}

std::string NotANumberMessage(const std::string& name) { return "Value of " + Quoted(name) + " is not a valid number."; }

std::string OutOfBoundsMessage(const std::string& name, const std::string& minimum, const std::string& maximum) {
  return "Value of " + Quoted(name) + " out of bounds. Accepted values are between " + minimum + " and " + maximum +
         ".";
}

std::string OnlyPositiveMessage(const std::string& name) {
  return "Only positive values are accepted for " + Quoted(name) + ".";
}

std::string ValueNotSetMessage(const std::string& name) { return "Value for " + Quoted(name) + " could not be set."; }

}  // namespace kaz
