/*
 * Checks how a single FileExtractor turns blocks of 4096 samples into fingerprint keys, and how it
 * reports progress, cancelling and errors. Some tests write real WAV files and go through
 * ExtractFile, others pass a ScriptedReader to Extract to control the blocks and failures exactly.
 * LinearFrameKeys computes the same keys straight from the samples and serves as the reference for
 * frame positions.
 */
#include "create/file_extractor.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_errors.h"
#include "create/decode_error.h"
#include "create/extraction_test_audio.h"
#include "create/scripted_reader.h"
#include "fingerprint/key_generator.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using test::kBlock;
using test::KeysOf;
using test::MusicSamples;
using test::ScriptedReader;

// The keys of frames of 4096 samples starting at sample 4224 and every 128
// samples after it, computed one frame after the other without any ring.
std::vector<std::uint32_t> LinearFrameKeys(const std::vector<std::int16_t>& samples, std::size_t count) {
  KeyGenerator generator;
  std::vector<std::uint32_t> keys;
  for (std::size_t k = 0; k < count; ++k) {
    // There is no bounds check here: samples must reach 4224 + 128 * (count - 1) + 4096. For 256
    // keys the last frame starts at 36864 and ends at 40960, exactly ten blocks.
    keys.push_back(generator.ComputeKey(samples.data() + 4224 + 128 * k, 0, 4096));
  }
  return keys;
}

struct CountCase {
  const char* name;
  std::size_t samples;
  int keys;
};

// The count is 32 * (blocks - 2), and zero below three blocks; samples after the last complete
// block give no keys. The first frame ends at sample 8320, inside the third block, and the 32nd
// ends at 12288, where that block ends.
TEST(FileExtractorTest, CompleteBlocksGiveThirtyTwoKeysEachFromTheThirdOn) {
  const std::vector<CountCase> cases = {
      {"a single sample", 1, 0},
      {"two blocks", 2 * kBlock, 0},
      {"one sample short of three blocks", 3 * kBlock - 1, 0},
      {"exactly three blocks", 3 * kBlock, 32},
      {"exactly ten blocks", 10 * kBlock, 256},
      {"ten blocks and 100 samples", 10 * kBlock + 100, 256},
      {"eleven blocks less one sample", 11 * kBlock - 1, 256},
  };
  test_support::TempDir dir("kaz-extractor");
  FileExtractor extractor;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path wav = dir.File("clip.wav");
    test::WriteAnalysisWav(wav, MusicSamples(c.samples));
    const FileExtractor::ExtractionResult result = extractor.ExtractFile(AudioFileKind::Wav, wav);
    // Input too short for a key still gives a fingerprint, one with zero keys, so a missing
    // fingerprint is not the sign of short input.
    ASSERT_TRUE(result.fingerprint);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.blocks, c.samples / kBlock);
    EXPECT_EQ(result.fingerprint->KeyCount(), c.keys);
    EXPECT_FALSE(result.fingerprint->RecordBacked());
    EXPECT_EQ(result.fingerprint->Name(), "");
  }
}

TEST(FileExtractorTest, FirstFrameStartsAtSample4224AndFramesFollowEvery128Samples) {
  test_support::TempDir dir("kaz-extractor");
  const std::vector<std::int16_t> samples = MusicSamples(10 * kBlock + 100);
  test::WriteAnalysisWav(dir.File("clip.wav"), samples);
  FileExtractor extractor;
  const auto result = extractor.ExtractFile(AudioFileKind::Wav, dir.File("clip.wav"));
  ASSERT_EQ(result.fingerprint->KeyCount(), 256);
  EXPECT_EQ(KeysOf(*result.fingerprint), LinearFrameKeys(samples, 256));
}

// One extractor serves many files, so samples left from an earlier file must not reach the next
// one's frames.
TEST(FileExtractorTest, KeysDoNotDependOnTheFilesExtractedBefore) {
  const std::vector<std::int16_t> first = MusicSamples(6 * kBlock, 1);
  const std::vector<std::int16_t> second = MusicSamples(6 * kBlock, 2);
  FileExtractor used;
  ScriptedReader firstReader(first);
  used.Extract(firstReader);
  ScriptedReader secondReader(second);
  const auto afterFirst = used.Extract(secondReader);

  FileExtractor fresh;
  ScriptedReader again(second);
  const auto alone = fresh.Extract(again);
  EXPECT_EQ(KeysOf(*afterFirst.fingerprint), KeysOf(*alone.fingerprint));
  // Comparing the two extractors alone would miss an error they share. Six blocks give 4 * 32
  // keys, and the last frame ends at sample 24576, the end of the sixth block.
  EXPECT_EQ(KeysOf(*alone.fingerprint), LinearFrameKeys(second, 4 * 32));
}

TEST(FileExtractorTest, ReportsProgressAfterEveryBlockAndStopsWhenCancelled) {
  const std::vector<std::int16_t> samples = MusicSamples(8 * kBlock);
  FileExtractor extractor;

  std::vector<float> progress;
  ScriptedReader whole(samples);
  const auto done = extractor.Extract(whole, [&](float p) { progress.push_back(p); });
  ASSERT_EQ(progress.size(), 8u);
  // The reader's progress is its position divided by the total, so after the first block it is
  // 4096 / 32768.
  EXPECT_FLOAT_EQ(progress.front(), 1.0f / 8);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);

  int asked = 0;
  ScriptedReader cancelled(samples);
  // The cancel question comes once per block, after the block is counted: the fourth answer stops
  // the run with blocks at 4. The fingerprint is dropped, not returned in part.
  const auto result = extractor.Extract(cancelled, {}, [&] { return ++asked == 4; });
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.fingerprint);
  EXPECT_EQ(result.blocks, 4u);
  EXPECT_EQ(asked, 4);
}

TEST(FileExtractorTest, ReaderFailuresInsideTheLoopCarryTheBlocksRead) {
  // The reader has 10 blocks, so each failure comes before the end of input. With 0 the very first
  // FillBuffer throws, which must still give a DecodeError.
  for (std::size_t failAfter : {0u, 2u, 3u, 7u}) {
    SCOPED_TRACE(failAfter);
    FileExtractor extractor;
    ScriptedReader reader(MusicSamples(10 * kBlock), failAfter, "Error reading mp3.");
    try {
      extractor.Extract(reader);
      ADD_FAILURE() << "no DecodeError";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.BlocksRead(), failAfter);
      EXPECT_STREQ(e.what(), "Error reading mp3.");
    }
  }
}

TEST(FileExtractorTest, ReaderErrorsWhenOpeningPassUnchanged) {
  test_support::TempDir dir("kaz-extractor");
  test_support::WriteFileBytes(dir.File("noise.wav"), std::vector<std::uint8_t>(4000, 0x55));
  FileExtractor extractor;
  // The bytes 0x55 form neither a RIFF header nor an MP3 frame sync, so the error type follows the
  // kind asked for. These errors are not wrapped in DecodeError, because no block has been read
  // yet.
  EXPECT_THROW(extractor.ExtractFile(AudioFileKind::Wav, dir.File("noise.wav")), OpenWavError);
  EXPECT_THROW(extractor.ExtractFile(AudioFileKind::Mp3, dir.File("noise.wav")), OpenMp3Error);
  EXPECT_THROW(extractor.ExtractFile(AudioFileKind::Wav, dir.File("missing.wav")), FileOpenError);
}

TEST(FileExtractorTest, RefusesReadersWithOtherBlockSizes) {
  class OddReader final : public AudioReader {
   public:
    const std::uint8_t* GetBuffer() const override { return nullptr; }
    // Half of the 8192 bytes that make 4096 samples of 16 bits. The buffer is null, so the size
    // must be refused before anything is read from it.
    std::uint32_t GetBufferSize() const override { return 4096; }
    std::uint32_t FillBuffer() override { return 0; }
    float GetProgress() const override { return 0; }
  } reader;
  FileExtractor extractor;
  EXPECT_THROW(extractor.Extract(reader), std::invalid_argument);
}

}  // namespace
}  // namespace kaz
