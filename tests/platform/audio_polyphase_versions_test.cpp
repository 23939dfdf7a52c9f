// The polyphase converter's accelerated loops against the plain ones, to the bit: the design of a
// phase row (the window's series and the windowed sinc) over the lengths and phases the converter
// asks for, the input's planes, and whole converted streams (every grouping of the outputs, input
// cut into pieces of every length, loud enough to clip).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/audio/polyphase_converter.h"
#include "platform/audio/polyphase_kernels.h"
#include "platform/pc.h"
#include "tests/platform/vector_levels.h"

namespace trombulato {
namespace {

using polyphase::Kernels;
using polyphase::KernelsFor;

bool SameBits(const std::vector<double>& a, const std::vector<double>& b, size_t n) {
  return std::memcmp(a.data(), b.data(), n * sizeof(double)) == 0;
}

class PolyphaseVersion : public ::testing::TestWithParam<VectorLevel> {};

TEST_P(PolyphaseVersion, PhaseRowsAreDesignedToThePlainBits) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Kernels& plain = KernelsFor(VectorLevel::kPlain);
  const Kernels& fast = KernelsFor(GetParam());
  std::mt19937 rng(21);
  const double beta = 0.1102 * (100 - 8.7);
  for (size_t taps = 2; taps <= polyphase::kMaxTaps; taps += taps < 40 ? 2 : 34) {
    for (int trial = 0; trial < 6; ++trial) {
      const double offset = trial == 0 ? 0.0 : trial == 1 ? 0.5 : (rng() % 100000) / 100000.0;
      const double centre = double(taps) / 2 - 1;
      const double cutoff = 0.1 + (rng() % 1000) / 3000.0;
      std::vector<double> a(taps + 16), b(taps + 16);
      plain.windowSeries(taps, offset, centre, beta, a.data());
      fast.windowSeries(taps, offset, centre, beta, b.data());
      ASSERT_TRUE(SameBits(a, b, taps)) << fast.name << " series, " << taps << " taps";
      // Any sines will do: the taps are the same operations on them.
      std::vector<double> sines(taps + 4);
      for (double& s : sines) s = std::sin((rng() % 10000) / 1000.0);
      std::vector<double> ha(taps + 4), hb(taps + 4);
      plain.windowedSinc(sines.data(), a.data(), taps, offset, centre, cutoff, 4000.0, ha.data());
      fast.windowedSinc(sines.data(), a.data(), taps, offset, centre, cutoff, 4000.0, hb.data());
      ASSERT_TRUE(SameBits(ha, hb, taps)) << fast.name << " sinc, " << taps << " taps";
    }
  }
}

TEST_P(PolyphaseVersion, PlanesAreThePlainOnes) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Kernels& plain = KernelsFor(VectorLevel::kPlain);
  const Kernels& fast = KernelsFor(GetParam());
  std::mt19937 rng(22);
  for (size_t frames = 0; frames <= 40; ++frames) {
    std::vector<int16_t> in(2 * frames);
    for (int16_t& x : in) x = static_cast<int16_t>(rng());
    std::vector<float> la(frames), ra(frames), lb(frames), rb(frames);
    plain.deinterleave(in.data(), frames, la.data(), ra.data());
    fast.deinterleave(in.data(), frames, lb.data(), rb.data());
    ASSERT_EQ(la, lb) << frames;
    ASSERT_EQ(ra, rb) << frames;
  }
}

// The AVX-512 version takes the frames' channels side by side: its floats are the plain ones.
TEST(PolyphaseVersions, FramePlanesAreThePlainOnes) {
  SKIP_WITHOUT_LEVEL(VectorLevel::kAvx512);
  const Kernels& plain = KernelsFor(VectorLevel::kPlain);
  const Kernels& fast = KernelsFor(VectorLevel::kAvx512);
  ASSERT_TRUE(fast.framesTogether) << fast.name;
  std::mt19937 rng(24);
  for (size_t frames = 0; frames <= 40; ++frames) {
    std::vector<int16_t> in(2 * frames);
    for (int16_t& x : in) x = static_cast<int16_t>(rng());
    std::vector<float> a(2 * frames), b(2 * frames);
    plain.widen(in.data(), frames, a.data());
    fast.widen(in.data(), frames, b.data());
    ASSERT_EQ(a, b) << frames;
  }
}

struct RatePair {
  uint64_t numerator;
  uint64_t denominator;
  unsigned outRate;
};

// Each has its own grouping of the outputs: four, three and one set of eight, four sets of a long
// filter, and two.
const RatePair kGroupings[] = {{kChipClockHz, 20, 48000},
                               {kChipClockHz, 14, 48000},
                               {8000, 1, 11025},
                               {kChipClockHz, 14, 22050},
                               {kChipClockHz, 32, 44100}};

// Noise and a full-scale square wave that overshoots (so that the output clips), converted in
// pieces of the given lengths, then finished.
std::vector<int16_t> Convert(PolyphaseConverter& c, const std::vector<int16_t>& in,
                             const std::vector<size_t>& pieces) {
  std::vector<int16_t> out;
  size_t at = 0;
  for (size_t i = 0; at < in.size() / 2; ++i) {
    const size_t n = std::min(pieces[i % pieces.size()], in.size() / 2 - at);
    c.Push(in.data() + 2 * at, n, out);
    at += n;
  }
  c.Finish(out);
  return out;
}

TEST_P(PolyphaseVersion, StreamsAreThePlainOnes) {
  SKIP_WITHOUT_LEVEL(GetParam());
  std::mt19937 rng(23);
  std::vector<int16_t> in(2 * 6000);
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = i < in.size() / 2 ? static_cast<int16_t>(rng())
                              : ((i / 2 / 37) % 2 ? int16_t{32767} : int16_t{-32768});
  }
  std::vector<size_t> pieces;
  for (size_t n = 0; n <= 40; ++n) pieces.push_back(n);  // every length, empty ones too
  pieces.push_back(1000);
  for (const RatePair rp : kGroupings) {
    SCOPED_TRACE(::testing::Message()
                 << rp.numerator << " / " << rp.denominator << " to " << rp.outRate);
    auto plain =
        PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate, VectorLevel::kPlain);
    auto fast = PolyphaseConverter::Create(rp.numerator, rp.denominator, rp.outRate, GetParam());
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(fast, nullptr);
    const std::vector<int16_t> want = Convert(*plain, in, pieces);
    EXPECT_EQ(Convert(*fast, in, pieces), want) << "in pieces of 0 to 40 frames";
    EXPECT_EQ(Convert(*fast, in, {in.size() / 2}), want) << "whole";
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, PolyphaseVersion, testing::AcceleratedLevels(),
                         testing::LevelName);

}  // namespace
}  // namespace trombulato
