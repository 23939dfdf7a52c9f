// The output stage's two versions of its group loop (the x86-64 baseline and AVX2, two groups a
// step) hold each other to the bit: the output and the levels carried on, from the same state, on
// loud noise, full-scale steps and quiet passages, for odd and even numbers of groups. And the
// stage fed from the card's sums gives what it gives fed from their interleaving.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_dc.h"

namespace trombulato {
namespace {

#if defined(TROMBULATO_GF1_AVX2_DC)
std::vector<int16_t> Input(std::mt19937& rng, size_t frames) {
  std::vector<int16_t> x(2 * frames);
  const int kind = static_cast<int>(rng() % 3);
  for (size_t i = 0; i < x.size(); ++i) {
    if (kind == 0) x[i] = static_cast<int16_t>(rng());                            // noise
    if (kind == 1) x[i] = (i / 64) % 2 == 0 ? int16_t{32767} : int16_t{-32768};   // steps
    if (kind == 2) x[i] = static_cast<int16_t>(static_cast<int>(rng() % 7) - 3);  // quiet
  }
  return x;
}

TEST(Gf1OutputStageVersions, Avx2GroupsGiveTheBaselinesBits) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    const unsigned voices = 14 + rng() % 19;
    const int32_t k = DcCoefficient(double{kChipClockHz} / voices);
    // A state reached by running some frames, so the levels sit anywhere.
    DcStage base;
    std::vector<int16_t> warm = Input(rng, 4 * (1 + rng() % 300));
    base.Process(warm.data(), warm.size() / 2, k);
    ASSERT_EQ(base.phase, 0u);
    DcStage wide = base;
    const size_t groups = trial % 4 == 0 ? 1 + rng() % 3 : 1 + rng() % 80;
    std::vector<int16_t> x = Input(rng, 4 * groups);
    std::vector<int16_t> y = x;
    DcGroupsBaseline(base, x.data(), groups);
    DcGroupsAvx2(wide, y.data(), groups);
    ASSERT_EQ(x, y) << "trial " << trial << " groups " << groups;
    EXPECT_EQ(std::memcmp(base.start, wide.start, sizeof base.start), 0) << "trial " << trial;
    EXPECT_EQ(std::memcmp(base.partial, wide.partial, sizeof base.partial), 0) << "trial " << trial;
  }
}
#endif

// The sums saturated and interleaved, then filtered: what ProcessSums must give, however the calls
// cut the stream and whatever the sums' range.
TEST(Gf1OutputStageVersions, SumsGiveWhatInterleavingAndFilteringGive) {
  std::mt19937 rng(6);
  DcStage fused;
  DcStage plain;
  for (int call = 0; call < 300; ++call) {
    const int32_t k = DcCoefficient(double{kChipClockHz} / (14 + rng() % 19));
    const size_t frames = call % 5 == 0 ? 1 + rng() % 7 : 1 + rng() % 200;
    std::vector<int32_t> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
      left[i] = static_cast<int32_t>(rng() % 200000) - 100000;  // past 16 bits either way
      right[i] = static_cast<int32_t>(rng() % 60000) - 30000;
    }
    std::vector<int16_t> want(2 * frames), got(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
      want[2 * i] = static_cast<int16_t>(std::clamp(left[i], -32768, 32767));
      want[2 * i + 1] = static_cast<int16_t>(std::clamp(right[i], -32768, 32767));
    }
    plain.Process(want.data(), frames, k);
    fused.ProcessSums(left.data(), right.data(), got.data(), frames, k);
    ASSERT_EQ(got, want) << "call " << call;
  }
}

}  // namespace
}  // namespace trombulato
