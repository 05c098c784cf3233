/*
 * Tests how a stream of samples is cut into blocks and turned into 32-bit keys. Two blocks must
 * have gone by before keys appear; from the third on, each complete block adds 32, computed over
 * frames of 4096 samples that start 128 apart. The tests compare the whole-stream call with frames
 * read directly, with feeding block by block, and with keys recorded in a text file.
 */
#include "fingerprint/stream_keyer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fingerprint/key_generator.h"
#include "test_signals.h"

namespace kaz {
namespace {

constexpr std::size_t kBlock = StreamKeyer::kBlockLength;

class StreamKeyerTest : public ::testing::Test {
 protected:
  // A fixture object is built for each test, so no generator state passes from one test to the
  // next.
  std::unique_ptr<KeyGenerator> generator_ = std::make_unique<KeyGenerator>();
  KeyGenerator& generator() { return *generator_; }
};

TEST_F(StreamKeyerTest, CompleteBlocksGiveThirtyTwoKeysEachFromTheThird) {
  struct Case {
    std::size_t samples;
    std::size_t keys;
  };
  // The count is 32 * (blocks - 2), and 0 below three blocks: five blocks give 96. One sample
  // short of three blocks still gives none, and the 4000 samples after the fifth block add
  // nothing.
  const std::vector<Case> cases = {{0, 0},
                                   {kBlock, 0},
                                   {2 * kBlock, 0},
                                   {3 * kBlock - 1, 0},
                                   {3 * kBlock, 32},
                                   {5 * kBlock, 96},
                                   {5 * kBlock + 4000, 96}};
  const std::vector<std::int16_t> audio = test::TonesWithNoise(6 * kBlock, 71u);
  for (const Case& c : cases) {
    const auto samples = std::span(audio).first(c.samples);
    EXPECT_EQ(StreamKeyer::KeysOf(generator(), samples).size(), c.keys) << c.samples << " samples";
    EXPECT_EQ(StreamKeyer::KeyCount(c.samples / kBlock), c.keys) << c.samples << " samples";
  }
}

TEST_F(StreamKeyerTest, FramesStartAt4224AndStepBy128) {
  constexpr std::size_t kBlocks = 5;
  const std::vector<std::int16_t> audio = test::TonesWithNoise(kBlocks * kBlock, 72u);
  const std::vector<std::uint32_t> keys = StreamKeyer::KeysOf(generator(), audio);
  ASSERT_EQ(keys.size(), 32 * (kBlocks - 2));

  // The same frames read straight from the whole stream.
  KeyGenerator direct;
  // With five blocks there are 96 keys: the first frame starts at 4224, the last at 4224 + 128 *
  // 95 = 16384 and ends at 20480, the end of the audio.
  for (std::size_t j = 0; j < keys.size(); ++j) {
    const std::size_t start = 4224 + 128 * j;
    ASSERT_LE(start + 4096, audio.size());
    EXPECT_EQ(keys[j], direct.ComputeKey(audio.data() + start, 0, 4096)) << "key " << j;
  }
  // The last frame ends with the stream.
  EXPECT_EQ(4224 + 128 * (keys.size() - 1) + 4096, audio.size());
}

TEST_F(StreamKeyerTest, BlockByBlockEqualsWholeStream) {
  constexpr std::size_t kBlocks = 7;
  const std::vector<std::int16_t> audio = test::Noise(kBlocks * kBlock, 73u, 4000.0);
  const std::vector<std::uint32_t> whole = StreamKeyer::KeysOf(generator(), audio);

  KeyGenerator other;
  StreamKeyer keyer(other);
  std::vector<std::uint32_t> keys;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    // AddBlock appends to keys and returns how many it added. first<kBlock>() turns the view into
    // one whose length is part of its type.
    const int added = keyer.AddBlock(std::span(audio).subspan(b * kBlock).first<kBlock>(), keys);
    EXPECT_EQ(added, b < 2 ? 0 : 32) << "block " << b;
    EXPECT_EQ(keyer.BlockCount(), b + 1);
  }
  EXPECT_EQ(keys, whole);
}

TEST_F(StreamKeyerTest, KeysDoNotDependOnEarlierAudio) {
  const std::vector<std::int16_t> file = test::TonesWithNoise(4 * kBlock, 74u);
  const std::vector<std::int16_t> earlier = test::Noise(4 * kBlock, 75u, 8000.0);
  KeyGenerator fresh;
  const std::vector<std::uint32_t> expected = StreamKeyer::KeysOf(fresh, file);
  // The result is dropped on purpose: this call just leaves other audio's traces in the shared
  // generator before the file is keyed with it.
  StreamKeyer::KeysOf(generator(), earlier);
  EXPECT_EQ(StreamKeyer::KeysOf(generator(), file), expected);
}

// ---------------------------------------------------------------------------
// Golden keys: the first 64 keys of a formula signal, recorded once after the
// implementation was checked against the independent references above. Any
// change of the arithmetic, however small, changes some of these keys and
// would make stored fingerprints unrecognisable.

std::filesystem::path GoldenPath() {
  // The variable names the source root. Without it the path the compiler saw for this file is
  // used, which works while the sources are still reachable there.
  if (const char* root = std::getenv("KAZ_SOURCE_DIR")) {
    return std::filesystem::path(root) / "tests" / "fingerprint" / "golden_keys.txt";
  }
  return std::filesystem::path(__FILE__).parent_path() / "golden_keys.txt";
}

TEST_F(StreamKeyerTest, GoldenKeysOfFormulaSignal) {
  std::ifstream file(GoldenPath());
  ASSERT_TRUE(file) << "cannot open " << GoldenPath();
  std::vector<std::uint32_t> golden;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty()) {
      continue;
    }
    // Eight hex digits make one 32-bit key. stoul alone would accept shorter lines and ignore
    // trailing characters, such as a carriage return, so the length is checked first.
    ASSERT_EQ(line.size(), 8u) << "golden line \"" << line << "\"";
    golden.push_back(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16)));
  }
  ASSERT_EQ(golden.size(), 64u);

  // Four blocks give (4 - 2) * 32 = 64 keys, matching the file.
  const std::vector<std::int16_t> audio = test::GoldenSignal(4 * kBlock);
  const std::vector<std::uint32_t> keys = StreamKeyer::KeysOf(generator(), audio);
  ASSERT_EQ(keys.size(), 64u);
  for (std::size_t j = 0; j < keys.size(); ++j) {
    EXPECT_EQ(keys[j], golden[j]) << "key " << j << std::hex << ": " << keys[j] << " instead of "
                                  << golden[j];
  }
}

}  // namespace
}  // namespace kaz
