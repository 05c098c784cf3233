#pragma once
// The preview of a discovered clip: its audio as an 11025 Hz mono FLAC file.
#include <cstdint>
#include <filesystem>
#include <span>

namespace kaz {

// Writes `samples` (11025 Hz mono) to `file` as FLAC, through a temporary
// file in the same folder renamed over it when complete. Throws
// std::runtime_error with the file name and the reason when it cannot.
void WritePreviewFile(const std::filesystem::path& file, std::span<const std::int16_t> samples);

}  // namespace kaz
