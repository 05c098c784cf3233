/*
 * Checks the conversions between UTF-8 and Windows-1252 and the storing of names in a record field
 * of at most 108 bytes. A name goes through EncodeRecordName to field bytes and through
 * DecodeRecordName back to UTF-8, and the bytes alone decide which encoding they are read in.
 * Tables of exact bytes drive the parameterised tests, and two property tests then push random
 * names and random fields through the same path. Each test builds its own data and generator, so
 * they can run in any order.
 */
#include "store/name_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kaz {
namespace {

// The texts are std::string so that a case can hold a zero byte, built with an explicit length.
// The name becomes the test's suffix, so it must be unique in its suite and use only letters,
// digits and underscores.
struct EncodeCase {
  const char* name;
  std::string utf8;
  std::string cp1252;
};

class NameCodecEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(NameCodecEncode, ConvertsToWindows1252) { EXPECT_EQ(Utf8ToWindows1252(GetParam().utf8), GetParam().cp1252); }

// A character that Windows-1252 lacks becomes one question mark however many bytes it takes: F0 9F
// 98 80 gives one, and the two three-byte characters of the cjk case give two. The unfinished E2
// 82 at the end also gives one, not one per byte.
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
    // Windows-1252 assigns no character to these five bytes. They decode to U+FFFD, which encodes
    // to "?", so they cannot make the round trip.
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
  // From 80 to 9F the byte is not the code point: 80 is U+20AC, three bytes in UTF-8, and 9F is
  // U+0178, two bytes. Above that range they agree, so E9 is U+00E9.
  EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(Windows1252ToUtf8("D\xE9j\xE0"), "D\xC3\xA9j\xC3\xA0");
  EXPECT_EQ(Windows1252ToUtf8("\x9F"), "\xC5\xB8");
}

TEST(NameCodecDecode, UndefinedBytesBecomeReplacementCharacters) {
  // The literal is split after \x81 because a hex escape takes every hex digit that follows, and
  // "b" is one.
  EXPECT_EQ(Windows1252ToUtf8("a\x81"
                              "b\x8D\x8F\x90\x9D"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // and back to cp1252 they are characters it cannot hold.
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8("\x81")), "?");
}

// --- Names in the record's name field ------------------------------------------

constexpr std::size_t kField = 108;

// What the field held before names could be stored as UTF-8: Windows-1252,
// cut to the field.
std::string LegacyField(std::string_view utf8) {
  std::string bytes = Utf8ToWindows1252(utf8);
  // Each character is one byte here, so cutting by bytes cannot split one.
  if (bytes.size() > kField) bytes.resize(kField);
  return bytes;
}

// Counts pieces, not bytes: 120 times the two-byte "é" is 240 bytes.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The name read back differs from the one given where it was cut or held invalid bytes: "Bj\xF6rk"
// is stored and read back as "Bj?rk".
struct FieldCase {
  const char* name;
  std::string utf8;    // the name given
  std::string stored;  // the field bytes expected
  std::string back;    // the name read back from them
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase. It prints the case name in place of a dump of the object's bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class RecordNameField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordNameField, StoresAndReadsBack) {
  const FieldCase& c = GetParam();
  const std::string stored = EncodeRecordName(c.utf8, kField);
  EXPECT_EQ(stored, c.stored);
  EXPECT_LE(stored.size(), kField);
  EXPECT_EQ(DecodeRecordName(stored), c.back);
}

// Names Windows-1252 holds: the bytes older versions stored, and the name
// back whole.
std::vector<FieldCase> Windows1252Names() {
  // These rows feed both the RecordNameField suite and the legacy comparison below, so a new row
  // must satisfy both. In the cut case 120 "é" are 240 bytes of UTF-8 but 120 of Windows-1252; 108
  // are kept, and they read back as 216 bytes of UTF-8.
  return {
      {"ascii", "Artist - Title", "Artist - Title", "Artist - Title"},
      {"e_acute", "Beyonc\xC3\xA9 - D\xC3\xA9j\xC3\xA0 vu", "Beyonc\xE9 - D\xE9j\xE0 vu",
       "Beyonc\xC3\xA9 - D\xC3\xA9j\xC3\xA0 vu"},
      {"sharp_s", "Stra\xC3\x9F" "e", "Stra\xDF" "e", "Stra\xC3\x9F" "e"},
      {"per_mille", "100 \xE2\x80\xB0", "100 \x89", "100 \xE2\x80\xB0"},
      {"euro", "5 \xE2\x82\xAC Song", "5 \x80 Song", "5 \xE2\x82\xAC Song"},
      {"bjork_1252", "Bj\xC3\xB6rk - J\xC3\xB3ga", "Bj\xF6rk - J\xF3ga", "Bj\xC3\xB6rk - J\xC3\xB3ga"},
      {"question_mark_kept", "Why?", "Why?", "Why?"},
      {"empty", "", "", ""},
      {"embedded_zero", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
      {"cut_to_108_characters", Repeat("\xC3\xA9", 120), Repeat("\xE9", 108), Repeat("\xC3\xA9", 108)},
      // What does not fit is cut off anyway, so the name keeps its old bytes.
      {"other_characters_past_the_cut", Repeat("x", 108) + "\xF0\x9F\x8E\xB8", Repeat("x", 108), Repeat("x", 108)},
  };
}

INSTANTIATE_TEST_SUITE_P(Windows1252, RecordNameField, ::testing::ValuesIn(Windows1252Names()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordNameFieldLegacy, Windows1252NamesKeepTheirOldBytes) {
  for (const FieldCase& c : Windows1252Names()) {
    // Compares with the plain conversion and cut, not with the table's stored column, so the rule
    // holds independently of the bytes typed in the table.
    EXPECT_EQ(EncodeRecordName(c.utf8, kField), LegacyField(c.utf8)) << c.name;
  }
}

// Shares its fixture with the suite above, so it needs a different prefix. At the cut, 107 letters
// and a two-byte character would make 109 bytes, so the whole character goes; after 106 letters it
// fills the field exactly and only the "z" is lost. In the last case the emoji takes 4 bytes and
// 52 "é" take the other 104.
INSTANTIATE_TEST_SUITE_P(
    Utf8, RecordNameField,
    ::testing::Values(
        FieldCase{"emoji_and_fraction_slash", "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
                  "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
                  "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC"},
        FieldCase{"cjk", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C",
                  "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C"},
        FieldCase{"fraction_slash", "AC\xE2\x81\x84" "DC", "AC\xE2\x81\x84" "DC", "AC\xE2\x81\x84" "DC"},
        FieldCase{"replacement_character", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
        // Windows-1252 holds "É’", but its bytes C9 92 are valid UTF-8 (U+0252)
        // and would read back as that.
        FieldCase{"windows1252_bytes_that_read_as_utf8", "BEYONC\xC3\x89\xE2\x80\x99S", "BEYONC\xC3\x89\xE2\x80\x99S",
                  "BEYONC\xC3\x89\xE2\x80\x99S"},
        // Bytes that are not UTF-8 become "?" as they always did.
        FieldCase{"invalid_bytes_in_a_windows1252_name", "Bj\xF6rk", "Bj?rk", "Bj?rk"},
        FieldCase{"invalid_bytes_in_a_utf8_name", "\xFF\xE6\xBC\xA2", "?\xE6\xBC\xA2", "?\xE6\xBC\xA2"},
        // The cut at 108 bytes never splits a character.
        FieldCase{"two_byte_character_past_107_bytes", Repeat("a", 107) + "\xCE\xA9", Repeat("a", 107), Repeat("a", 107)},
        FieldCase{"two_byte_character_that_fits", Repeat("a", 106) + "\xCE\xA9z", Repeat("a", 106) + "\xCE\xA9",
                  Repeat("a", 106) + "\xCE\xA9"},
        FieldCase{"three_byte_character_past_106_bytes", Repeat("a", 106) + "\xE6\xBC\xA2", Repeat("a", 106),
                  Repeat("a", 106)},
        FieldCase{"three_byte_character_that_fits", Repeat("a", 105) + "\xE6\xBC\xA2", Repeat("a", 105) + "\xE6\xBC\xA2",
                  Repeat("a", 105) + "\xE6\xBC\xA2"},
        FieldCase{"four_byte_character_past_105_bytes", Repeat("a", 105) + "\xF0\x9F\x8E\xB8", Repeat("a", 105),
                  Repeat("a", 105)},
        // Once the name goes to UTF-8, two-byte letters take two bytes each.
        FieldCase{"emoji_then_many_e_acute", "\xF0\x9F\x8E\xB8" + Repeat("\xC3\xA9", 120),
                  "\xF0\x9F\x8E\xB8" + Repeat("\xC3\xA9", 52), "\xF0\x9F\x8E\xB8" + Repeat("\xC3\xA9", 52)}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  std::string stored;
  std::string utf8;
  // False for plain ASCII and for an empty field as well, where both readings give the same text.
  bool readsAsUtf8;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class RecordNameRead : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(RecordNameRead, TellsUtf8FromWindows1252) {
  // The flag is checked apart from the text because with ASCII the text cannot show which reading
  // was chosen.
  EXPECT_EQ(ReadsAsUtf8(GetParam().stored), GetParam().readsAsUtf8);
  EXPECT_EQ(DecodeRecordName(GetParam().stored), GetParam().utf8);
}

// The field is judged as a whole: in C3 B6 F6 the last byte spoils the valid pair before it, so
// all three are read as Windows-1252 and give three characters. ED A0 80 would be the surrogate
// U+D800 and F4 90 80 80 would be U+110000, neither of which UTF-8 allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordNameRead,
    ::testing::Values(DecodeCase{"utf8_two_byte", "Bj\xC3\xB6rk", "Bj\xC3\xB6rk", true},
                      DecodeCase{"utf8_four_byte", "\xF0\x9F\x8E\xB8", "\xF0\x9F\x8E\xB8", true},
                      DecodeCase{"utf8_euro", "\xE2\x82\xAC", "\xE2\x82\xAC", true},
                      DecodeCase{"ascii", "Band - Song", "Band - Song", false},
                      DecodeCase{"empty", "", "", false},
                      DecodeCase{"windows1252_o_umlaut", "Bj\xF6rk", "Bj\xC3\xB6rk", false},
                      DecodeCase{"windows1252_euro", "\x80", "\xE2\x82\xAC", false},
                      DecodeCase{"windows1252_undefined_byte", "a\x81", "a\xEF\xBF\xBD", false},
                      // Well-formed only: anything else is Windows-1252.
                      DecodeCase{"utf8_then_stray_byte", "\xC3\xB6\xF6", "\xC3\x83\xC2\xB6\xC3\xB6", false},
                      DecodeCase{"cut_off_sequence", "ab\xC3", "ab\xC3\x83", false},
                      DecodeCase{"overlong_slash", "\xC0\xAF", "\xC3\x80\xC2\xAF", false},
                      DecodeCase{"overlong_three_byte", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF", false},
                      DecodeCase{"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", false},
                      DecodeCase{"past_u10ffff", "\xF4\x90\x80\x80", "\xC3\xB4\xEF\xBF\xBD\xE2\x82\xAC\xE2\x82\xAC", false},
                      DecodeCase{"lone_continuation", "\xA9", "\xC2\xA9", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Random names from pieces of every kind: the field never overflows, what
// comes back is the start of the name (all of it when the name fits), and a
// name read back is stored and read again unchanged.
TEST(RecordNameFieldProperty, ReadsBackAPrefixThatIsStable) {
  // Every piece is valid UTF-8, since an invalid byte would come back as "?" and break the prefix
  // check. "É" next to "’" or "©" gives Windows-1252 bytes that also form valid UTF-8, the pairs
  // C9 92 and C9 A9.
  const std::vector<std::string> pieces = {"a",
                                           " - ",
                                           "?",
                                           "\xC3\xA9",
                                           "\xC3\x89",
                                           "\xE2\x80\x99",
                                           "\xE2\x82\xAC",
                                           "\xCE\xA9",
                                           "\xE6\xBC\xA2",
                                           "\xF0\x9F\x8E\xB8",
                                           "\xE2\x81\x84",
                                           "\xC2\xA9"};
  // The fixed seed gives the same names on every run, so a failure can be repeated.
  std::mt19937 random(1252);
  for (int round = 0; round < 3000; ++round) {
    std::string name;
    const int count = static_cast<int>(random() % 140);
    for (int i = 0; i < count; ++i) name += pieces[random() % pieces.size()];
    const std::string stored = EncodeRecordName(name, kField);
    ASSERT_LE(stored.size(), kField) << name;
    const std::string back = DecodeRecordName(stored);
    // This also fails when the name read back is longer than the original, because compare stops
    // at the end of name and then finds the lengths unequal.
    ASSERT_EQ(name.compare(0, back.size(), back), 0) << name;
    // The characters decide the encoding, so the size in Windows-1252 alone does not promise a
    // fit: 60 "é" and one "漢" count 61 bytes there but 123 in UTF-8.
    if (Utf8ToWindows1252(name).size() <= kField && name.size() <= kField) {
      EXPECT_EQ(back, name);
    }
    // A cut can remove the very character that called for UTF-8. 54 "é" before a "漢" fill 108
    // bytes, and the 54 left over can then be stored as single bytes; the text must stay the same.
    ASSERT_EQ(DecodeRecordName(EncodeRecordName(back, kField)), back) << name;
  }
}

// Random field bytes, as foreign files may hold them: the name read from
// them, stored again, comes back as its start and is stable from then on.
TEST(RecordNameFieldProperty, AnyFieldReadsAsANameThatStoresAgain) {
  // Single bytes such as C3 and A9 can meet and form a valid character by chance. The zero byte
  // needs the length constructor, as the literal "\0" would make an empty string.
  const std::vector<std::string> pieces = {"a", "\xC3", "\xA9", "\x80", "\x81", "\xE9", "\xC3\xA9", "\xE2\x82\xAC",
                                           "\xF0\x9F\x8E\xB8", "\xED\xA0\x80", "\xC0\xAF", "\xFF", std::string(1, '\0')};
  std::mt19937 random(108);
  for (int round = 0; round < 3000; ++round) {
    std::string field;
    while (field.size() < kField) {
      const std::string& piece = pieces[random() % pieces.size()];
      // Stops before a piece that would not fit, or by a chance of 1 in 40, so fields of many
      // lengths occur, the empty one included.
      if (field.size() + piece.size() > kField || random() % 40 == 0) break;
      field += piece;
    }
    const std::string name = DecodeRecordName(field);
    const std::string stored = EncodeRecordName(name, kField);
    ASSERT_LE(stored.size(), kField);
    const std::string back = DecodeRecordName(stored);
    ASSERT_EQ(name.compare(0, back.size(), back), 0) << ::testing::PrintToString(field);
    // Reading can lengthen a name beyond the field: 37 bytes of 81 become 37 replacement
    // characters of three bytes, 111 in all.
    if (name.size() <= kField) {
      EXPECT_EQ(back, name) << ::testing::PrintToString(field);
    }
    ASSERT_EQ(DecodeRecordName(EncodeRecordName(back, kField)), back) << ::testing::PrintToString(field);
  }
}

}  // namespace
}  // namespace kaz
