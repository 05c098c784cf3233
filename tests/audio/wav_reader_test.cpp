// Reading WAV files: the RIFF walk, the refusals, and the route of the
// samples to 11025 Hz mono.
#include "audio/wav_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/resample_to_11025.h"
#include "reader_output.h"
#include "support/signal_analysis.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::InterleavedAudio;
using test_support::TestSignal;

void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Chunk {
  std::string id;
  Bytes body;
  std::optional<std::uint32_t> size = std::nullopt;  // the size field, when it must lie
};

// A RIFF file from chunks; riffSizeDelta is added to the correct RIFF size field.
Bytes Riff(const std::vector<Chunk>& chunks, std::int64_t riffSizeDelta = 0, const char* riff = "RIFF",
           const char* wave = "WAVE") {
  Bytes b(riff, riff + 4);
  Put32(b, 0);
  b.insert(b.end(), wave, wave + 4);
  for (const Chunk& c : chunks) {
    b.insert(b.end(), c.id.begin(), c.id.end());
    Put32(b, c.size.value_or(static_cast<std::uint32_t>(c.body.size())));
    b.insert(b.end(), c.body.begin(), c.body.end());
  }
  const auto riffSize = static_cast<std::uint32_t>(static_cast<std::int64_t>(b.size()) - 8 + riffSizeDelta);
  for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
  return b;
}

// A "fmt " body; extra appends bytes to make an extended record.
Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t extra = 0,
          std::optional<std::uint16_t> blockAlign = std::nullopt) {
  const auto align = blockAlign.value_or(static_cast<std::uint16_t>(channels * bits / 8));
  Bytes b;
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  b.resize(b.size() + extra, 0);
  return b;
}

Bytes Pcm16(const std::vector<std::int16_t>& samples) {
  Bytes b;
  for (const std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

std::unique_ptr<ByteSource> Memory(Bytes bytes) { return std::make_unique<MemoryByteSource>(std::move(bytes)); }

ReaderOutput ReadWav(const Bytes& bytes, std::uint32_t bufferSize = 8192) {
  WavReader reader(Memory(bytes), bufferSize);
  return ReadAll(reader);
}

std::vector<std::int16_t> Ramp(std::size_t n) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 65536) - 32768);
  return s;
}

// --- Refusals -------------------------------------------------------------

enum class Refusal { WavError, OpeningStream, InvalidParameters, StreamRead };

struct RefusalCase {
  std::string name;
  Bytes bytes;
  Refusal expected;
};

std::vector<RefusalCase> RefusalCases() {
  const Bytes fmt = Fmt(1, 1, 11025, 16);
  const Bytes data = Pcm16(Ramp(1024));
  std::vector<RefusalCase> cases = {
      {"extra_byte_behind_riff_data", Riff({{"fmt ", fmt}, {"data", data}}), Refusal::WavError},
      {"riff_size_one_too_large", Riff({{"fmt ", fmt}, {"data", data}}, 1), Refusal::WavError},
      {"fmt_of_18_bytes", Riff({{"fmt ", Fmt(1, 1, 11025, 16, 2)}, {"data", data}}), Refusal::WavError},
      {"fmt_of_40_bytes", Riff({{"fmt ", Fmt(1, 1, 11025, 16, 24)}, {"data", data}}), Refusal::WavError},
      {"chunk_size_0", Riff({{"fmt ", fmt}, {"LIST", {}}, {"data", data}}), Refusal::WavError},
      {"chunk_size_negative", Riff({{"fmt ", fmt}, {"data", data, 0x80000000u}}), Refusal::WavError},
      {"no_data_chunk", Riff({{"fmt ", fmt}, {"LIST", data}}), Refusal::WavError},
      {"no_fmt_chunk", Riff({{"data", data}}), Refusal::WavError},
      {"format_tag_3_float", Riff({{"fmt ", Fmt(3, 1, 11025, 16)}, {"data", data}}), Refusal::WavError},
      {"not_riff", Riff({{"fmt ", fmt}, {"data", data}}, 0, "RIFX"), Refusal::WavError},
      {"not_wave", Riff({{"fmt ", fmt}, {"data", data}}, 0, "RIFF", "AVI "), Refusal::WavError},
      {"24_bits", Riff({{"fmt ", Fmt(1, 1, 11025, 24)}, {"data", data}}), Refusal::WavError},
      {"4_channels", Riff({{"fmt ", Fmt(1, 4, 11025, 16)}, {"data", data}}), Refusal::OpeningStream},
      {"0_channels", Riff({{"fmt ", Fmt(1, 0, 11025, 16)}, {"data", data}}), Refusal::OpeningStream},
      {"block_align_not_frame_size", Riff({{"fmt ", Fmt(1, 2, 11025, 16, 0, 2)}, {"data", data}}),
       Refusal::InvalidParameters},
      {"rate_500", Riff({{"fmt ", Fmt(1, 1, 500, 16)}, {"data", data}}), Refusal::InvalidParameters},
      {"rate_0", Riff({{"fmt ", Fmt(1, 1, 0, 16)}, {"data", data}}), Refusal::InvalidParameters},
      {"chunk_size_past_end_of_file", Riff({{"fmt ", fmt}, {"data", data, 5000}}), Refusal::StreamRead},
      {"fmt_body_past_end_of_file", Riff({{"fmt ", Bytes(4, 0), 16}}), Refusal::StreamRead},
      {"header_only", Riff({}), Refusal::StreamRead},
      {"shorter_than_riff_header", Bytes{'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'}, Refusal::StreamRead},
  };
  cases[0].bytes.push_back(0);  // behind the RIFF data, not counted in its size
  return cases;
}

TEST(WavReaderTest, RefusesBrokenAndUnsupportedFiles) {
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.name);
    std::optional<Refusal> got;
    std::string message;
    try {
      WavReader reader(Memory(c.bytes), 8192);
    } catch (const OpenWavError& e) {
      message = e.what();
      got = message == "Error in wav file."     ? Refusal::WavError
            : message == "Error opening stream." ? Refusal::OpeningStream
            : message == "Invalid parameters passed to acmStreamOpen" ? Refusal::InvalidParameters
                                                                       : Refusal::StreamRead;
      if (got == Refusal::StreamRead) ADD_FAILURE() << "unexpected message " << message;
    } catch (const StreamReadError& e) {
      got = Refusal::StreamRead;
      EXPECT_STREQ(e.what(), "Stream read error");
    }
    ASSERT_TRUE(got.has_value()) << "accepted";
    EXPECT_EQ(static_cast<int>(*got), static_cast<int>(c.expected)) << message;
  }
}

TEST(WavReaderTest, FileOpenErrorsNameTheFile) {
  test_support::TempDir dir;
  const auto missing = dir.File("missing.wav");
  try {
    WavReader reader(missing, 8192);
    FAIL() << "opened a missing file";
  } catch (const FileOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing.string() + "\". No such file or directory");
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  try {
    WavReader reader(dir.Path(), 8192);
    FAIL() << "opened a folder";
  } catch (const FileOpenError& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
}

// --- What is read ---------------------------------------------------------

TEST(WavReaderTest, ChunksBehindTheDataAreDeliveredAsSamples) {
  const std::vector<std::int16_t> samples = Ramp(1000);
  const Bytes list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0};
  // 2024 bytes of data and the 24 bytes of the LIST chunk make exactly four
  // source blocks, so all of it comes out.
  std::vector<std::int16_t> padded = samples;
  padded.resize(1012, 7);
  const Bytes file = Riff({{"fmt ", Fmt(1, 1, 11025, 16)}, {"data", Pcm16(padded)}, {"LIST", list}});
  const ReaderOutput out = ReadWav(file);
  const std::vector<std::int16_t> got = out.Samples();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_TRUE(std::equal(padded.begin(), padded.end(), got.begin()));
  Bytes tail(out.Bytes.end() - 24, out.Bytes.end());
  Bytes expectedTail = {'L', 'I', 'S', 'T', 16, 0, 0, 0};
  expectedTail.insert(expectedTail.end(), list.begin(), list.end());
  EXPECT_EQ(tail, expectedTail);
}

TEST(WavReaderTest, TheLastPartialSourceBlockIsNeverConverted) {
  // 3 x 512 + 100 data bytes at 11025 Hz 16-bit mono (no conversion).
  const std::vector<std::int16_t> samples = Ramp(3 * 256 + 50);
  const ReaderOutput out = ReadWav(Riff({{"fmt ", Fmt(1, 1, 11025, 16)}, {"data", Pcm16(samples)}}));
  EXPECT_EQ(out.FillResults, (std::vector<std::uint32_t>{3 * 512}));
  const std::vector<std::int16_t> got = out.Samples();
  EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin()));
}

TEST(WavReaderTest, ChunkOrderAndRepeatedChunks) {
  const std::vector<std::int16_t> first = Ramp(256);
  std::vector<std::int16_t> second(256, 1234);
  // data before fmt, an odd-sized chunk without pad byte, and a second data
  // chunk that replaces the first as the start of the audio.
  const Bytes file = Riff({{"data", Pcm16(first)}, {"junk", {1, 2, 3}}, {"fmt ", Fmt(1, 1, 11025, 16)},
                           {"data", Pcm16(second)}});
  const std::vector<std::int16_t> got = ReadWav(file).Samples();
  EXPECT_EQ(got, second);
}

TEST(WavReaderTest, NativeFormatPassesThroughBitExact) {
  // 11 s of music at 11025 Hz 16-bit mono; 8192-byte blocks.
  const InterleavedAudio music = TestSignal(7).Music(11.0, 11025, 1);
  test_support::TempDir dir;
  test_support::WriteWavFile(dir.File("music.wav"), music);
  WavReader reader(dir.File("music.wav"), 8192);
  EXPECT_FALSE(reader.SixteenKilohertz());
  const ReaderOutput out = ReadAll(reader);

  const std::size_t wholeBlocks = music.Samples.size() * 2 / 512;
  const std::vector<std::int16_t> got = out.Samples();
  ASSERT_EQ(got.size(), wholeBlocks * 256);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), music.Samples.begin()));

  // Every fill but the last is full; the last is short.
  ASSERT_GE(out.FillResults.size(), 28u);
  for (std::size_t i = 0; i + 1 < out.FillResults.size(); ++i) ASSERT_EQ(out.FillResults[i], 8192u) << i;
  EXPECT_LT(out.FillResults.back(), 8192u);
  // 27 full blocks are 221184 bytes, 10.03 s.
  EXPECT_EQ(out.Seconds[26], 10);
  EXPECT_EQ(out.Seconds.back(), std::llround(static_cast<double>(out.Bytes.size()) / 22050));
  // The progress grows to the last whole source block.
  for (std::size_t i = 1; i < out.Progress.size(); ++i) EXPECT_GE(out.Progress[i], out.Progress[i - 1]);
  EXPECT_NEAR(out.Progress.front(), (44.0 + 8192.0) / static_cast<double>(44 + music.Samples.size() * 2), 1e-6);
  EXPECT_FLOAT_EQ(out.Progress.back(), 1.0f);
  // After the short block: nothing more, and no error.
  EXPECT_EQ(reader.FillBuffer(), 0u);
  EXPECT_EQ(reader.FillBuffer(), 0u);
}

TEST(WavReaderTest, MixesDownAndWidensWithoutResampling) {
  // At 11025 Hz the route is exact: channels averaged (floor), 8-bit values
  // centred and shifted.
  const std::vector<std::int16_t> left = Ramp(1024), right = TestSignal(3).Noise(1024.0 / 11025, 11025, 1).Samples;
  std::vector<std::int16_t> stereo;
  std::vector<std::int16_t> expected;
  for (std::size_t i = 0; i < left.size(); ++i) {
    stereo.push_back(left[i]);
    stereo.push_back(right[i]);
    expected.push_back(static_cast<std::int16_t>(std::floor((left[i] + right[i]) / 2.0)));
  }
  EXPECT_EQ(ReadWav(Riff({{"fmt ", Fmt(1, 2, 11025, 16)}, {"data", Pcm16(stereo)}})).Samples(), expected);

  Bytes eightBitStereo;
  std::vector<std::int16_t> expected8;
  for (int i = 0; i < 1024; ++i) {
    const auto l = static_cast<std::uint8_t>(i % 256), r = static_cast<std::uint8_t>((i * 7 + 3) % 256);
    eightBitStereo.push_back(l);
    eightBitStereo.push_back(r);
    expected8.push_back(static_cast<std::int16_t>(std::floor(((l - 128) * 256 + (r - 128) * 256) / 2.0)));
  }
  EXPECT_EQ(ReadWav(Riff({{"fmt ", Fmt(1, 2, 11025, 8)}, {"data", eightBitStereo}})).Samples(), expected8);

  Bytes eightBitMono;
  std::vector<std::int16_t> expected8Mono;
  for (int i = 0; i < 1024; ++i) {
    eightBitMono.push_back(static_cast<std::uint8_t>(i % 256));
    expected8Mono.push_back(static_cast<std::int16_t>((i % 256 - 128) * 256));
  }
  EXPECT_EQ(ReadWav(Riff({{"fmt ", Fmt(1, 1, 11025, 8)}, {"data", eightBitMono}})).Samples(), expected8Mono);
}

TEST(WavReaderTest, SixteenKilohertzSourceIsInterpolatedPerSourceBlock) {
  // 16000 Hz 16-bit mono needs no resampler, only ResampleTo11025 on each
  // 512-byte source block.
  const InterleavedAudio music = TestSignal(11).Music(2.0, 16000, 1);
  WavReader reader(Memory(test_support::WavFileBytes(music)), 8192);
  EXPECT_TRUE(reader.SixteenKilohertz());
  const std::vector<std::int16_t> got = ReadAll(reader).Samples();
  std::vector<std::int16_t> expected;
  for (std::size_t at = 0; at + 256 <= music.Samples.size(); at += 256) {
    std::vector<std::int16_t> block(music.Samples.begin() + static_cast<std::ptrdiff_t>(at),
                                    music.Samples.begin() + static_cast<std::ptrdiff_t>(at + 256));
    block.resize(ResampleTo11025(block));
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(got, expected);
}

struct RateCase {
  std::uint32_t rate;
  unsigned channels;
  unsigned bits;
  bool sixteenKilohertz;
};

TEST(WavReaderTest, ResampledRoutesKeepDurationAndPitch) {
  const double seconds = 4.0, frequency = 997.0;
  for (const RateCase c : {RateCase{44100, 2, 16, false}, RateCase{22050, 1, 8, false}, RateCase{32000, 2, 16, true},
                           RateCase{48000, 2, 16, true}, RateCase{48000, 1, 8, true}, RateCase{8000, 1, 16, true},
                           RateCase{96000, 2, 16, true}, RateCase{12345, 1, 16, false}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + std::to_string(c.bits) +
                 " bit");
    const InterleavedAudio tone = TestSignal::Tone(frequency, seconds, c.rate, c.channels, 0.5);
    WavReader reader(Memory(test_support::WavFileBytes(tone, c.bits)), 8192);
    EXPECT_EQ(reader.SixteenKilohertz(), c.sixteenKilohertz);
    const std::vector<std::int16_t> got = ReadAll(reader).Samples();
    // The resampler holds back its filter delay (under 0.1 s) and the last
    // partial source block is dropped; the 16000 Hz route also loses under
    // one sample per resampled block.
    EXPECT_LE(got.size(), seconds * 11025);
    EXPECT_GE(got.size(), seconds * 11025 * 0.97);
    const std::span<const std::int16_t> middle(got.data() + got.size() / 4, got.size() / 2);
    // The direct route keeps the pitch. On the 16000 Hz route every
    // resampled block restarts at phase 0 and drops its fractional last
    // sample, which shortens time (raises the pitch) by up to about 1.5 %.
    const double found = test_support::DominantFrequency(middle, 11025, 100, 5000);
    if (c.sixteenKilohertz) {
      EXPECT_GE(found, frequency - 0.5);
      EXPECT_LE(found, frequency * 1.015);
    } else {
      EXPECT_NEAR(found, frequency, 0.5);
    }
    EXPECT_NEAR(test_support::Rms(middle), 0.5 * 32767 / std::sqrt(2.0), 0.5 * 32767 / std::sqrt(2.0) * 0.05);
  }
}

TEST(WavReaderTest, OutputDoesNotDependOnTheBufferSize) {
  // The carry must hand on exactly what did not fit: any block size, odd
  // ones included, gives the same byte stream. At 1000 Hz one source block
  // (512 8-bit samples) becomes more than 11000 bytes, more than a whole
  // output block.
  struct Source {
    std::string name;
    InterleavedAudio audio;
    unsigned bits;
  };
  const std::vector<Source> sources = {
      {"music_44100_stereo", TestSignal(5).Music(3.0, 44100, 2), 16},
      {"music_1000_mono_8bit", TestSignal(6).Music(3.0, 1000, 1), 8},
      {"music_48000_mono", TestSignal(8).Music(3.0, 48000, 1), 16},
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const Bytes file = test_support::WavFileBytes(s.audio, s.bits);
    const ReaderOutput reference = ReadWav(file, 8192);
    ASSERT_GT(reference.Bytes.size(), 10000u);
    for (const std::uint32_t size : {1u, 333u, 1000u, 4096u, 65536u}) {
      SCOPED_TRACE(size);
      const ReaderOutput out = ReadWav(file, size);
      EXPECT_EQ(out.Bytes, reference.Bytes);
      for (std::size_t i = 0; i + 1 < out.FillResults.size(); ++i) ASSERT_EQ(out.FillResults[i], size);
    }
  }
}

}  // namespace
}  // namespace kaz
