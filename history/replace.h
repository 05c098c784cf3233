#pragma once
// Replace: case-insensitive placeholder substitution by pairs.
#include <string>
#include <string_view>
#include <vector>

#include "history/event_fire.h"

namespace kaz {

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
