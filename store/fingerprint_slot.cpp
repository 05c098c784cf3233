/*
 * Stores a slot's path, silently shortened if overlong.
 */
#include "store/fingerprint_slot.h"

#include "common/utf8_prefix.h"

namespace kaz {

// Copies the text, so `path` may expire afterwards.
void FingerprintSlot::SetPath(std::string_view path) { path_.assign(Utf8Prefix(path, kMaxPathLength)); }

}  // namespace kaz
