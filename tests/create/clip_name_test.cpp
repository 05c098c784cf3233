/*
 * Checks how a clip gets its name: from an ID3v1 tag in the last 128 bytes of an MP3 file, or else
 * from the file name without folder and extension. The tag parser is first tested on tails built
 * in memory by Tag, then through files, including one tagged by LAME. Further tests cover the
 * replacement of characters that file names cannot hold and the choice of audio kind by extension.
 */
#include "create/clip_name.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "create/audio_file_kind.h"
#include "create/extraction_test_audio.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using test_support::TempDir;

TEST(CleanFileNameTest, ReplacesExactlyTheNineCharactersThatFileNamesCannotHold) {
  // Each forbidden character becomes one underscore, so the length does not change.
  EXPECT_EQ(CleanFileName("a\"b*c/d:e<f>g?h\\i|j"), "a_b_c_d_e_f_g_h_i_j");
  // Everything else stays, multi-byte characters included.
  const std::string others = "Caf\xC3\xA9 - It's (live) [2] {x} #1 & 50% ~ !.;,=+'`@$^";
  EXPECT_EQ(CleanFileName(others), others);
  EXPECT_EQ(CleanFileName(""), "");
}

// The last 128 bytes of a file with an ID3v1 tag holding `title` and
// `artist` (raw bytes, cut to 30), the fields padded with `pad`.
std::array<std::uint8_t, kId3v1TagSize> Tag(const std::string& title, const std::string& artist, char pad = '\0') {
  std::array<std::uint8_t, kId3v1TagSize> tail{};
  tail.fill(0);
  tail[0] = 'T';
  tail[1] = 'A';
  tail[2] = 'G';
  for (std::size_t i = 0; i < kId3v1FieldSize; ++i) {
    // Text longer than the field is cut because the index stops at kId3v1FieldSize; shorter text
    // is filled up with the pad. The cast keeps bytes above 0x7F, such as 0xE9, as they are.
    tail[kId3v1TitleOffset + i] = static_cast<std::uint8_t>(i < title.size() ? title[i] : pad);
    tail[kId3v1ArtistOffset + i] = static_cast<std::uint8_t>(i < artist.size() ? artist[i] : pad);
  }
  // Album right behind the artist: must not leak into the artist field.
  tail[63] = 'X';
  return tail;
}

struct TagCase {
  const char* name;
  std::array<std::uint8_t, kId3v1TagSize> tail;
  std::string expected;
};

TEST(Id3v1ClipNameTest, BuildsArtistDashTitleFromTheTrimmedFields) {
  const std::string thirty(30, 'T');
  std::array<std::uint8_t, kId3v1TagSize> afterZero = Tag("Song", "Band");
  // "Song" fills positions 0 to 3 and position 4 is zero, so a parser that only trimmed the end of
  // the field would pick up this letter.
  afterZero[kId3v1TitleOffset + 5] = 'Z';  // behind the field's first zero byte
  // Blanks and control characters are dropped at the ends but kept inside. Bytes are read as
  // Windows-1252, so 0xE9 becomes C3 A9 and the quote 0x93 becomes E2 80 9C. A tag with blank
  // fields still counts as a tag and gives just the separator " - ".
  const std::vector<TagCase> cases = {
      {"zero padded", Tag("Song", "Band"), "Band - Song"},
      {"blank padded", Tag("Song", "Band", ' '), "Band - Song"},
      {"leading blanks and control characters", Tag("\t  Song", " \x01\x1F Band"), "Band - Song"},
      {"inner blanks stay", Tag("My  Song", "The Band"), "The Band - My  Song"},
      {"text behind the first zero is ignored", afterZero, "Band - Song"},
      {"a field of all 30 bytes", Tag(thirty, "Band"), "Band - " + thirty},
      {"Latin-1 letters become UTF-8", Tag("Caf\xE9", "Bj\xF6rk"), "Bj\xC3\xB6rk - Caf\xC3\xA9"},
      {"Windows-1252 punctuation", Tag("\x93Quoted\x94", "Band"), "Band - \xE2\x80\x9CQuoted\xE2\x80\x9D"},
      {"empty fields", Tag("", "", ' '), " - "},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> name = Id3v1ClipName(c.tail);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, c.expected);
  }
}

TEST(Id3v1ClipNameTest, NoTagWithoutTheExactMarker) {
  // These differ from "TAG" in case, in the last letter only and in the first byte only.
  for (const char* marker : {"tag", "TAF", "\0AG"}) {
    std::array<std::uint8_t, kId3v1TagSize> tail = Tag("Song", "Band");
    // Three bytes are copied by count because the last marker starts with a zero byte, which would
    // end a string copy at once.
    std::copy(marker, marker + 3, tail.begin());
    EXPECT_FALSE(Id3v1ClipName(tail).has_value()) << marker;
  }
}

TEST(Mp3ClipNameTest, ReadsTheTagAtTheEndOfTheFileOrFallsBackToTheFileName) {
  TempDir dir("kaz-clipname");
  std::vector<std::uint8_t> bytes(300, 0xAA);
  const auto tag = Tag("Song", "Band");
  // The tag takes up bytes 172 to 299 of the 300.
  std::copy(tag.begin(), tag.end(), bytes.end() - kId3v1TagSize);
  test_support::WriteFileBytes(dir.File("tagged.mp3"), bytes);
  EXPECT_EQ(Mp3ClipName(dir.File("tagged.mp3")), "Band - Song");

  // A tag that is not at the very end does not count.
  bytes.push_back(0);
  // With 301 bytes, the last 128 start at the tag's second byte, "A", so the marker no longer
  // matches and the file name is used.
  test_support::WriteFileBytes(dir.File("My Clip.v2.mp3"), bytes);
  EXPECT_EQ(Mp3ClipName(dir.File("My Clip.v2.mp3")), "My Clip.v2");

  // Exactly 128 bytes: the whole file is the tag.
  test_support::WriteFileBytes(dir.File("only tag.mp3"), std::vector<std::uint8_t>(tag.begin(), tag.end()));
  EXPECT_EQ(Mp3ClipName(dir.File("only tag.mp3")), "Band - Song");
}

// An MP3 file of 127 bytes, one short of a tag, raises instead of falling back to its name. The
// fallback needs a tail that can be read in full.
TEST(Mp3ClipNameTest, FilesTooShortForATagOrMissingRaise) {
  TempDir dir("kaz-clipname");
  test_support::WriteFileBytes(dir.File("short.mp3"), std::vector<std::uint8_t>(127, 0x41));
  EXPECT_THROW(Mp3ClipName(dir.File("short.mp3")), StreamReadError);
  test_support::WriteFileBytes(dir.File("empty.mp3"), std::vector<std::uint8_t>{});
  EXPECT_THROW(Mp3ClipName(dir.File("empty.mp3")), StreamReadError);
  EXPECT_THROW(Mp3ClipName(dir.File("missing.mp3")), FileOpenError);
}

TEST(Mp3ClipNameTest, TagWrittenByLame) {
  TempDir dir("kaz-clipname");
  test_support::LameOptions options;
  options.Tags = test_support::LameOptions::TagMode::Id3v1AndV2;
  options.Title = "Song";
  options.Artist = "Band";
  test_support::InterleavedAudio audio;
  audio.Samples = test::MusicSamples(3 * 11025);
  audio.SampleRate = 11025;
  audio.Channels = 1;
  // The output is called track01.mp3, so "Band - Song" can only have come from the tag.
  test_support::MakeMp3(audio, dir.File("in.wav"), dir.File("track01.mp3"), options);
  EXPECT_EQ(Mp3ClipName(dir.File("track01.mp3")), "Band - Song");
}

// Only the last extension goes: "x.tar.WAV" keeps ".tar". The dot in the folder "live.2019" plays
// no part, and the paths need not exist.
TEST(WavClipNameTest, IsTheFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(WavClipName("/music/live.2019/My Song.wav"), "My Song");
  EXPECT_EQ(WavClipName("x.tar.WAV"), "x.tar");
  EXPECT_EQ(WavClipName("/music/no extension"), "no extension");
}

TEST(AudioFileKindTest, ExtensionDecidesIgnoringCaseAndFolders) {
  struct Case {
    const char* name;
    std::string extension;
    std::optional<AudioFileKind> kind;
  };
  // The text from the last dot of the file name counts, so "song.mp3.kaf" is no MP3 and a dot in a
  // folder name is ignored. ".wav" is all extension here, whereas std::filesystem::path would
  // treat it as a name without one.
  const std::vector<Case> cases = {
      {"a.Mp3", ".MP3", AudioFileKind::Mp3},
      {"/x/B.wav", ".WAV", AudioFileKind::Wav},
      {"/x/song.mp3.kaf", ".KAF", std::nullopt},
      {"/x.wav/song", "", std::nullopt},
      {"song", "", std::nullopt},
      {"song.", ".", std::nullopt},
      {".wav", ".WAV", AudioFileKind::Wav},
      {"a.wave", ".WAVE", std::nullopt},
      {"/m/Song.FLAC", ".FLAC", AudioFileKind::Flac},
      {"/m/Song.Ogg", ".OGG", AudioFileKind::Ogg},
      {"/m/Song.opus", ".OPUS", AudioFileKind::Opus},
      {"/m/Song.oga", ".OGA", std::nullopt},
      {"/m/Song.fla", ".FLA", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UpperCaseExtension(c.name), c.extension);
    EXPECT_EQ(AudioFileKindOf(c.name), c.kind);
  }
  EXPECT_EQ(FileNameWithoutExtension("/x.y/song.txt"), "song");
  EXPECT_EQ(FileNameWithoutExtension("/x.y/song"), "song");
}

}  // namespace
}  // namespace kaz
