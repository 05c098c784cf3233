#include "store/name_codec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "common/utf8_prefix.h"

namespace kaz {
namespace {

struct IconvCloser {
  void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// A fresh converter per call: names are converted rarely, and a converter
// carries shift state that must not be shared between threads.
IconvHandle OpenConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("No character set converter from ") + from + " to " + to);
  }
  return IconvHandle(cd);
}

// Length of the UTF-8 sequence that an undecodable lead byte claims, so
// that one replacement stands for one character; continuation bytes that
// are missing shorten it.
std::size_t Utf8SequenceLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  std::size_t want = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    want = 4;
  } else if (lead >= 0xE0) {
    want = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    want = 2;
  }
  std::size_t n = 1;
  while (n < want && n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

// Runs the converter over the whole input. Where it stops on a sequence it
// cannot convert, `replacement` is written and `skip` tells how many input
// bytes that sequence spans.
template <typename Skip>
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    std::size_t outBytesPerInByte, Skip skip) {
  const IconvHandle cd = OpenConverter(to, from);
  std::string out(in.size() * outBytesPerInByte, '\0');
  // iconv's interface takes non-const input pointers but never writes through them.
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) {
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) {
      // E2BIG cannot happen: the output holds the worst case for every input byte.
      throw std::runtime_error("Character set conversion failed");
    }
    const std::size_t n = skip(std::string_view(src, srcLeft));
    src += n;
    srcLeft -= n;
    // The replacement is never longer than the worst case of the bytes it replaces.
    for (const char c : replacement) {
      *dst++ = c;
      --dstLeft;
    }
  }
  out.resize(out.size() - dstLeft);
  return out;
}

// Length of the well-formed UTF-8 sequence that starts `rest` (not empty),
// or 0 when it does not start with one. Well-formed excludes overlong forms,
// the surrogates U+D800 … U+DFFF and anything past U+10FFFF.
std::size_t WellFormedLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range the second byte must fall in; later bytes are 80 … BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (rest.size() < length) return 0;
  const auto second = static_cast<unsigned char>(rest[1]);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// `text` with every sequence that is not well-formed UTF-8 replaced by one
// "?", grouped as the Windows-1252 conversion groups them, so that a name
// Windows-1252 holds apart from such bytes is stored as it always was.
std::string WellFormed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t n = WellFormedLength(text);
    if (n > 0) {
      out.append(text.substr(0, n));
    } else {
      n = Utf8SequenceLength(text);
      out += '?';
    }
    text.remove_prefix(n);
  }
  return out;
}

// The longest run of whole characters at the start of well-formed `text`
// that takes at most `bytes` bytes.
std::string_view Utf8PrefixOfBytes(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t n = WellFormedLength(text.substr(end));
    if (n == 0 || end + n > bytes) break;
    end += n;
  }
  return text.substr(0, end);
}

}  // namespace

bool ReadsAsUtf8(std::string_view bytes) {
  bool multiByte = false;
  while (!bytes.empty()) {
    const std::size_t n = WellFormedLength(bytes);
    if (n == 0) return false;
    multiByte = multiByte || n > 1;
    bytes.remove_prefix(n);
  }
  return multiByte;
}

std::string EncodeRecordName(std::string_view utf8, std::size_t capacity) {
  const std::string name = WellFormed(utf8);
  // Windows-1252 takes one byte per character, so `capacity` characters are
  // what the field could keep of the name in it.
  const std::string_view head = Utf8Prefix(name, capacity);
  std::string cp1252 = Utf8ToWindows1252(head);
  if (!ReadsAsUtf8(cp1252) && Windows1252ToUtf8(cp1252) == head) return cp1252;
  return std::string(Utf8PrefixOfBytes(name, capacity));
}

std::string DecodeRecordName(std::string_view stored) {
  if (ReadsAsUtf8(stored)) return std::string(stored);
  return Windows1252ToUtf8(stored);
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  return Convert("WINDOWS-1252", "UTF-8", utf8, "?", 1, Utf8SequenceLength);
}

std::string Windows1252ToUtf8(std::string_view cp1252) {
  // Every Windows-1252 byte is at most 3 bytes of UTF-8, and so is U+FFFD.
  return Convert("UTF-8", "WINDOWS-1252", cp1252, "\xEF\xBF\xBD", 3,
                 [](std::string_view) -> std::size_t { return 1; });
}

}  // namespace kaz
