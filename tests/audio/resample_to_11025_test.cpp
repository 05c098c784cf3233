// The interpolation from 16000 Hz to 11025 Hz behind the sixteen-kilohertz route.
#include "audio/resample_to_11025.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/signal_analysis.h"
#include "support/test_signal.h"

namespace kaz {
namespace {

TEST(ResampleTo11025Test, OutputCountIsTruncatedRatio) {
  struct Case {
    std::size_t in, out;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{1024, 705}, Case{16000, 11025},
                       Case{4096, 2822}}) {
    SCOPED_TRACE(c.in);
    std::vector<std::int16_t> s(c.in, 100);
    EXPECT_EQ(ResampleTo11025(s), c.out);
  }
}

TEST(ResampleTo11025Test, FirstSampleKeptAndRampInterpolated) {
  // On a ramp, linear interpolation is exact apart from the single-precision
  // position and the final rounding.
  std::vector<std::int16_t> s(1024);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<std::int16_t>(7 * static_cast<int>(k) - 3000);
  const std::size_t m = ResampleTo11025(s);
  ASSERT_EQ(m, 705u);
  EXPECT_EQ(s[0], -3000);
  for (std::size_t i = 0; i < m; ++i) {
    const double ideal = 7.0 * (static_cast<double>(i) * 16000.0 / 11025.0) - 3000.0;
    ASSERT_LE(std::abs(s[i] - ideal), 0.6) << "sample " << i;
  }
}

TEST(ResampleTo11025Test, InterpolatesBetweenNeighbours) {
  // Alternating extremes: every output lies between the two input samples
  // around its position, and equals one of them only at whole positions.
  std::vector<std::int16_t> s(64);
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = k % 2 == 0 ? -20000 : 20000;
  const std::vector<std::int16_t> in = s;
  const std::size_t m = ResampleTo11025(s);
  for (std::size_t i = 0; i < m; ++i) {
    const auto k = static_cast<std::size_t>(static_cast<float>(static_cast<double>(i) * 16000.0 / 11025.0));
    ASSERT_LT(k + 1, in.size());
    EXPECT_GE(s[i], std::min(in[k], in[k + 1])) << i;
    EXPECT_LE(s[i], std::max(in[k], in[k + 1])) << i;
  }
  EXPECT_EQ(s[0], in[0]);
  EXPECT_NE(s[1], in[1]);  // 1.45: strictly between -20000 and 20000
}

TEST(ResampleTo11025Test, KeepsAToneAtItsFrequencyBlockByBlock) {
  const test_support::InterleavedAudio tone = test_support::TestSignal::Tone(1234.0, 2.0, 16000, 1, 0.5);
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at + 1024 <= tone.Samples.size(); at += 1024) {
    std::vector<std::int16_t> block(tone.Samples.begin() + static_cast<std::ptrdiff_t>(at),
                                    tone.Samples.begin() + static_cast<std::ptrdiff_t>(at + 1024));
    block.resize(ResampleTo11025(block));
    out.insert(out.end(), block.begin(), block.end());
  }
  // 705 / 705.6 of the time survives per block: the pitch rises by 0.09 %.
  EXPECT_NEAR(test_support::DominantFrequency(out, 11025, 200, 5000), 1234.0 * 705.6 / 705.0, 1.0);
  EXPECT_NEAR(test_support::Rms(out), 0.5 * 32767 / std::sqrt(2.0), 300);
}

}  // namespace
}  // namespace kaz
