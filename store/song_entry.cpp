#include "store/song_entry.h"

namespace kaz {

void TSongEntry::SetPath(std::string_view path) {
  // Count characters, not bytes: a byte that is not a UTF-8 continuation
  // byte (10xxxxxx) starts the next character.
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < path.size(); ++end) {
    const auto byte = static_cast<unsigned char>(path[end]);
    if ((byte & 0xC0) != 0x80) {
      if (characters == kMaxPathLength) break;
      ++characters;
    }
  }
  path_.assign(path.substr(0, end));
}

}  // namespace kaz
