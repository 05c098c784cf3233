#pragma once
// Keys as text: one key per line, 8 lower-case hex digits.
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <vector>

namespace kaz::cli {

void WriteKeyLines(std::ostream& out, std::span<const std::uint32_t> keys);

// Reads one key per line (8 hex digits, either case; blank lines and
// surrounding blanks are ignored). Throws std::runtime_error naming the line
// of anything else.
std::vector<std::uint32_t> ReadKeyLines(std::istream& in);

}  // namespace kaz::cli
