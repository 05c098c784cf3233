#pragma once
// Cutting UTF-8 text by characters rather than bytes.
#include <cstddef>
#include <string_view>

namespace kaz {

// The first `characters` characters of `text` (all of it when shorter),
// never splitting a character: a byte that is not a continuation byte
// (10xxxxxx) starts the next one.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t characters) {
  std::size_t counted = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (counted == characters) return text.substr(0, i);
      ++counted;
    }
  }
  return text;
}

}  // namespace kaz
