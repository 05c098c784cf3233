/*
 * Converts keys to and from text lines, with the reader accepting what the writer produces.
 */
#include "cli/key_text.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace kaz::cli {

void WriteKeyLines(std::ostream& out, std::span<const std::uint32_t> keys) {
  // Needs 10 characters: 8 digits, the newline and the final zero.
  char line[16];
  for (const std::uint32_t key : keys) {
    std::snprintf(line, sizeof line, "%08x\n", static_cast<unsigned>(key));
    out << line;
  }
}

std::vector<std::uint32_t> ReadKeyLines(std::istream& in) {
  std::vector<std::uint32_t> keys;
  std::string line;
  for (long lineNumber = 1; std::getline(in, line); ++lineNumber) {
    // Treating \r as a blank lets files with Windows line ends through. Skipped lines still count
    // in lineNumber.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    const std::string text = line.substr(first, last - first + 1);
    // Exactly 8 hex digits also means that the value fits 32 bits, up to ffffffff, so stoul cannot
    // overflow below.
    bool valid = text.size() == 8;
    for (const char c : text) valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    if (!valid) throw std::runtime_error("line " + std::to_string(lineNumber) + ": not a key of 8 hex digits: \"" + text + "\"");
    keys.push_back(static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)));
  }
  return keys;
}

}  // namespace kaz::cli
