#include "store/name_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kaz {
namespace {

struct EncodeCase {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

class NameCodecEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(NameCodecEncode, ConvertsToWindows1252) { EXPECT_EQ(Utf8ToWindows1252(GetParam().utf8), GetParam().cp1252); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NameCodecEncode,
    ::testing::Values(EncodeCase{"ascii", "Artist - Title", "Artist - Title"},
                      EncodeCase{"latin_letters", "Beyonc\xC3\xA9 - D\xC3\xA9j\xC3\xA0 vu", "Beyonc\xE9 - D\xE9j\xE0 vu"},
                      EncodeCase{"euro_and_quotes", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "\x80 \x93x\x94"},
                      EncodeCase{"greek_becomes_question_mark", "a\xCE\xA9z", "a?z"},
                      EncodeCase{"emoji_is_one_question_mark", "a\xF0\x9F\x98\x80z", "a?z"},
                      EncodeCase{"cjk_one_per_character", "\xE5\xAE\x87\xE5\xA4\x9A", "??"},
                      EncodeCase{"invalid_byte", "a\xFFz", "a?z"},
                      EncodeCase{"lone_continuation", "a\x80z", "a?z"},
                      EncodeCase{"cut_off_at_end", "ab\xE2\x82", "ab?"},
                      EncodeCase{"embedded_zero", std::string("a\0b", 3), std::string("a\0b", 3)},
                      EncodeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameCodecDecode, EveryDefinedByteRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
      continue;
    }
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Windows1252ToUtf8(byte);
    ASSERT_FALSE(utf8.empty()) << b;
    EXPECT_EQ(Utf8ToWindows1252(utf8), byte) << "byte " << b;
  }
}

TEST(NameCodecDecode, KnownCharacters) {
  EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Windows1252ToUtf8("D\xE9j\xE0"), "D\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(Windows1252ToUtf8("\x9F"), "\xC5\xB8");
}

TEST(NameCodecDecode, UndefinedBytesBecomeReplacementCharacters) {
  EXPECT_EQ(Windows1252ToUtf8("a\x81"
                              "b\x8D\x8F\x90\x9D"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // and back to cp1252 they are characters it cannot hold.
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8("\x81")), "?");
}

}  // namespace
}  // namespace kaz
