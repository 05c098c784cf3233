#pragma once
// Safe writing of a whole file: the bytes go to a temporary file in the same
// folder that is renamed over the target once complete and flushed to disk,
// so an existing file is never left half written and nothing is left behind
// on failure. Fingerprint files and the discovery cache are written this way.
#include <cstdint>
#include <filesystem>
#include <span>

namespace kaz {

// Creates or replaces `file` with `bytes`. Throws FileStreamError
// "Cannot create file \"<file>\". <system error text>" when it cannot be written.
void WriteFileReplacing(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace kaz
