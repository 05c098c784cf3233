/*
 * Stores an entry's path, silently shortening overlong ones.
 */
#include "store/song_entry.h"

#include "common/utf8_prefix.h"

namespace kaz {

// The limit counts characters, not bytes.
void TSongEntry::SetPath(std::string_view path) { path_.assign(Utf8Prefix(path, kMaxPathLength)); }

}  // namespace kaz
