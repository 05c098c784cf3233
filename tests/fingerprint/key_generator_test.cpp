/*
 * Checks how KeyGenerator turns frames of 4096 samples into 32-bit keys, from the band edges over
 * the band energies to the sign of each bit. A test feeds frames through ComputeKey and then reads
 * the magnitudes, the bit differences or the saved state that this last frame left behind. Since a
 * key compares a frame with the one before it, the outcome depends on the stream so far; tests
 * that expect particular keys therefore start from a new generator, ResetStream or LoadState.
 * Expected values come from a hand-made edge table, a separate double-precision calculation or a
 * second generator.
 */
#include "fingerprint/key_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fingerprint/key_generator_state.h"
#include "test_signals.h"

namespace kaz {
namespace {

using test::kPi;

constexpr int kFrame = KeyGenerator::kFrameLength;
constexpr int kHop = KeyGenerator::kHop;

// The band edges as bin numbers, converted by hand from the Hz table.
constexpr std::array<int, 34> kEdgeBins = {111, 122, 133, 145, 157, 169, 181, 194, 207, 221, 234, 249,
                                           264, 279, 295, 311, 328, 346, 364, 383, 403, 424, 445, 468,
                                           491, 515, 540, 566, 594, 622, 652, 683, 715, 749};

// The row that the last frame was written to.
std::array<float, 33> LastRow(const KeyGenerator& generator) {
  const KeyGeneratorState state = generator.SaveState();
  // current_row names the row the next frame will fill, as ComputeKey switches it when done. After
  // the first frame of a stream it is 1, and that frame's energies are in row 0.
  return state.energies[1u - state.current_row];
}

// GoogleTest builds a new fixture for each test, so every test begins with a generator that has
// seen no audio.
class KeyGeneratorTest : public ::testing::Test {
 protected:
  // The generator is large (frame buffers); keep it off the stack.
  std::unique_ptr<KeyGenerator> generator_ = std::make_unique<KeyGenerator>();
  KeyGenerator& generator() { return *generator_; }
};

TEST_F(KeyGeneratorTest, BandEdgesConvertToBins) {
  const auto& edges = generator().BandEdges();
  for (std::size_t e = 0; e < edges.size(); ++e) {
    EXPECT_EQ(edges[e], kEdgeBins[e]) << "edge " << e + 1 << " (" << KeyGenerator::kBandEdgesHz[e]
                                      << " Hz)";
  }
}

// ---------------------------------------------------------------------------
// Band energies: the sums, the bins one below the edge numbers, and the
// divisor hi - lo, exactly as stored fingerprints were computed.

TEST_F(KeyGeneratorTest, BandEnergiesSumTheirBinsAndDivideByTheWidth) {
  const std::vector<std::int16_t> samples = test::TonesWithNoise(kFrame, 3u);
  generator().ComputeKey(samples.data(), 0, kFrame);
  const auto mags = generator().Magnitudes();
  // The highest bin needed is one below the last edge, 749 - 1 = 748, so 749 magnitudes are just
  // enough.
  ASSERT_EQ(mags.size(), 749u);
  const std::array<float, 33> row = LastRow(generator());

  // Adds in single precision from the low bin up. The checks below demand the identical float, and
  // another order or a wider type could round differently.
  const auto band_sum = [&](int first_bin, int last_bin) {
    float sum = 0.0f;
    for (int k = first_bin; k <= last_bin; ++k) {
      sum += mags[static_cast<std::size_t>(k)];
    }
    return sum;
  };
  // Band 1: magnitudes 111 ... 122, that is bins 110 ... 121, over 11.
  EXPECT_EQ(row[0], band_sum(110, 121) / 11.0f / 32768.0f);
  // Band 33: bins 714 ... 748 over 34.
  EXPECT_EQ(row[32], band_sum(714, 748) / 34.0f / 32768.0f);
  // Both ends of a band are included, so neighbours share a bin: 121 closes band 1 (122 - 1) and
  // also opens band 2. A band thus sums one bin more than the width it is divided by, 12 bins over
  // 11 for band 1.
  for (std::size_t m = 0; m < 33; ++m) {
    const int lo = kEdgeBins[m];
    const int hi = kEdgeBins[m + 1];
    EXPECT_EQ(row[m], band_sum(lo - 1, hi - 1) / static_cast<float>(hi - lo) / 32768.0f) << "band " << m + 1;
  }
  // Rules out that the equalities held merely because the energies were all zero.
  EXPECT_GT(row[0], 0.0f);
}

// ---------------------------------------------------------------------------
// Keys against an independent double-precision computation of the whole
// chain: window, decimation, direct DFT, band energies, differences.

class ReferenceKeys {
 public:
  // One full turn in 2048 points is enough for every bin, because the angle of bin k at sample t
  // repeats after 2048. For k = 110 and t = 100 the index is 11000 % 2048 = 760.
  ReferenceKeys() : cosine_(2048), sine_(2048) {
    for (std::size_t j = 0; j < 2048; ++j) {
      cosine_[j] = std::cos(2.0 * kPi * static_cast<double>(j) / 2048.0);
      sine_[j] = std::sin(2.0 * kPi * static_cast<double>(j) / 2048.0);
    }
  }

  std::array<double, 33> Energies(const std::int16_t* frame) const {
    std::vector<double> y(2048);
    for (std::size_t i = 0; i < 2048; ++i) {
      // Each pair of windowed samples is averaged into one, which turns 4096 samples into 2048.
      // Halving both rate and length keeps the bin spacing, so the edge numbers still apply.
      y[i] = (frame[2 * i] * Window(2 * i) + frame[2 * i + 1] * Window(2 * i + 1)) / 2.0;
    }
    std::vector<double> magnitude(749);
    // Only bins 110 to 748 are calculated, from 111 - 1 to 749 - 1. The lower entries stay zero
    // and no band reads them.
    for (std::size_t k = 110; k < 749; ++k) {
      double re = 0.0;
      double im = 0.0;
      for (std::size_t t = 0; t < 2048; ++t) {
        re += y[t] * cosine_[(k * t) % 2048];
        im += y[t] * sine_[(k * t) % 2048];
      }
      // The factor 2 cancels the division by 2 in the pair average, so the magnitude has the scale
      // of a sum over all 4096 samples. The sign of the sine part does not matter, as it is
      // squared.
      magnitude[k] = 2.0 * std::sqrt(re * re + im * im);
    }
    std::array<double, 33> energies{};
    for (std::size_t m = 0; m < 33; ++m) {
      double sum = 0.0;
      for (int k = kEdgeBins[m] - 1; k <= kEdgeBins[m + 1] - 1; ++k) {
        sum += magnitude[static_cast<std::size_t>(k)];
      }
      energies[m] = sum / (kEdgeBins[m + 1] - kEdgeBins[m]) / 32768.0;
    }
    return energies;
  }

 private:
  // The Blackman window in its periodic form, with 4096 and not 4095 in the divisor. It is 0.42 -
  // 0.5 + 0.08 = 0 at i = 0 and 0.42 + 0.5 + 0.08 = 1 in the middle, at i = 2048.
  static double Window(std::size_t i) {
    const double phase = 2.0 * kPi * static_cast<double>(i) / 4096.0;
    return 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
  }

  std::vector<double> cosine_;
  std::vector<double> sine_;
};

TEST_F(KeyGeneratorTest, KeysMatchDoublePrecisionReference) {
  constexpr int kFrames = 10;
  // Tones, a chirp and noise, so that every band changes from frame to frame.
  std::vector<std::int16_t> samples = test::GoldenSignal(kFrame + kHop * (kFrames - 1));
  const std::vector<std::int16_t> noise = test::Noise(samples.size(), 61u, 1500.0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Tone and noise together can exceed the 16-bit range, so the sum goes through ToSample and is
    // not assigned directly.
    samples[i] = test::ToSample(samples[i] + noise[i]);
  }
  const ReferenceKeys reference;
  generator().ResetStream();
  std::array<double, 33> previous{};  // a new stream starts from zero energies
  int checked = 0;
  int set_bits = 0;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::int16_t* frame = samples.data() + f * kHop;
    const std::uint32_t key = generator().ComputeKey(frame, 0, kFrame);
    const std::array<double, 33> now = reference.Energies(frame);
    // The rounding error grows with the energies, so both limits below are relative to the
    // strongest band of the current frame.
    const double scale = *std::max_element(now.begin(), now.end());
    for (std::size_t m = 0; m < 32; ++m) {
      // Bit m tells whether the step from band m to band m + 1 has grown since the previous frame.
      // If the two energies go from 5 and 3 to 6 and 3, the difference is 3 - 2 = 1 and the bit is
      // set.
      const double d = (now[m] - now[m + 1]) - (previous[m] - previous[m + 1]);
      const float value = generator().BitDifferences()[m].value;
      const bool bit = ((key >> m) & 1u) != 0;
      // This must hold without tolerance, since key and differences come from the same
      // calculation. A difference of exactly zero leaves the bit clear.
      EXPECT_EQ(bit, value > 0.0f) << "bit " << m;
      // Single-precision rounding stays below 1e-6 of the largest band energy;
      // bits are compared wherever the difference is well above that.
      EXPECT_NEAR(value, d, 3e-6 * scale) << "difference of bit " << m;
      if (std::abs(d) > 1e-5 * scale) {
        EXPECT_EQ(bit, d > 0.0) << "bit " << m << ", reference difference " << d;
        ++checked;
      }
      set_bits += bit ? 1 : 0;
    }
    // The reference keeps its own history; without this line every frame would be compared with
    // silence.
    previous = now;
  }
  // The comparison must have decided nearly every bit, and the keys must not
  // be trivial.
  EXPECT_GT(checked, kFrames * 32 * 9 / 10);
  EXPECT_GT(set_bits, kFrames * 32 / 5);
  EXPECT_LT(set_bits, kFrames * 32 * 4 / 5);
}

// ---------------------------------------------------------------------------
// Which bands reach which bits. The previous frame's row is loaded as an exact
// copy of the current frame's energies with one band changed: every
// difference not involving that band is then exactly zero.

struct BandChangeCase {
  std::string name;
  int band;            // 1 ... 33
  float sign;          // direction of the change in the previous frame
  std::uint32_t key;   // expected key
};

void PrintTo(const BandChangeCase& c, std::ostream* os) { *os << c.name; }

class BandChangeTest : public KeyGeneratorTest,
                       public ::testing::WithParamInterface<BandChangeCase> {};

TEST_P(BandChangeTest, ChangeReachesOnlyTheBitsOfItsBandPairs) {
  const BandChangeCase& c = GetParam();
  const std::vector<std::int16_t> frame = test::TonesWithNoise(kFrame, 21u);
  generator().ResetStream();
  generator().ComputeKey(frame.data(), 0, kFrame);
  KeyGeneratorState state = generator().SaveState();
  // This is the row of the frame just computed, which the next ComputeKey uses as the previous
  // frame. Changing it and loading the state back makes the same audio appear to follow a slightly
  // different frame.
  auto& previous = state.energies[1u - state.current_row];
  const auto band = static_cast<std::size_t>(c.band - 1);
  // The constant part keeps the change from vanishing when the band itself is close to zero.
  previous[band] += c.sign * (0.25f * previous[band] + 1e-3f);
  generator().LoadState(state);

  const std::uint32_t key = generator().ComputeKey(frame.data(), 0, kFrame);
  EXPECT_EQ(key, c.key) << std::hex << key;
  for (std::size_t m = 1; m <= 32; ++m) {
    // The variable band counts from 0 and m from 1. For band 17 it is 16, so pairs 16 and 17 are
    // touched. Bands 1 and 33 stand at the ends and touch a single pair each.
    const bool touches_band = m == band || m == band + 1;  // pair m holds bands m and m+1
    const float value = generator().BitDifferences()[m - 1].value;
    if (touches_band) {
      EXPECT_NE(value, 0.0f) << "pair " << m;
    } else {
      EXPECT_EQ(value, 0.0f) << "pair " << m;
    }
  }
}

// A band raised in the previous frame has fallen in the current one. That lowers the pair it leads
// and raises the pair it ends. Band 17 higher therefore sets pair 16, bit 15, which is 0x8000;
// lower, it sets pair 17, bit 16, which is 0x10000. Band 1 ends no pair and band 33 leads none, so
// one direction of each gives key 0.
INSTANTIATE_TEST_SUITE_P(
    Bands, BandChangeTest,
    ::testing::Values(BandChangeCase{"Band1Lower", 1, -1.0f, 0x00000001u},
                      BandChangeCase{"Band1Higher", 1, +1.0f, 0x00000000u},
                      BandChangeCase{"Band2Lower", 2, -1.0f, 0x00000002u},
                      BandChangeCase{"Band2Higher", 2, +1.0f, 0x00000001u},
                      BandChangeCase{"Band17Lower", 17, -1.0f, 0x00010000u},
                      BandChangeCase{"Band17Higher", 17, +1.0f, 0x00008000u},
                      BandChangeCase{"Band33Lower", 33, -1.0f, 0x00000000u},
                      BandChangeCase{"Band33Higher", 33, +1.0f, 0x80000000u}),
    [](const ::testing::TestParamInfo<BandChangeCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Energy sum

TEST_F(KeyGeneratorTest, EnergySumAddsBands1To32OfEveryFrame) {
  // A tone at 1970 Hz puts most energy into band 33, which must not count.
  std::vector<std::int16_t> samples(kFrame + kHop);
  for (std::size_t t = 0; t < samples.size(); ++t) {
    // At 11025 samples a second a bin is about 2.69 Hz wide, so 1970 Hz falls near bin 732, well
    // inside the bins 714 to 748 of band 33. The weak 700 Hz tone gives the counted bands some
    // energy.
    samples[t] = test::ToSample(9000.0 * std::sin(2.0 * kPi * 1970.0 * t / test::kSampleRate) +
                                500.0 * std::sin(2.0 * kPi * 700.0 * t / test::kSampleRate));
  }
  generator().ResetEnergySum();
  // Not cleared between the frames, because the generator's sum also runs on until ResetEnergySum.
  // Adding band by band in the same order keeps the float equal to the last bit.
  float expected = 0.0f;
  for (int f = 0; f < 2; ++f) {
    generator().ComputeKey(samples.data() + f * kHop, 0, kFrame);
    const std::array<float, 33> row = LastRow(generator());
    // Makes sure that band 33 is large enough for the sum to show it if it were counted by
    // mistake.
    EXPECT_GT(row[32], 10.0f * row[31]);
    for (std::size_t m = 0; m < 32; ++m) {
      expected = expected + row[m];
    }
    EXPECT_EQ(generator().EnergySum(), expected) << "after frame " << f;
  }
  generator().ResetEnergySum();
  EXPECT_EQ(generator().EnergySum(), 0.0f);
}

// ---------------------------------------------------------------------------
// Silence, ring access, contract

TEST_F(KeyGeneratorTest, SilenceGivesKeyZero) {
  const std::vector<std::int16_t> silence(kFrame, 0);
  generator().ResetStream();
  // The first frame is compared with the zero energies of a new stream, the second with a silent
  // frame. Both differences are exactly zero, and a bit is set only above zero.
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(generator().ComputeKey(silence.data(), 0, kFrame), 0u);
    EXPECT_EQ(generator().LastKey(), 0u);
    for (const auto& difference : generator().BitDifferences()) {
      EXPECT_EQ(difference.value, 0.0f);
    }
  }
}

TEST_F(KeyGeneratorTest, FrameWrapsAroundTheRing) {
  constexpr int kRing = 12000;
  const std::vector<std::int16_t> ring = test::TonesWithNoise(kRing, 8u);
  struct Case {
    std::string name;
    int start;
  };
  // A start equal to the ring length is valid and means the same as 0. The last start without a
  // wrap is 12000 - 4096 = 7904.
  const std::vector<Case> cases = {{"100 before the end", kRing - 100},
                                   {"at the end, reads from 0", kRing},
                                   {"at 0", 0},
                                   {"last that needs no wrap", kRing - kFrame},
                                   {"inside", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame assembled by hand: up to the end of the ring, then from its start.
    std::vector<std::int16_t> frame;
    // Takes nothing when the start equals the ring length; the second loop then supplies the whole
    // frame from index 0.
    for (int i = c.start; i < kRing && frame.size() < kFrame; ++i) {
      frame.push_back(ring[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; frame.size() < kFrame; ++i) {
      frame.push_back(ring[static_cast<std::size_t>(i)]);
    }
    // From 11900 the ring has 100 samples left, so frame[100] is ring[0] and the last sample,
    // frame[4095], is ring[3995].
    if (c.start == kRing - 100) {
      ASSERT_EQ(frame[99], ring[kRing - 1]);
      ASSERT_EQ(frame[100], ring[0]);
      ASSERT_EQ(frame[4095], ring[3995]);
    }
    KeyGenerator expected;
    const std::uint32_t expected_key = expected.ComputeKey(frame.data(), 0, kFrame);
    // The expected key comes from a generator without history, so this one must also be put back
    // to zero energies before each case.
    generator().ResetStream();
    EXPECT_EQ(generator().ComputeKey(ring, c.start), expected_key);
    EXPECT_EQ(generator().SaveState(), expected.SaveState());
    for (std::size_t m = 0; m < 32; ++m) {
      EXPECT_EQ(generator().BitDifferences()[m].value, expected.BitDifferences()[m].value);
    }
  }
}

TEST_F(KeyGeneratorTest, RejectsFramesOutsideTheRing) {
  const std::vector<std::int16_t> ring(5000, 1);
  struct Case {
    std::string name;
    const std::int16_t* samples;
    int start;
    int length;
  };
  const std::vector<Case> cases = {{"ring shorter than a frame", ring.data(), 0, 4095},
                                   {"negative start", ring.data(), -1, 5000},
                                   {"start past the end", ring.data(), 5001, 5000},
                                   {"no samples", nullptr, 0, 5000}};
  for (const Case& c : cases) {
    EXPECT_THROW(generator().ComputeKey(c.samples, c.start, c.length), std::invalid_argument) << c.name;
  }
  // The limits themselves are accepted: a start equal to the length, and a ring of exactly one
  // frame. One step beyond, 5001 or 4095, is refused above.
  EXPECT_NO_THROW(generator().ComputeKey(ring.data(), 5000, 5000));
  EXPECT_NO_THROW(generator().ComputeKey(ring.data(), 0, 4096));
}

// ---------------------------------------------------------------------------
// Frame-to-frame state

TEST_F(KeyGeneratorTest, ThirtyTwoFramesLeaveTheRowUnchanged) {
  const std::vector<std::int16_t> samples = test::TonesWithNoise(kFrame + 32 * kHop, 4u);
  generator().ResetStream();
  EXPECT_EQ(generator().SaveState().current_row, 0);
  generator().ComputeKey(samples.data(), 0, kFrame);
  EXPECT_EQ(generator().SaveState().current_row, 1);
  // Frame 0 is already done, so this adds 31 frames. Each one switches between the two rows, and
  // 32 switches lead back to row 0.
  for (int f = 1; f < 32; ++f) {
    generator().ComputeKey(samples.data() + f * kHop, 0, kFrame);
  }
  EXPECT_EQ(generator().SaveState().current_row, 0);
}

// Continues whatever stream the generator holds and does not reset it, which is what allows keying
// in groups. The samples must reach to the end of the last frame, (first_frame + frames - 1) *
// kHop + kFrame.
std::vector<std::uint32_t> Keys(KeyGenerator& generator, const std::vector<std::int16_t>& samples,
                                int first_frame, int frames) {
  std::vector<std::uint32_t> keys;
  for (int f = first_frame; f < first_frame + frames; ++f) {
    keys.push_back(generator.ComputeKey(samples.data() + f * kHop, 0, kFrame));
  }
  return keys;
}

TEST_F(KeyGeneratorTest, SavedStateSwitchesBetweenStreams) {
  constexpr int kGroups = 3;
  const std::vector<std::int16_t> a = test::TonesWithNoise(kFrame + kGroups * 32 * kHop, 31u);
  const std::vector<std::int16_t> b = test::Noise(kFrame + kGroups * 32 * kHop, 32u, 3000.0);

  KeyGenerator alone_a;
  KeyGenerator alone_b;
  const std::vector<std::uint32_t> expected_a = Keys(alone_a, a, 0, kGroups * 32);
  const std::vector<std::uint32_t> expected_b = Keys(alone_b, b, 0, kGroups * 32);

  // One generator, the streams taking turns group by group, each with its own
  // saved state.
  KeyGeneratorState state_a;
  KeyGeneratorState state_b;
  std::vector<std::uint32_t> keys_a;
  std::vector<std::uint32_t> keys_b;
  for (int g = 0; g < kGroups; ++g) {
    generator().LoadState(state_a);
    for (std::uint32_t key : Keys(generator(), a, g * 32, 32)) {
      keys_a.push_back(key);
    }
    // Saved before the other stream is loaded; otherwise the first key of a's next group would be
    // compared with a frame of b.
    state_a = generator().SaveState();
    generator().LoadState(state_b);
    for (std::uint32_t key : Keys(generator(), b, g * 32, 32)) {
      keys_b.push_back(key);
    }
    state_b = generator().SaveState();
  }
  EXPECT_EQ(keys_a, expected_a);
  EXPECT_EQ(keys_b, expected_b);
  EXPECT_EQ(state_a, alone_a.SaveState());
}

TEST_F(KeyGeneratorTest, LoadStateRejectsABadRow) {
  KeyGeneratorState state;
  // There are two energy rows, 0 and 1, so 2 is the first index that must be refused.
  state.current_row = 2;
  EXPECT_THROW(generator().LoadState(state), std::invalid_argument);
}

TEST_F(KeyGeneratorTest, ResetStreamMakesKeysIndependentOfEarlierAudio) {
  const std::vector<std::int16_t> earlier = test::Noise(kFrame + 40 * kHop, 41u, 6000.0);
  const std::vector<std::int16_t> file = test::TonesWithNoise(kFrame + 40 * kHop, 42u);
  KeyGenerator fresh;
  const std::vector<std::uint32_t> expected = Keys(fresh, file, 0, 40);

  // Without the reset the first key carries the earlier audio's energies.
  Keys(generator(), earlier, 0, 40);
  // Only the first key is compared, as it is the one whose previous frame belongs to the other
  // audio.
  EXPECT_NE(Keys(generator(), file, 0, 1).front(), expected.front());

  // The call above left a frame of the file itself in the generator, so the earlier audio is
  // played again before the reset is put to the test.
  Keys(generator(), earlier, 0, 40);
  generator().ResetStream();
  EXPECT_EQ(Keys(generator(), file, 0, 40), expected);
}

TEST_F(KeyGeneratorTest, KeepsLevelAndLastKey) {
  // The level is set before the reset and the frame, to show that neither ResetStream nor
  // ComputeKey changes it.
  generator().set_level(1234);
  const std::vector<std::int16_t> samples = test::TonesWithNoise(kFrame, 51u);
  generator().ResetStream();
  const std::uint32_t key = generator().ComputeKey(samples.data(), 0, kFrame);
  EXPECT_NE(key, 0u);
  EXPECT_EQ(generator().LastKey(), key);
  EXPECT_EQ(generator().level(), 1234);
}

}  // namespace
}  // namespace kaz
