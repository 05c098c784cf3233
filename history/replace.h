#pragma once
// Replace: case-insensitive placeholder substitution by pairs.
#include <string>
#include <string_view>
#include <vector>

#include "history/event_fire.h"

namespace kaz {

// c lower-cased when it is one of A to Z, otherwise c; independent of the
// locale, so that names compare the same on every system.
char LowerAscii(char c);

// Replaces, in place, every occurrence of `from` (A to Z compared without
// case) by `to`; the search goes on behind each inserted `to`, so it is never
// matched again. Does nothing for an empty `from`.
void ReplaceAllNoCase(std::string& text, std::string_view from, std::string_view to);

// `list` is flat: placeholder, value, placeholder, value, ... The pairs are
// applied one after the other; each replaces every occurrence of its
// placeholder (ASCII letters compared without case) by its value, and the
// search goes on behind the inserted value, so a value never matches its own
// placeholder, but a later pair does substitute inside earlier values.
// Throws std::invalid_argument "Replace(): Argument count must be even." for
// a list of odd length. An empty placeholder is skipped.
std::string Replace(std::string_view format, const std::vector<std::string>& list);

// The same with the pairs already formed.
std::string Replace(std::string_view format, const PlaceholderList& pairs);

}  // namespace kaz
