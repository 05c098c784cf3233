// Reading MP3 files made by the lame encoder from generated signals, and the
// MP3 reader's refusals.
#include "audio/mp3_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/wav_reader.h"
#include "reader_output.h"
#include "support/lame_encoder.h"
#include "support/signal_analysis.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::LameOptions;
using test_support::InterleavedAudio;
using test_support::TestSignal;

struct Mp3Case {
  std::string name;
  std::uint32_t rate;
  unsigned channels;
  int bitrate;
  LameOptions::TagMode tags;
  std::vector<std::string> lameArgs;
  bool sixteenKilohertz;
  int version;      // of the first header
  int channelMode;  // of the first header
  double minCorrelation;  // per piece against the WAV route; 0: not compared
};

const std::vector<Mp3Case>& Mp3Cases() {
  using T = LameOptions::TagMode;
  static const std::vector<Mp3Case> cases = {
      {"stereo_44100_no_tags", 44100, 2, 128, T::None, {}, false, 1, 1, 0.98},
      // On the 16000 Hz route the pieces compared may hold a seam of
      // ResampleTo11025 blocks, where a fraction of a sample is skipped.
      {"stereo_48000", 48000, 2, 128, T::None, {}, true, 1, 1, 0.9},
      {"mono_22050", 22050, 1, 64, T::None, {}, false, 2, 3, 0.98},
      {"with_id3v1", 44100, 2, 128, T::Id3v1, {}, false, 1, 1, 0.98},
      {"with_id3v2", 44100, 2, 128, T::Id3v2, {}, false, 1, 1, 0.98},
      {"with_both_tags", 44100, 2, 128, T::Id3v1AndV2, {}, false, 1, 1, 0.98},
      {"simple_stereo_32000", 32000, 2, 96, T::None, {"-m", "s"}, true, 1, 0, 0.9},
      // 72-byte frames: one 522-byte piece releases up to eight frames, more
      // than an 8192-byte output block holds after conversion. At 8 kbit/s
      // little of the music survives to compare with (0: not compared); its
      // content is checked with a tone in KeepsTheFrequencyOfATone.
      {"mono_8000_at_8kbit", 8000, 1, 8, T::None, {}, true, 3, 3, 0.0},
  };
  return cases;
}

class Mp3ReaderTest : public ::testing::Test {
 protected:
  // Encodes audio with lame; returns the MP3 path. The WAV stays next to it.
  std::filesystem::path Encode(const InterleavedAudio& audio, const std::string& name, LameOptions options = {}) {
    const auto mp3 = dir_.File(name + ".mp3");
    test_support::MakeMp3(audio, dir_.File(name + ".wav"), mp3, options);
    return mp3;
  }
  std::filesystem::path Wav(const std::string& name) const { return dir_.File(name + ".wav"); }

  static LameOptions Options(const Mp3Case& c) {
    LameOptions options;
    options.BitrateKbps = c.bitrate;
    options.Tags = c.tags;
    options.ExtraArgs = c.lameArgs;
    return options;
  }

  test_support::TempDir dir_;
};

TEST_F(Mp3ReaderTest, DecodesLameFilesToTheSourceSignal) {
  const double seconds = 6.0;
  for (const Mp3Case& c : Mp3Cases()) {
    SCOPED_TRACE(c.name);
    const InterleavedAudio music = TestSignal(21).Music(seconds, c.rate, c.channels);
    const auto mp3 = Encode(music, c.name, Options(c));

    Mp3Reader reader(mp3, 8192);
    EXPECT_EQ(reader.Header().SampleRate, static_cast<int>(c.rate));
    EXPECT_EQ(reader.Header().Version, c.version);
    EXPECT_EQ(reader.Header().ChannelMode, c.channelMode);
    EXPECT_EQ(reader.Header().Layer, 3);
    if (c.tags == LameOptions::TagMode::Id3v2 || c.tags == LameOptions::TagMode::Id3v1AndV2)
      EXPECT_GT(reader.Header().Position, 10);  // behind the tag
    else
      EXPECT_EQ(reader.Header().Position, 0);
    EXPECT_EQ(reader.SixteenKilohertz(), c.sixteenKilohertz);

    const ReaderOutput out = ReadAll(reader);
    for (std::size_t i = 0; i + 1 < out.FillResults.size(); ++i) ASSERT_EQ(out.FillResults[i], 8192u);
    EXPECT_EQ(reader.FillBuffer(), 0u);  // the end is no error once audio came
    const std::vector<std::int16_t> got = out.Samples();

    // Lost at the end: the last partial 522-byte piece (at 8 kbit/s half a
    // second), the decoder's and the resampler's delays.
    const double lost = 522.0 * 8 / (c.bitrate * 1000.0) + 0.15;
    EXPECT_GE(got.size(), (seconds - lost) * 11025);
    EXPECT_LE(got.size(), (seconds + 0.05) * 11025);
    EXPECT_GT(out.Progress.back(), 0.9f);

    // The same signal through the WAV reader is the reference: same mixdown
    // and rate route, so the two must line up within the codec's delay.
    // They are compared in short pieces: on the 16000 Hz route each reader
    // drifts in time by its own block pattern.
    if (c.minCorrelation <= 0) continue;
    WavReader wavReader(Wav(c.name), 8192);
    const std::vector<std::int16_t> reference = ReadAll(wavReader).Samples();
    for (const double at : {0.5, 2.0, 3.5, 5.0}) {
      SCOPED_TRACE(at);
      const auto from = static_cast<std::size_t>(at * 11025);
      ASSERT_LT(from + 4096, std::min(reference.size(), got.size()));
      const std::span<const std::int16_t> piece(reference.data() + from, 2048);
      const test_support::Alignment a = test_support::BestAlignment(
          piece, std::span<const std::int16_t>(got.data() + from - 1000, 4048), 1000 + 800, 2048);
      EXPECT_GT(a.Correlation, c.minCorrelation) << "lag " << a.Lag - 1000;
    }
  }
}

TEST_F(Mp3ReaderTest, KeepsTheFrequencyOfATone) {
  struct ToneCase {
    std::uint32_t rate;
    unsigned channels;
    int bitrate;
  };
  for (const ToneCase c : {ToneCase{44100, 2, 128}, ToneCase{48000, 1, 96}, ToneCase{22050, 1, 64},
                           ToneCase{16000, 1, 32}, ToneCase{11025, 1, 32},
                           ToneCase{8000, 1, 8}}) {
    SCOPED_TRACE(c.rate);
    const InterleavedAudio tone = TestSignal::Tone(733.0, 3.0, c.rate, c.channels, 0.5);
    LameOptions options;
    options.BitrateKbps = c.bitrate;
    Mp3Reader reader(Encode(tone, "tone" + std::to_string(c.rate), options), 8192);
    const std::vector<std::int16_t> got = ReadAll(reader).Samples();
    ASSERT_GT(got.size(), 2 * 11025u);
    const std::span<const std::int16_t> middle(got.data() + 5000, 11025);
    EXPECT_NEAR(test_support::DominantFrequency(middle, 11025, 100, 5000), 733.0, 733.0 * 0.005);
    EXPECT_NEAR(test_support::Rms(middle), 0.5 * 32767 / std::sqrt(2.0), 0.5 * 32767 / std::sqrt(2.0) * 0.1);
  }
}

TEST_F(Mp3ReaderTest, OutputDoesNotDependOnTheBufferSize) {
  // At 8 kbit/s one piece can give more than a block: the carry must keep it.
  LameOptions options;
  options.BitrateKbps = 8;
  const auto mp3 = Encode(TestSignal(4).Music(5.0, 8000, 1), "low", options);
  Mp3Reader reference(mp3, 8192);
  const Bytes expected = ReadAll(reference).Bytes;
  ASSERT_GT(expected.size(), 4 * 22050u);
  for (const std::uint32_t size : {333u, 1000u, 2048u, 100000u}) {
    SCOPED_TRACE(size);
    Mp3Reader reader(mp3, size);
    const ReaderOutput out = ReadAll(reader);
    EXPECT_EQ(out.Bytes, expected);
    for (std::size_t i = 0; i + 1 < out.FillResults.size(); ++i) ASSERT_EQ(out.FillResults[i], size);
  }
}

TEST_F(Mp3ReaderTest, LeadingJunkIsSkippedByTheDecoder) {
  const auto mp3 = Encode(TestSignal(9).Music(3.0, 44100, 2), "plain");
  const Bytes plain = test_support::ReadFileBytes(mp3);
  Bytes junk(3000, 0);
  for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = static_cast<std::uint8_t>(i);
  junk.insert(junk.end(), plain.begin(), plain.end());

  Mp3Reader plainReader(std::make_unique<MemoryByteSource>(plain), 8192);
  Mp3Reader junkReader(std::make_unique<MemoryByteSource>(junk), 8192);
  EXPECT_EQ(junkReader.Header().Position, 3000);
  const std::vector<std::int16_t> a = ReadAll(plainReader).Samples(), b = ReadAll(junkReader).Samples();
  // The same audio, cut into other 522-byte pieces.
  EXPECT_NEAR(static_cast<double>(b.size()), static_cast<double>(a.size()), 0.05 * 11025);
  EXPECT_GT(test_support::BestAlignment(a, b, 600, 2 * 11025).Correlation, 0.99);
}

TEST_F(Mp3ReaderTest, NoAudioInTheFirstFillIsAnError) {
  // The first 500 bytes of a real file pass the header parse (a frame at 0
  // and its follower at 417) but hold less than one 522-byte piece.
  const Bytes whole = test_support::ReadFileBytes(Encode(TestSignal(1).Music(1.0, 44100, 2), "short"));
  const Bytes head(whole.begin(), whole.begin() + 500);
  MemoryByteSource probe(head);
  ASSERT_EQ(ParseMpegHeader(probe).Position, 0);
  Mp3Reader reader(std::make_unique<MemoryByteSource>(head), 8192);
  try {
    reader.FillBuffer();
    FAIL() << "no error";
  } catch (const OpenMp3Error& e) {
    EXPECT_STREQ(e.what(), "Error in mp3 file.");
  }
}

TEST_F(Mp3ReaderTest, RefusesWhatIsNotMpegAudio) {
  const InterleavedAudio music = TestSignal(2).Music(1.0, 44100, 2);
  const Bytes mp3 = test_support::ReadFileBytes(Encode(music, "m"));
  Bytes farFrame(7000, 0);
  farFrame.insert(farFrame.end(), mp3.begin(), mp3.end());
  const Bytes noise = test_support::WavFileBytes(TestSignal(3).Noise(0.5, 8000, 1));
  struct Case {
    std::string name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"wav_file", test_support::WavFileBytes(music)},
      {"noise_bytes", Bytes(noise.begin() + 44, noise.end())},
      {"shorter_than_128_bytes", Bytes(mp3.begin(), mp3.begin() + 100)},
      {"empty", {}},
      {"first_frame_after_7000_bytes", farFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Mp3Reader reader(std::make_unique<MemoryByteSource>(c.bytes), 8192);
      ADD_FAILURE() << "accepted";
    } catch (const OpenMp3Error& e) {
      EXPECT_STREQ(e.what(), "Error in mp3 format.");
    }
  }
  EXPECT_THROW(Mp3Reader(dir_.File("missing.mp3"), 8192), FileOpenError);
}

TEST_F(Mp3ReaderTest, AStreamThatChangesItsRateIsRefusedWhenTheChangeComes) {
  // The decoder is set up for the first header's rate; frames at another
  // rate cannot be converted.
  const Bytes first = test_support::ReadFileBytes(Encode(TestSignal(5).Music(2.0, 44100, 2), "a"));
  const Bytes second = test_support::ReadFileBytes(Encode(TestSignal(5).Music(2.0, 48000, 2), "b"));
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  Mp3Reader reader(std::make_unique<MemoryByteSource>(joined), 8192);
  std::size_t delivered = 0;
  try {
    while (reader.FillBuffer() == reader.GetBufferSize()) delivered += reader.GetBufferSize();
    FAIL() << "no error";
  } catch (const OpenMp3Error& e) {
    EXPECT_STREQ(e.what(), "No appropriate ACM Codec found to convert this MP3.");
  }
  EXPECT_GT(delivered, 22050u);  // the first part came through
}

}  // namespace
}  // namespace kaz
