#pragma once
// Conversion of fingerprint names between the UTF-8 text used in memory and
// the Windows-1252 bytes stored in a fingerprint record.
#include <string>
#include <string_view>

namespace kaz {

// UTF-8 → Windows-1252, one byte per character. A character that
// Windows-1252 cannot hold, and any byte sequence that is not valid UTF-8,
// becomes "?". Never fails on its input; throws std::runtime_error only if
// the C library offers no Windows-1252 converter at all.
std::string Utf8ToWindows1252(std::string_view utf8);

// Windows-1252 → UTF-8. The five byte values that Windows-1252 leaves
// undefined (81, 8D, 8F, 90, 9D hex) become U+FFFD, so that names read from
// foreign files always decode. Same failure rule as above.
std::string Windows1252ToUtf8(std::string_view cp1252);

}  // namespace kaz
