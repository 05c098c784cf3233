// FLAC, Ogg Vorbis and Opus files in extraction: the reader each kind gets,
// clip names from tags, and keys equal to those of the WAV file a lossless
// file was made from.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/sndfile_reader.h"
#include "audio/wav_reader.h"
#include "create/audio_file_kind.h"
#include "create/clip_name.h"
#include "create/extraction_test_audio.h"
#include "create/file_extractor.h"
#include "support/sndfile_writer.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using test_support::InterleavedAudio;
using test_support::TestSignal;
using test_support::FileTags;

TEST(TaggedClipNameTest, ArtistAndTitleElseTitleElseTheFileName) {
  test_support::TempDir dir;
  // One signal serves all three formats, so its rate must be one that Opus accepts; 48000 Hz is,
  // 44100 Hz is not.
  const InterleavedAudio audio = TestSignal(1).Music(1.0, 48000, 2);
  struct Case {
    std::string name;
    std::string file;
    int format;
    FileTags tags;
    std::string clip;
  };
  // The artist is used only together with a title: "Band" alone gives the file name, cut at its
  // last dot, so "My Take.v2.flac" becomes "My Take.v2". The literal "\xC3\xBC" "d Band" is split
  // because a hex escape takes in every hex digit that follows, and the d would become part of it.
  const std::vector<Case> cases = {
      {"flac with both", "t1.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"Band", "Song"}, "Band - Song"},
      {"ogg with both", "t2.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {"Band", "Song"}, "Band - Song"},
      {"opus with both", "t3.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, {"Band", "Song"}, "Band - Song"},
      {"blanks trimmed, UTF-8 kept", "t4.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       {"  S\xC3\xBC" "d Band ", "\tL\xC3\xA5t "}, "S\xC3\xBC" "d Band - L\xC3\xA5t"},
      {"title alone", "t5.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"", "Lonely"}, "Lonely"},
      {"artist alone", "My Take.v2.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {"Band", ""}, "My Take.v2"},
      {"no tags", "Plain Song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, "Plain Song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.File(c.file);
    test_support::WriteSndFile(path, audio, c.format, c.tags);
    EXPECT_EQ(TaggedClipName(path), c.clip);
    // The general entry point, given the kind found from the extension, must agree with the direct
    // call. value() throws if the extension is not a known one, so a new case needs a supported
    // extension.
    EXPECT_EQ(ClipNameOf(AudioFileKindOf(c.file).value(), path), c.clip);
  }
}

// A file that exists but cannot be decoded, even one of zero bytes, still gets a name from its
// path. Only a file that cannot be opened raises.
TEST(TaggedClipNameTest, UndecodableFilesFallBackToTheFileNameAndMissingOnesRaise) {
  test_support::TempDir dir;
  test_support::WriteFileBytes(dir.File("Noise Track.flac"), std::vector<std::uint8_t>(3000, 0x5A));
  EXPECT_EQ(TaggedClipName(dir.File("Noise Track.flac")), "Noise Track");
  test_support::WriteFileBytes(dir.File("empty.opus"), std::vector<std::uint8_t>{});
  EXPECT_EQ(TaggedClipName(dir.File("empty.opus")), "empty");
  EXPECT_THROW(TaggedClipName(dir.File("missing.ogg")), FileOpenError);
}

TEST(FileExtractorFormatsTest, EachKindGetsItsReader) {
  test_support::TempDir dir;
  const InterleavedAudio music = TestSignal(2).Music(2.0, 48000, 2);
  test_support::WriteSndFile(dir.File("a.flac"), music, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  test_support::WriteSndFile(dir.File("a.ogg"), music, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  test_support::WriteSndFile(dir.File("a.opus"), music, SF_FORMAT_OGG | SF_FORMAT_OPUS);
  // The extension alone does not settle the reader: this 24-bit WAV file has the same kind as the
  // 16-bit one below, yet goes to SndfileReader, while the 16-bit file goes to WavReader.
  test_support::WriteSndFile(dir.File("a24.wav"), music, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  test_support::WriteWavFile(dir.File("a16.wav"), music);
  for (const char* name : {"a.flac", "a.ogg", "a.opus", "a24.wav"}) {
    SCOPED_TRACE(name);
    const auto reader = FileExtractor::OpenReader(AudioFileKindOf(name).value(), dir.File(name));
    // dynamic_cast gives null when the reader is of another class, so a non-null result proves
    // which one was chosen.
    EXPECT_NE(dynamic_cast<const SndfileReader*>(reader.get()), nullptr);
  }
  const auto classic = FileExtractor::OpenReader(AudioFileKind::Wav, dir.File("a16.wav"));
  EXPECT_NE(dynamic_cast<const WavReader*>(classic.get()), nullptr);
  // A FLAC file that is not one: its kind's own text.
  test_support::WriteFileBytes(dir.File("bad.flac"), std::vector<std::uint8_t>(4000, 0x55));
  // The error is raised while opening, before any samples are asked for.
  EXPECT_THROW(FileExtractor::OpenReader(AudioFileKind::Flac, dir.File("bad.flac")), OpenAudioFileError);
}

// FLAC restores the 16-bit samples exactly, so both files feed the same input to extraction and
// the keys can be compared for equality. Lossy formats could not be held to that.
TEST(FileExtractorFormatsTest, LosslessFilesGiveTheKeysOfTheirWav) {
  test_support::TempDir dir;
  struct Case {
    std::string name;
    std::uint32_t rate;
    unsigned channels;
    int format;
  };
  // The rates and channel counts vary so that equality is checked for stereo and mono input and
  // for 11025 Hz as well as higher rates.
  const std::vector<Case> cases = {
      {"flac 44100 stereo", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"flac 48000 stereo", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"flac 11025 mono", 11025, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  // One extractor handles all the files in turn, so anything left over from an earlier extraction
  // would show up as a difference in keys or blocks.
  FileExtractor extractor;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InterleavedAudio music = TestSignal(29).Music(5.0, c.rate, c.channels);
    // Each case overwrites m.wav and m.flac, so both must be written before either is extracted.
    test_support::WriteWavFile(dir.File("m.wav"), music);
    test_support::WriteSndFile(dir.File("m.flac"), music, c.format);
    const auto fromWav = extractor.ExtractFile(AudioFileKind::Wav, dir.File("m.wav"));
    const auto fromFlac = extractor.ExtractFile(AudioFileKind::Flac, dir.File("m.flac"));
    // Two empty fingerprints would compare equal, so a minimum is required first. Five seconds
    // hold about 430 hops of 128 samples at 11025 Hz, which leaves room above 300.
    ASSERT_GT(fromWav.fingerprint->KeyCount(), 300);
    EXPECT_EQ(fromFlac.blocks, fromWav.blocks);
    EXPECT_EQ(test::KeysOf(*fromFlac.fingerprint), test::KeysOf(*fromWav.fingerprint));
  }
}

}  // namespace
}  // namespace kaz
