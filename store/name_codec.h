#pragma once
// Conversion of fingerprint names between the UTF-8 text used in memory and
// the bytes stored in a fingerprint record's name field.
//
// The field holds Windows-1252, as it always has, for every name that
// Windows-1252 can hold; other names are stored as UTF-8 in the same field.
// A reader tells the two apart by the bytes alone: a field that is valid
// UTF-8 and holds at least one multi-byte sequence is UTF-8, any other is
// Windows-1252. Pure ASCII reads the same either way.
#include <cstddef>
#include <string>
#include <string_view>

namespace kaz {

// The bytes to store for the name `utf8` in a field of `capacity` bytes:
// - the Windows-1252 bytes of its first `capacity` characters, when
//   Windows-1252 holds every one of them (byte for byte what older versions
//   stored), unless those bytes would read back as UTF-8 (an upper-case
//   accented letter right before a symbol such as "É’"): such a name would
//   not come back, so it is stored as UTF-8 instead;
// - otherwise its UTF-8, cut to at most `capacity` bytes at a character
//   boundary (a character that does not fit whole is dropped).
// Byte sequences in `utf8` that are not valid UTF-8 count as one "?" each.
// DecodeRecordName of the result is always the start of the name, cut at a
// character (all of it when it fits). Throws std::runtime_error only as the
// converters below.
std::string EncodeRecordName(std::string_view utf8, std::size_t capacity);

// The name (UTF-8) that the field bytes `stored` hold: the bytes themselves
// when they are valid UTF-8 with at least one multi-byte sequence, else
// their Windows-1252 text (see Windows1252ToUtf8).
std::string DecodeRecordName(std::string_view stored);

// True when `bytes` are valid UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF) and hold at least one multi-byte sequence: the test
// DecodeRecordName applies.
bool ReadsAsUtf8(std::string_view bytes);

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
