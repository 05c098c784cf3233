#pragma once
// The argument block a second copy of the program hands to the running copy:
// the names from its command line, in order, each followed by one zero byte,
// and one more zero byte after the last.
//
//   "a.mp3" "b.kaf"  ->  61 2e 6d 70 33 00  62 2e 6b 61 66 00  00
//
// Its size is the sum of (length + 1) over the names, plus 1. The bytes are
// the names as the system spells them (UTF-8 here); nothing is converted.
//
// The receiver reads the block as outside input: it takes names up to each
// zero byte until an empty name or the end of the bytes, so a block whose
// last name lacks its zero byte still yields that name, and nothing after an
// empty name (the final zero byte, or an empty argument) is taken.
//
// Pure functions without Qt, so that the reader can be fuzzed.
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

// The block for `names`. A name must not hold a zero byte (command-line
// arguments cannot); an empty name ends the list for the receiver.
std::string BuildHandoffBlock(const std::vector<std::string>& names);

// The names of a received block, in order. Any bytes are accepted.
std::vector<std::string> SplitHandoffBlock(std::string_view block);

}  // namespace kaz
