// Reading FLAC, Ogg Vorbis, Opus and wide WAV files through libsndfile: the
// route a WAV file takes, the mixdown of every layout, equality with the WAV
// reader for lossless files, closeness for lossy ones, and bad input.
#include "audio/sndfile_reader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "audio/memory_byte_source.h"
#include "audio/wav_reader.h"
#include "audio/wav_route.h"
#include "reader_output.h"
#include "support/signal_analysis.h"
#include "support/sndfile_writer.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test_support::InterleavedAudio;
using test_support::TestSignal;

// Format tags as the "fmt " record stores them. The PCM and float values serve a second time as
// the subformat of an extensible record.
constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

// Appends the low `bytes` bytes of v, lowest first, and drops the rest. A negative sample cast to
// unsigned therefore keeps its two's complement form: -2 in three bytes becomes FE FF FF. `bytes`
// must not exceed 8, or the shift would reach the width of v.
void PutLe(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A WAV file with a 16-byte "fmt " record, or a 40-byte extensible one
// (tag 0xFFFE) whose subformat GUID starts with `subformat`.
Bytes Wav(std::uint16_t tag, unsigned channels, std::uint32_t rate, unsigned bits, const Bytes& data,
          std::uint16_t subformat = 0) {
  Bytes fmt;
  // Bytes in one frame. Multiplying before dividing keeps odd layouts usable as test input: 12-bit
  // mono gives 12 / 8 = 1, and no channels gives 0.
  const unsigned align = channels * bits / 8;
  PutLe(fmt, tag, 2);
  PutLe(fmt, channels, 2);
  PutLe(fmt, rate, 4);
  PutLe(fmt, rate * align, 4);
  PutLe(fmt, align, 2);
  PutLe(fmt, bits, 2);
  if (tag == kTagExtensible) {
    // The 22 bytes are 2 for the valid bits, 4 for the channel mask and 16 for the GUID. With the
    // 16 plain bytes and this 2-byte field the record comes to 40.
    PutLe(fmt, 22, 2);    // extra size
    PutLe(fmt, bits, 2);  // valid bits
    PutLe(fmt, 0, 4);     // channel mask
    PutLe(fmt, subformat, 2);
    const std::uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), guidTail, guidTail + 14);
  }
  Bytes b = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own 8-byte header but counts "WAVE" and both chunk headers. A
  // 16-byte fmt with 64 data bytes gives 4 + 8 + 16 + 8 + 64 = 100, in a file of 108 bytes.
  PutLe(b, 4 + 8 + fmt.size() + 8 + data.size(), 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(b, fmt.size(), 4);
  b.insert(b.end(), fmt.begin(), fmt.end());
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe(b, data.size(), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Takes its own copy of the bytes, so a test can open the same file several times, each time with
// a fresh source at its start.
std::unique_ptr<ByteSource> Memory(Bytes bytes) { return std::make_unique<MemoryByteSource>(std::move(bytes)); }

// C++ division rounds towards zero, so one is subtracted when there is a remainder and the signs
// differ: -3 / 2 gives -1 and becomes -2, while -4 / 2 stays -2.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The clamp must come before the cast, because converting a double outside the 16-bit range is
// undefined. The cast drops any fraction, so callers that need a floor take it first.
std::int16_t Clamp16(double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// --- Wide WAV layouts, read at 11025 Hz so that no resampling hides a fault --

struct LayoutCase {
  std::string name;
  std::uint16_t tag;
  // Written to the file for the extensible tag only; the plain layouts leave it 0.
  std::uint16_t subformat;
  unsigned channels;
  unsigned bits;
  // Tells MakeLayoutData how to store the samples, since the extensible tag alone does not say
  // whether they are integers or floats.
  bool isFloat;
  // 512 divided by the frame size, rounded down: a 24-bit stereo frame has 6 bytes, so 85 frames
  // fit and 2 bytes are left over.
  std::size_t framesPerBlock;  // 512 bytes of the layout
};

// Integer samples of `bits` bits stored little-endian, or floats; the mono
// sample each frame must become. Values cover the whole range, floats also
// reach beyond full scale (which must clamp).
struct LayoutData {
  Bytes data;
  std::vector<std::int16_t> mono;
};

// Builds the file's samples and the expected mono result side by side, without using the code
// under test. The seed depends only on channels and bits, so a layout gets the same data on each
// run, and the plain and extensible 24-bit stereo cases share theirs.
LayoutData MakeLayoutData(const LayoutCase& c, std::size_t frames) {
  std::mt19937_64 random(0x5eed + c.channels * 100 + c.bits);
  LayoutData out;
  for (std::size_t f = 0; f < frames; ++f) {
    std::int64_t intSum = 0;
    double floatSum = 0.0;
    for (unsigned ch = 0; ch < c.channels; ++ch) {
      if (c.isFloat) {
        const double v = std::uniform_real_distribution<double>(-1.2, 1.2)(random);
        if (c.bits == 32) {
          // The sum below uses the value after rounding to float, because that is what the file
          // holds. Adding v instead could tip the final floor to a neighbouring sample.
          const float stored = static_cast<float>(v);
          std::uint32_t word;
          // Copies the bit pattern, which PutLe then writes lowest byte first whatever the byte
          // order of the machine.
          std::memcpy(&word, &stored, 4);
          PutLe(out.data, word, 4);
          floatSum += stored;
        } else {
          std::uint64_t word;
          std::memcpy(&word, &v, 8);
          PutLe(out.data, word, 8);
          floatSum += v;
        }
      } else if (c.bits == 8) {
        const auto v = static_cast<std::uint8_t>(random());
        out.data.push_back(v);
        // 8-bit WAV samples are unsigned with silence at 128. Centring and shifting by 24 puts
        // them on the 32-bit scale: 0 becomes -2^31 and 128 becomes 0.
        intSum += (static_cast<std::int64_t>(v) - 128) << 24;
      } else {
        // The lowest value of the width; the highest is -lo - 1. For 24 bits the range is -8388608
        // to 8388607.
        const std::int64_t lo = -(std::int64_t{1} << (c.bits - 1));
        const std::int64_t v = std::uniform_int_distribution<std::int64_t>(lo, -lo - 1)(random);
        PutLe(out.data, static_cast<std::uint64_t>(v), static_cast<int>(c.bits / 8));
        intSum += v << (32 - c.bits);  // as a 32-bit sample
      }
    }
    // Averaging and narrowing to 16 bits happen in one floored division, so rounding occurs once:
    // 16-bit samples -1 and -2 sum to -3 * 65536, and dividing by 2 * 65536 gives -2. Floats are
    // clamped after averaging, not per channel: 1.2 and 0.8 average to 1.0, which scales to 32768
    // and becomes 32767.
    out.mono.push_back(c.isFloat ? Clamp16(std::floor(floatSum * 32768.0 / c.channels))
                                 : static_cast<std::int16_t>(FloorDiv(intSum, c.channels * 65536LL)));
  }
  return out;
}

// GoogleTest finds this through the argument's namespace and prints the layout's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LayoutCase>& LayoutCases() {
  // Built on the first call, so the table does not depend on the initialization order of globals
  // when the suite is instantiated.
  static const std::vector<LayoutCase> cases = {
      {"pcm24_mono", kTagPcm, 0, 1, 24, false, 170},
      {"pcm24_stereo", kTagPcm, 0, 2, 24, false, 85},
      {"pcm32_stereo", kTagPcm, 0, 2, 32, false, 64},
      {"float32_mono", kTagFloat, 0, 1, 32, true, 128},
      {"float64_stereo", kTagFloat, 0, 2, 64, true, 32},
      {"pcm16_six_channels", kTagPcm, 0, 6, 16, false, 42},
      {"pcm8_four_channels", kTagPcm, 0, 4, 8, false, 128},
      {"extensible_pcm24_stereo", kTagExtensible, kTagPcm, 2, 24, false, 85},
      {"extensible_pcm16_six_channels", kTagExtensible, kTagPcm, 6, 16, false, 42},
      {"extensible_float32_stereo", kTagExtensible, kTagFloat, 2, 32, true, 64},
  };
  return cases;
}

class WideWavTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(WideWavTest, GoesToTheSndFileReaderAndMixesDownExactly) {
  const LayoutCase& c = GetParam();
  // Two seconds and a partial source block at the end, which is dropped.
  const std::size_t frames = 11025 * 2 + c.framesPerBlock / 2;
  const LayoutData layout = MakeLayoutData(c, frames);
  const Bytes file = Wav(c.tag, c.channels, 11025, c.bits, layout.data, c.subformat);

  MemoryByteSource probe(file);
  EXPECT_EQ(WavRouteOf(probe), WavRoute::SndFile);
  // Finding the route means reading the header, yet the source must come back rewound.
  EXPECT_EQ(probe.Position(), 0);

  const std::unique_ptr<AudioReader> reader = OpenWavReader(Memory(file), 8192);
  // The cast gives null if another reader was chosen, and the ASSERT then stops the test before
  // the pointer is used.
  const auto* sndfile = dynamic_cast<const SndfileReader*>(reader.get());
  ASSERT_NE(sndfile, nullptr);
  EXPECT_EQ(sndfile->Channels(), c.channels);
  EXPECT_EQ(sndfile->FramesPerBlock(), c.framesPerBlock);
  EXPECT_FALSE(sndfile->SixteenKilohertz());

  const ReaderOutput out = ReadAll(*reader);
  // The integer division drops the unfinished block. With 85 frames per block, 22092 frames hold
  // 259 blocks, so 22015 frames are expected and the last 77 are not.
  const std::size_t whole = frames / c.framesPerBlock * c.framesPerBlock;
  const std::vector<std::int16_t> expected(layout.mono.begin(), layout.mono.begin() + static_cast<long>(whole));
  EXPECT_EQ(out.Samples(), expected);
  // Every frame was decoded, the dropped partial block included.
  EXPECT_FLOAT_EQ(out.Progress.back(), 1.0f);
  EXPECT_EQ(reader->FillBuffer(), 0u);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, WideWavTest, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(WideWavTest, A48KilohertzFileTakesTheSixteenKilohertzRoute) {
  // The 16-bit samples of a piece widened to 24 bits mix down to the same
  // mono samples; only the source blocks (85 frames, not 128) differ, and
  // with them where ResampleTo11025 cuts, so the output is close to the WAV
  // reader's for the 16-bit file, not equal.
  const InterleavedAudio music = TestSignal(3).Music(3.0, 48000, 2);
  Bytes data;
  // The shift by 8 leaves the low byte zero and keeps the sign: -1 becomes 0xFFFFFF00, whose low
  // three bytes are -256 as a 24-bit sample, exactly 256 times the original.
  for (const std::int16_t s : music.Samples) PutLe(data, static_cast<std::uint32_t>(s) << 8, 3);
  const std::unique_ptr<AudioReader> reader = OpenWavReader(Memory(Wav(kTagPcm, 2, 48000, 24, data)), 8192);
  const auto* sndfile = dynamic_cast<const SndfileReader*>(reader.get());
  ASSERT_NE(sndfile, nullptr);
  EXPECT_TRUE(sndfile->SixteenKilohertz());
  const std::vector<std::int16_t> got = ReadAll(*reader).Samples();
  WavReader sixteenBit(Memory(test_support::WavFileBytes(music)), 8192);
  const std::vector<std::int16_t> reference = ReadAll(sixteenBit).Samples();
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(reference.size()), 0.01 * 11025);
  const test_support::Alignment best = test_support::BestAlignment(reference, got, 50, 2 * 11025);
  EXPECT_EQ(best.Lag, 0);
  EXPECT_GT(best.Correlation, 0.99);
}

// --- Which reader a WAV file gets -------------------------------------------

TEST(WavRouteTest, OnlyLayoutsTheWavReaderRefusesLeaveIt) {
  const Bytes some(64, 0);
  struct Case {
    std::string name;
    Bytes file;
    WavRoute route;
  };
  Bytes fmtAfterList = Wav(kTagPcm, 2, 44100, 24, some);
  // A LIST chunk in front of "fmt ": the walk must step over it.
  const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
  // Offset 12 is just behind "RIFF", the size and "WAVE". The RIFF size field keeps its old value,
  // so the expected route also requires the walk to accept a size 12 bytes short.
  fmtAfterList.insert(fmtAfterList.begin() + 12, list.begin(), list.end());
  // Broken headers and unsupported formats are expected on the classic route as well; only wide
  // layouts with a usable header leave it.
  const std::vector<Case> cases = {
      {"pcm16_stereo", Wav(kTagPcm, 2, 44100, 16, some), WavRoute::Classic},
      {"pcm8_mono", Wav(kTagPcm, 1, 8000, 8, some), WavRoute::Classic},
      {"extensible_pcm16_stereo", Wav(kTagExtensible, 2, 44100, 16, some, kTagPcm), WavRoute::Classic},
      {"float_of_16_bits", Wav(kTagFloat, 1, 44100, 16, some), WavRoute::Classic},
      {"pcm_of_12_bits", Wav(kTagPcm, 1, 44100, 12, some), WavRoute::Classic},
      {"pcm24_no_channels", Wav(kTagPcm, 0, 44100, 24, some), WavRoute::Classic},
      {"alaw", Wav(6, 1, 8000, 8, some), WavRoute::Classic},
      {"extensible_alaw", Wav(kTagExtensible, 1, 8000, 8, some, 6), WavRoute::Classic},
      {"not_riff", Bytes(100, 0x41), WavRoute::Classic},
      {"empty", Bytes{}, WavRoute::Classic},
      {"pcm24_stereo", Wav(kTagPcm, 2, 44100, 24, some), WavRoute::SndFile},
      {"pcm16_three_channels", Wav(kTagPcm, 3, 44100, 16, some), WavRoute::SndFile},
      {"float32", Wav(kTagFloat, 1, 44100, 32, some), WavRoute::SndFile},
      {"extensible_float64", Wav(kTagExtensible, 2, 44100, 64, some, kTagFloat), WavRoute::SndFile},
      {"pcm24_behind_a_list_chunk", fmtAfterList, WavRoute::SndFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.file);
    // Starting away from the beginning shows that the check neither reads from the current
    // position nor merely restores it.
    source.Seek(3);
    EXPECT_EQ(WavRouteOf(source), c.route);
    EXPECT_EQ(source.Position(), 0);
  }
}

TEST(WavRouteTest, SixteenBitFilesStayWithTheWavReaderAndItsOutput) {
  const InterleavedAudio music = TestSignal(5).Music(4.0, 44100, 2);
  const Bytes file = test_support::WavFileBytes(music);
  const std::unique_ptr<AudioReader> routed = OpenWavReader(Memory(file), 8192);
  ASSERT_NE(dynamic_cast<const WavReader*>(routed.get()), nullptr);
  WavReader direct(Memory(file), 8192);
  EXPECT_EQ(ReadAll(*routed).Bytes, ReadAll(direct).Bytes);
}

TEST(WavRouteTest, BrokenWideFilesAreRefusedWithTheWavTexts) {
  struct Case {
    std::string name;
    Bytes file;
    std::string message;
  };
  Bytes noData = Wav(kTagPcm, 2, 44100, 24, Bytes(600, 1));
  // Offset 36 is the 12-byte RIFF header, the 8-byte fmt header and the 16-byte fmt body. The
  // chunk size stays correct, so the walk reaches the end of the file without finding data.
  std::memcpy(noData.data() + 36, "junk", 4);  // the data chunk renamed
  const std::vector<Case> cases = {
      {"no_data_chunk", noData, "Error in wav file."},
      {"rate_500", Wav(kTagFloat, 1, 500, 32, Bytes(4096, 0)), "Invalid parameters passed to acmStreamOpen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening and reading both sit inside the try, so the refusal may come at either stage.
    // ADD_FAILURE lets the loop go on to the remaining cases.
    try {
      const std::unique_ptr<AudioReader> reader = OpenWavReader(Memory(c.file), 8192);
      ReadAll(*reader);
      ADD_FAILURE() << "accepted";
    } catch (const OpenWavError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// --- FLAC, Ogg Vorbis and Opus files ----------------------------------------

class SndFileFixture : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const InterleavedAudio& audio, int format) {
    const std::filesystem::path path = dir_.File(name);
    test_support::WriteSndFile(path, audio, format);
    return path;
  }
  // Gives the reference for the compressed formats: the same audio as a WAV file, read by
  // WavReader, so both sides go through the same kind of mixdown and rate conversion.
  static std::vector<std::int16_t> ViaWavReader(const InterleavedAudio& audio) {
    WavReader reader(Memory(test_support::WavFileBytes(audio)), 8192);
    return ReadAll(reader).Samples();
  }

  test_support::TempDir dir_;
};

struct LosslessCase {
  std::uint32_t rate;
  unsigned channels;
};

// SndFileFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FlacEqualsWavTest : public SndFileFixture, public testing::WithParamInterface<LosslessCase> {};

TEST_P(FlacEqualsWavTest, SameSamplesAsTheWavReader) {
  const auto [rate, channels] = GetParam();
  const InterleavedAudio music = TestSignal(11).Music(6.0, rate, channels);
  const auto flac = Write("music.flac", music, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

  SndfileReader reader(flac, 8192, SndfileKind::Flac);
  EXPECT_EQ(reader.SampleRate(), rate);
  const ReaderOutput out = ReadAll(reader);
  const std::vector<std::int16_t> reference = ViaWavReader(music);
  // Guards against two empty results comparing equal. Six seconds at 11025 Hz come to about 66150
  // samples.
  ASSERT_GT(reference.size(), 8192u);
  EXPECT_EQ(out.Samples(), reference);
  for (std::size_t i = 1; i < out.Progress.size(); ++i) EXPECT_GE(out.Progress[i], out.Progress[i - 1]);
  EXPECT_GT(out.Progress.back(), 0.99f);
  EXPECT_LE(out.Progress.back(), 1.0f);
  EXPECT_EQ(reader.FillBuffer(), 0u);
}

// The rates cover both ways through WavReader: 48000 and 8000 Hz pass through 16000 Hz, 44100 and
// 22050 Hz do not, and 11025 Hz needs no resampling.
INSTANTIATE_TEST_SUITE_P(Formats, FlacEqualsWavTest,
                         testing::Values(LosslessCase{44100, 2}, LosslessCase{48000, 2}, LosslessCase{22050, 1},
                                         LosslessCase{8000, 1}, LosslessCase{11025, 2}),
                         [](const testing::TestParamInfo<LosslessCase>& info) {
                           return std::to_string(info.param.rate) + "_" + std::to_string(info.param.channels) + "ch";
                         });

struct LossyCase {
  std::string name;
  int format;
  // What the reader is told to expect, while `format` is what the file holds. They differ in one
  // case: an Opus stream opened as Ogg must still decode.
  SndfileKind kind;
  std::string fileName;
};

class LossyTest : public SndFileFixture, public testing::WithParamInterface<LossyCase> {};

TEST_P(LossyTest, DecodesCloseToTheSource) {
  const LossyCase& c = GetParam();
  // Opus knows only 8, 12, 16, 24 and 48 kHz; 48000 Hz takes the 16 kHz route.
  const InterleavedAudio music = TestSignal(13).Music(8.0, 48000, 2);
  const auto path = Write(c.fileName, music, c.format);
  SndfileReader reader(path, 8192, c.kind);
  const std::vector<std::int16_t> got = ReadAll(reader).Samples();
  const std::vector<std::int16_t> reference = ViaWavReader(music);
  EXPECT_NEAR(static_cast<double>(got.size()), static_cast<double>(reference.size()), 0.01 * 11025);
  const test_support::Alignment best = test_support::BestAlignment(reference, got, 600, 5 * 11025);
  EXPECT_GT(best.Correlation, 0.98) << "lag " << best.Lag;
  // A codec may shift the audio slightly; 50 samples are about 4.5 ms at 11025 Hz.
  EXPECT_LT(std::abs(best.Lag), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LossyTest,
    testing::Values(LossyCase{"ogg_vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SndfileKind::Ogg, "m.ogg"},
                    LossyCase{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, SndfileKind::Opus, "m.opus"},
                    LossyCase{"opus_named_ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, SndfileKind::Ogg, "o.ogg"}),
    [](const testing::TestParamInfo<LossyCase>& info) { return info.param.name; });

// --- Bad input ----------------------------------------------------------------

TEST_F(SndFileFixture, GarbageAndForeignContainersAreRefusedByTheKindsText) {
  const InterleavedAudio music = TestSignal(17).Music(2.0, 44100, 2);
  const Bytes noise = [] {
    Bytes b(5000);
    std::mt19937 random(99);
    for (auto& v : b) v = static_cast<std::uint8_t>(random());
    return b;
  }();
  const Bytes wav = test_support::WavFileBytes(music);
  const auto flacPath = Write("real.flac", music, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const Bytes flac = test_support::ReadFileBytes(flacPath);
  // A FLAC file opens with a 4-byte marker, a 4-byte block header and 34 bytes of stream
  // information, so 30 bytes end inside that first block.
  const Bytes flacHead(flac.begin(), flac.begin() + 30);
  struct Case {
    std::string name;
    Bytes file;
    SndfileKind kind;
    std::string message;
  };
  // libsndfile can open a genuine WAV or FLAC file whatever it is called, so the two misnamed
  // cases are refused only if the container found is checked against the kind asked for.
  const std::vector<Case> cases = {
      {"noise_as_flac", noise, SndfileKind::Flac, "Error in flac file."},
      {"noise_as_ogg", noise, SndfileKind::Ogg, "Error in ogg file."},
      {"noise_as_opus", noise, SndfileKind::Opus, "Error in opus file."},
      {"empty_as_flac", Bytes{}, SndfileKind::Flac, "Error in flac file."},
      {"wav_named_flac", wav, SndfileKind::Flac, "Error in flac file."},
      {"flac_named_ogg", flac, SndfileKind::Ogg, "Error in ogg file."},
      {"flac_cut_inside_its_header", flacHead, SndfileKind::Flac, "Error in flac file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SndfileReader reader(Memory(c.file), 8192, c.kind);
      ReadAll(reader);
      ADD_FAILURE() << "accepted";
    } catch (const OpenAudioFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(SndFileFixture, ATruncatedFileEndsEarlyOrFailsClearly) {
  const InterleavedAudio music = TestSignal(19).Music(6.0, 48000, 2);
  struct Case {
    std::string name;
    int format;
    SndfileKind kind;
    bool fails;  // FLAC's decoder reports the lost end; Ogg streams just end
  };
  const std::vector<Case> cases = {
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SndfileKind::Flac, true},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SndfileKind::Ogg, false},
      {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, SndfileKind::Opus, false},
  };
  const std::size_t fullSamples = ViaWavReader(music).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes whole = test_support::ReadFileBytes(Write("cut." + c.name, music, c.format));
    const Bytes half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    SndfileReader reader(Memory(half), 8192, c.kind);
    // Stays 0 when ReadAll throws, since the partial output is lost with the exception; the length
    // check at the end then holds trivially and matters for the streams that just end.
    std::size_t got = 0;
    try {
      got = ReadAll(reader).Samples().size();
      EXPECT_FALSE(c.fails) << "read to the end";
      EXPECT_EQ(reader.FillBuffer(), 0u);
    } catch (const OpenAudioFileError& e) {
      EXPECT_TRUE(c.fails) << e.what();
      // The case name doubles as the word in the reader's message, so renaming a case breaks this
      // check.
      EXPECT_EQ(std::string(e.what()), "Error in " + c.name + " file.");
    }
    // Whatever came is less than the whole file holds.
    EXPECT_LT(got, fullSamples * 3 / 4);
  }
}

// A source whose system reads fail from a given offset on.
class FailingSource final : public ByteSource {
 public:
  FailingSource(Bytes bytes, std::int64_t failFrom) : inner_(std::move(bytes)), failFrom_(failFrom) {}
  std::int64_t Size() const override { return inner_.Size(); }
  std::int64_t Position() const override { return inner_.Position(); }
  void Seek(std::int64_t position) override { inner_.Seek(position); }
  std::size_t Read(void* dest, std::size_t count) override {
    // Throws before copying anything if the requested range crosses the limit: with a limit of 20,
    // 12 bytes at offset 0 succeed, but 16 at offset 8 do not. The requested count decides, even
    // where the file has fewer bytes left. Seeking beyond the limit still works.
    if (inner_.Position() + static_cast<std::int64_t>(count) > failFrom_) throw StreamReadError();
    return inner_.Read(dest, count);
  }

 private:
  MemoryByteSource inner_;
  std::int64_t failFrom_;
};

// The source's own exception must reach the caller through libsndfile, not turn into the "Error in
// flac file." refusal used for bad content.
TEST_F(SndFileFixture, SystemReadErrorsComeOutAsStreamReadErrors) {
  const InterleavedAudio music = TestSignal(23).Music(6.0, 44100, 2);
  const Bytes flac = test_support::ReadFileBytes(Write("io.flac", music, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  // Inside the header: the constructor fails.
  EXPECT_THROW(SndfileReader(std::make_unique<FailingSource>(flac, 20), 8192, SndfileKind::Flac), StreamReadError);
  // Inside the audio: a FillBuffer fails, after full blocks.
  SndfileReader reader(std::make_unique<FailingSource>(flac, static_cast<std::int64_t>(flac.size() / 2)), 8192,
                        SndfileKind::Flac);
  // Counts only completed fills. A short result would end the loop without an exception, and
  // EXPECT_THROW would then fail.
  std::size_t fullBlocks = 0;
  EXPECT_THROW(
      {
        while (reader.FillBuffer() == 8192u) ++fullBlocks;
      },
      StreamReadError);
  EXPECT_GT(fullBlocks, 0u);
}

TEST(SndFileReaderTest, MissingFilesNameTheFile) {
  test_support::TempDir dir;
  const auto missing = dir.File("missing.flac");
  try {
    SndfileReader reader(missing, 8192, SndfileKind::Flac);
    FAIL() << "opened a missing file";
  } catch (const FileOpenError& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    // Only the path is looked for, so the rest of the message may change without breaking this
    // test.
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace kaz
