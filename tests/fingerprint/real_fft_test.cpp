/*
 * Tests the real-input FFT from its lookup tables upwards: bit reversal and cosine tables first,
 * then the constructor and argument checks, then the output values. Output is checked against
 * closed formulas for lengths 1, 2 and 4, against a direct double-precision DFT within a
 * tolerance, and against a plain butterfly version bit for bit. These checks share one packed
 * layout: positions 0 to n/2 hold the real parts, and n/2 + k holds the negated imaginary part of
 * bin k for 0 < k < n/2. Random input comes from fixed seeds, so both sides of a comparison see
 * the same samples.
 */
#include "fingerprint/real_fft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fingerprint/bit_reversed_table.h"
#include "fingerprint/trig_table.h"
#include "test_signals.h"

namespace kaz {
namespace {

using test::kPi;

// The same seed gives the same samples within one standard library. Another library may map the
// generator to different floats, so expected values must be computed from the returned vector and
// not be hard-coded.
std::vector<float> RandomInput(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) {
    v = value(random);
  }
  return x;
}

// Takes bits from the low end of value and pushes them in at the low end of the result, so the
// first one taken ends up highest. With 3 bits, 6 (110) becomes 3 (011). Bits at or above the
// given count are dropped, and a count of 0 gives 0.
std::uint32_t ReverseBits(std::uint32_t value, int bits) {
  std::uint32_t reversed = 0;
  for (int i = 0; i < bits; ++i) {
    reversed = (reversed << 1) | ((value >> i) & 1u);
  }
  return reversed;
}

// ---------------------------------------------------------------------------
// Tables

TEST(BitReversedTableTest, EveryEntryIsItsIndexReversed) {
  // Zero bits is a real case: the table then has one entry, 0, which is what a transform of length
  // 1 needs.
  for (int bits = 0; bits <= 12; ++bits) {
    SCOPED_TRACE("bits " + std::to_string(bits));
    const BitReversedTable table(static_cast<std::uint8_t>(bits));
    const auto entries = table.Table();
    ASSERT_EQ(entries.size(), std::size_t{1} << bits);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(static_cast<std::uint32_t>(entries[i]), ReverseBits(i, bits)) << "entry " << i;
    }
  }
}

// Fixed values that do not rely on ReverseBits. In 11 bits, index 3 has the two lowest bits set,
// which move to 1024 + 512 = 1536, while 2047 has all bits set and maps to itself.
TEST(BitReversedTableTest, KnownEntriesForLength2048) {
  const BitReversedTable table(11);
  const auto entries = table.Table();
  EXPECT_EQ(entries[0], 0);
  EXPECT_EQ(entries[1], 1024);
  EXPECT_EQ(entries[2], 512);
  EXPECT_EQ(entries[3], 1536);
  EXPECT_EQ(entries[2047], 2047);
}

TEST(BitReversedTableTest, RejectsTooManyBits) {
  EXPECT_THROW(BitReversedTable(BitReversedTable::kMaxBits + 1), std::invalid_argument);
}

TEST(TrigTableTest, StoreSizeAndLevelPlacement) {
  struct Case {
    int bits;
    std::size_t size;
  };
  // Levels 3 to bits - 1 are stored, with 2^(level - 1) cosines each, which adds up to 2^(bits -
  // 1) - 4. For 5 bits that is 4 + 8 = 12, for 11 bits 1024 - 4 = 1020. Up to 3 bits no level
  // exists and the store is empty.
  const std::vector<Case> cases = {{0, 0}, {2, 0}, {3, 0}, {4, 4}, {5, 12}, {11, 1020}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bits " + std::to_string(c.bits));
    const TrigTable trig(static_cast<std::uint8_t>(c.bits));
    EXPECT_EQ(trig.Store().size(), c.size);
    for (int level = 3; level < c.bits; ++level) {
      const auto table = trig.LevelTable(level);
      EXPECT_EQ(table.size(), std::size_t{1} << (level - 1));
      // The levels lie back to back in the store, so a level starts where the sizes of the lower
      // ones end: level 3 at 0, level 4 at 4, level 5 at 16 - 4 = 12.
      EXPECT_EQ(table.data(), trig.Store().data() + (std::size_t{1} << (level - 1)) - 4);
    }
    EXPECT_THROW((void)trig.LevelTable(2), std::out_of_range);
    EXPECT_THROW((void)trig.LevelTable(c.bits), std::out_of_range);
  }
}

TEST(TrigTableTest, Level3IsCosinesOfEighthsOfPi) {
  const TrigTable trig(11);
  const auto level3 = trig.LevelTable(3);
  ASSERT_EQ(level3.size(), 4u);
  // The first entry is the cosine of 0 and must be exactly 1; the others are allowed the few units
  // in the last place of a float comparison.
  EXPECT_EQ(level3[0], 1.0f);
  EXPECT_FLOAT_EQ(level3[1], 0.92387953f);
  EXPECT_FLOAT_EQ(level3[2], 0.70710678f);
  EXPECT_FLOAT_EQ(level3[3], 0.38268343f);
}

TEST(TrigTableTest, EveryLevelHoldsCosinesRoundedToSingle) {
  const TrigTable trig(11);
  for (int level = 3; level <= 10; ++level) {
    const auto table = trig.LevelTable(level);
    for (std::size_t i = 0; i < table.size(); ++i) {
      const long double exact = std::cos(static_cast<long double>(i) * 3.14159265358979323846264L /
                                         static_cast<long double>(1 << level));
      // Just below 1, neighbouring floats are about 6e-8 apart, so a correctly rounded entry is
      // off by at most about 3e-8. Cosines built up by repeated float multiplication could drift
      // past this bound.
      ASSERT_NEAR(table[i], static_cast<double>(exact), 6e-8) << "level " << level << " entry " << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Construction and contract

TEST(TransformTest, RejectsLengthsThatAreNoPowerOfTwo) {
  // Besides zero and a negative length, the list has both neighbours of 2048, which a test of the
  // rounded logarithm alone could let through.
  for (int n : {0, -8, 3, 6, 1000, 2047, 2049}) {
    EXPECT_THROW(RealFft{n}, std::invalid_argument) << "length " << n;
  }
}

TEST(TransformTest, WorkBufferOnlyFromLength8) {
  struct Case {
    int length;
    int bits;
    std::size_t work;
  };
  for (const Case& c : std::vector<Case>{{1, 0, 0}, {2, 1, 0}, {4, 2, 0}, {8, 3, 8}, {2048, 11, 2048}}) {
    const RealFft dft(c.length);
    EXPECT_EQ(dft.Bits(), c.bits) << "length " << c.length;
    EXPECT_EQ(dft.WorkBufferSize(), c.work) << "length " << c.length;
  }
}

TEST(TransformTest, RejectsOverlappingOrMissizedArrays) {
  RealFft dft(16);
  std::vector<float> buffer(32, 1.0f);
  // The output comes first and the input second. In-place use is refused, and so is the next call,
  // where output 8 to 23 shares elements 8 to 15 with input 0 to 15. Ranges that merely touch, 16
  // to 31 after 0 to 15, are accepted.
  EXPECT_THROW(dft.Transform(buffer.data(), buffer.data()), std::invalid_argument);
  EXPECT_THROW(dft.Transform(buffer.data() + 8, buffer.data()), std::invalid_argument);
  EXPECT_NO_THROW(dft.Transform(buffer.data() + 16, buffer.data()));
  std::vector<float> out(16);
  std::vector<float> in(15);
  EXPECT_THROW(dft.Transform(out, in), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Small lengths: closed formulas, exactly.

TEST(TransformTest, SmallLengthsFollowTheClosedFormulas) {
  const std::vector<float> x = {0.75f, -2.5f, 4.125f, 1.0f};
  struct Case {
    int length;
    std::vector<float> expected;
  };
  // The sample values are short binary fractions, so these sums are exact in float and can be
  // compared with ==. Length 4 shows the packed order: bins 0, 1 and 2 as real parts, then the
  // sine part of bin 1, x1 - x3 = -3.5.
  const std::vector<Case> cases = {
      {1, {x[0]}},
      {2, {x[0] + x[1], x[0] - x[1]}},
      {4, {(x[0] + x[2]) + (x[1] + x[3]), x[0] - x[2], (x[0] + x[2]) - (x[1] + x[3]), x[1] - x[3]}},
  };
  for (const Case& c : cases) {
    RealFft dft(c.length);
    // The filler value makes an output position that the transform leaves unwritten show up as a
    // mismatch.
    std::vector<float> out(static_cast<std::size_t>(c.length), -99.0f);
    dft.Transform(out.data(), x.data());
    EXPECT_EQ(out, c.expected) << "length " << c.length;
  }
}

// ---------------------------------------------------------------------------
// Against a plain double-precision DFT, for every length up to 4096.

class TransformAgainstDftTest : public ::testing::TestWithParam<int> {};

TEST_P(TransformAgainstDftTest, MatchesDirectDft) {
  const int bits = GetParam();
  const std::size_t n = std::size_t{1} << bits;
  const std::vector<float> x = RandomInput(n, 1000u + static_cast<std::uint32_t>(bits));
  RealFft dft(static_cast<int>(n));
  std::vector<float> out(n);
  dft.Transform(out.data(), x.data());

  // One period of each function is enough, because the angle for k * t repeats every n steps.
  // Reducing the index modulo n also spares the reference the error of large angles.
  std::vector<double> cosine(n);
  std::vector<double> sine(n);
  for (std::size_t j = 0; j < n; ++j) {
    cosine[j] = std::cos(2.0 * kPi * static_cast<double>(j) / static_cast<double>(n));
    sine[j] = std::sin(2.0 * kPi * static_cast<double>(j) / static_cast<double>(n));
  }
  // Sum of squares of the input. Its root is about the size of a typical bin for noise, so the
  // tolerance follows the signal level; at length 4096 it comes to roughly 2e-4.
  double norm = 0.0;
  for (float v : x) {
    norm += static_cast<double>(v) * v;
  }
  // Single-precision rounding grows with the number of passes.
  const double tolerance = 4e-7 * (bits + 1) * std::sqrt(norm) + 1e-6;
  for (std::size_t k = 0; k <= n / 2; ++k) {
    double re = 0.0;
    double im_neg = 0.0;  // -Im X(k) = sum x(t) sin(2 pi k t / n)
    for (std::size_t t = 0; t < n; ++t) {
      re += x[t] * cosine[(k * t) % n];
      im_neg += x[t] * sine[(k * t) % n];
    }
    ASSERT_NEAR(out[k], re, tolerance) << "real part of bin " << k;
    // Bins 0 and n/2 have no sine part, and the layout has no place for one. With n = 8, positions
    // 0 to 4 are real parts and 5 to 7 the sine parts of bins 1 to 3.
    if (k > 0 && k < n / 2) {
      ASSERT_NEAR(out[n / 2 + k], im_neg, tolerance) << "sine part of bin " << k;
    }
  }
}

// The end of the range is exclusive, so bits run from 0 to 12 and lengths from 1 to 4096.
INSTANTIATE_TEST_SUITE_P(Lengths, TransformAgainstDftTest, ::testing::Range(0, 13),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Length" + std::to_string(1 << info.param);
                         });

// ---------------------------------------------------------------------------
// Known spectra of length 2048.

TEST(TransformTest, KnownSpectraOfLength2048) {
  constexpr std::size_t n = 2048;
  struct Case {
    std::string name;
    std::function<float(std::size_t)> signal;
    std::function<double(std::size_t)> expected;  // output position -> value
    double tolerance;
  };
  // Tolerance 0 demands exact results: these three signals need only sums and differences that
  // float holds exactly. A full-scale sine or cosine gives n / 2 = 1024 in its bin, and the sine
  // lands at 1024 + 5 with a positive sign because the stored imaginary part is negated.
  const std::vector<Case> cases = {
      {"constant", [](std::size_t) { return 0.75f; },
       [](std::size_t k) { return k == 0 ? 2048.0 * 0.75 : 0.0; }, 0.0},
      {"impulse", [](std::size_t t) { return t == 0 ? 1.0f : 0.0f; },
       [](std::size_t k) { return k <= 1024 ? 1.0 : 0.0; }, 0.0},
      {"sine at bin 5",
       [](std::size_t t) { return static_cast<float>(std::sin(2.0 * kPi * 5.0 * t / 2048.0)); },
       [](std::size_t k) { return k == 1024 + 5 ? 1024.0 : 0.0; }, 2e-3},
      {"cosine at bin 5",
       [](std::size_t t) { return static_cast<float>(std::cos(2.0 * kPi * 5.0 * t / 2048.0)); },
       [](std::size_t k) { return k == 5 ? 1024.0 : 0.0; }, 2e-3},
      {"alternating", [](std::size_t t) { return t % 2 == 0 ? 1.0f : -1.0f; },
       [](std::size_t k) { return k == 1024 ? 2048.0 : 0.0; }, 0.0},
  };
  RealFft dft(static_cast<int>(n));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(n);
    for (std::size_t t = 0; t < n; ++t) {
      x[t] = c.signal(t);
    }
    std::vector<float> out(n);
    dft.Transform(out.data(), x.data());
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(out[k], c.expected(k), c.tolerance) << "position " << k;
    }
  }
}

// ---------------------------------------------------------------------------
// The exact arithmetic: a plain transcription of the butterfly passes
// (reversed sine reads, mirrored writes, no reordering for speed) must agree
// with RealFft to the bit, since stored fingerprints depend on every rounding.

std::vector<float> PlainTransform(const std::vector<float>& x) {
  // The passes below work on whole groups of 4 and 8, so the length must be a power of two and at
  // least 8.
  const std::size_t n = x.size();
  const int b = std::countr_zero(n);
  std::vector<float> out(n);
  std::vector<float> work(n);
  // Passes alternate between the two arrays, and the last one has to write into out. For b = 3 the
  // second pass is the last and writes s; for b = 4 one more pass follows and writes d. Hence the
  // choice by parity.
  float* d = (b % 2 != 0) ? work.data() : out.data();
  float* s = (b % 2 != 0) ? out.data() : work.data();
  const auto rev = [b](std::size_t i) { return ReverseBits(static_cast<std::uint32_t>(i), b); };
  for (std::size_t c = 0; c < n; c += 4) {
    // Each group of four becomes a finished length-4 transform. For n = 8 the first group reads
    // samples 0, 4, 2 and 6, the even ones.
    const float x0 = x[rev(c)], x1 = x[rev(c + 1)], x2 = x[rev(c + 2)], x3 = x[rev(c + 3)];
    d[c + 1] = x0 - x1;
    d[c + 3] = x2 - x3;
    const float s0 = x0 + x1;
    const float s2 = x2 + x3;
    d[c] = s0 + s2;
    d[c + 2] = s0 - s2;
  }
  const float h = static_cast<float>(std::sqrt(2.0) * 0.5);
  // Joins two length-4 results into one of length 8. The middle bin has cosine 0 and sine 1, so
  // its two parts are plain copies.
  for (std::size_t c = 0; c < n; c += 8) {
    s[c] = d[c] + d[c + 4];
    s[c + 4] = d[c] - d[c + 4];
    s[c + 2] = d[c + 2];
    s[c + 6] = d[c + 6];
    // The difference is taken before the multiplication. Multiplying both terms by h first would
    // round twice and could change the last bit.
    float v = (d[c + 5] - d[c + 7]) * h;
    s[c + 1] = d[c + 1] + v;
    s[c + 3] = d[c + 1] - v;
    v = (d[c + 5] + d[c + 7]) * h;
    s[c + 5] = v + d[c + 3];
    s[c + 7] = v - d[c + 3];
  }
  // Each pass merges neighbouring blocks of m values into blocks of 2m, a from the even samples
  // and bb from the odd ones of its part.
  for (int p = 3; p < b; ++p) {
    const std::size_t m = std::size_t{1} << p;
    const std::size_t q = m / 2;
    std::vector<float> table(q);
    for (std::size_t i = 0; i < q; ++i) {
      table[i] = static_cast<float>(std::cos(static_cast<double>(i) * (4.0 * std::atan(1.0)) /
                                             static_cast<double>(m)));
    }
    for (std::size_t c = 0; c < n; c += 2 * m) {
      const float* a = s + c;
      const float* bb = s + c + m;
      float* r = d + c;
      float* im = d + c + m;
      r[0] = a[0] + bb[0];
      im[0] = a[0] - bb[0];
      r[q] = a[q];
      im[q] = bb[q];
      for (std::size_t i = 1; i < q; ++i) {
        const float co = table[i];
        // The sine is read from the cosine table backwards, since sin(i pi / m) = cos((q - i) pi /
        // m). For m = 8 and i = 1 that is entry 3, about 0.3827. A separately computed sine might
        // round differently.
        const float si = table[q - i];
        float v = bb[i] * co - bb[q + i] * si;
        r[i] = a[i] + v;
        // One product pair serves bin i and its mirror m - i, so i stops before q, and the middle
        // bin was copied above.
        r[m - i] = a[i] - v;
        v = bb[i] * si + bb[q + i] * co;
        im[i] = v + a[q + i];
        im[m - i] = v - a[q + i];
      }
    }
    std::swap(d, s);
  }
  return out;
}

TEST(TransformTest, BitIdenticalToPlainButterflies) {
  for (int bits = 3; bits <= 12; ++bits) {
    const std::size_t n = std::size_t{1} << bits;
    const std::vector<float> x = RandomInput(n, 77u + static_cast<std::uint32_t>(bits));
    RealFft dft(static_cast<int>(n));
    std::vector<float> out(n);
    dft.Transform(out.data(), x.data());
    const std::vector<float> expected = PlainTransform(x);
    for (std::size_t k = 0; k < n; ++k) {
      // Comparing bit patterns also tells 0.0 from -0.0, which == would treat as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(expected[k]))
          << "length " << n << " position " << k << ": " << out[k] << " vs " << expected[k];
    }
  }
}

TEST(TransformTest, ObjectCanBeReusedAndInputIsOnlyRead) {
  RealFft dft(2048);
  const std::vector<float> x = RandomInput(2048, 5u);
  const std::vector<float> copy = x;
  std::vector<float> first(2048);
  std::vector<float> second(2048);
  dft.Transform(first.data(), x.data());
  const std::vector<float> other = RandomInput(2048, 6u);
  dft.Transform(second.data(), other.data());  // leaves data in the work buffer
  dft.Transform(second.data(), x.data());
  EXPECT_EQ(x, copy);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace kaz
