// The block's stages in every accelerated version against the plain ones, to the bit: the fill
// of the sums, their output (saturated and interleaved), and the output stage's groups, from the
// same state, on loud noise, full-scale steps, quiet passages and sums far past 16 bits, for every
// length up to a few groups; and the whole output stage however the calls cut the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gf1/gf1.h"
#include "platform/gf1/gf1_dc.h"
#include "platform/gf1/gf1_stages.h"
#include "tests/platform/vector_levels.h"

namespace trombulato {
namespace {

constexpr size_t kMostFrames = 70;

// Card sums: within 16 bits, far past them either way, or at the edges of saturation.
std::vector<int32_t> Sums(std::mt19937& rng, size_t frames) {
  std::vector<int32_t> x(frames);
  const int kind = static_cast<int>(rng() % 3);
  for (int32_t& v : x) {
    if (kind == 0) v = static_cast<int32_t>(rng() % 60000) - 30000;
    if (kind == 1) v = static_cast<int32_t>(rng() % 400000) - 200000;
    if (kind == 2) v = (rng() % 2 ? 32767 : -32768) + static_cast<int32_t>(rng() % 5) - 2;
  }
  return x;
}

// Output-stage input: noise, full-scale steps, or a quiet passage.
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

int32_t RandomWeight(std::mt19937& rng) {
  return DcCoefficient(double{kChipClockHz} / (14 + rng() % 19));
}

// A stage whose levels sit anywhere, reached by running the plain loops over some frames, at the
// start of a group.
DcStage Warm(std::mt19937& rng, int32_t k) {
  DcStage s;
  std::vector<int16_t> warm = Input(rng, 4 * (1 + rng() % 300));
  s.Process(Gf1StagesFor(VectorLevel::kPlain), warm.data(), warm.size() / 2, k);
  return s;
}

void ExpectSameState(const DcStage& a, const DcStage& b, const char* what) {
  EXPECT_EQ(std::memcmp(a.start, b.start, sizeof a.start), 0) << what;
  EXPECT_EQ(std::memcmp(a.partial, b.partial, sizeof a.partial), 0) << what;
  EXPECT_EQ(a.phase, b.phase) << what;
}

TEST(Gf1PlainOutput, SaturatesEachSumAndInterleaves) {
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const int32_t left[] = {0, 32767, 32768, -32768, -32769, 1 << 30, -(1 << 30), -5};
  const int32_t right[] = {1, -1, 40000, -40000, 7, 32766, -32767, INT32_MIN};
  int16_t stereo[16];
  plain.output(left, right, stereo, 8);
  const int16_t want[] = {0,      1, 32767, -1,    32767,  32767,  -32768, -32768,
                          -32768, 7, 32767, 32766, -32768, -32767, -5,     -32768};
  EXPECT_TRUE(std::equal(stereo, stereo + 16, want));
}

class Gf1OutputVersion : public ::testing::TestWithParam<VectorLevel> {};

TEST_P(Gf1OutputVersion, FillAndOutputGiveThePlainBits) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const Gf1Stages& fast = Gf1StagesFor(GetParam());
  std::mt19937 rng(4);
  for (size_t frames = 0; frames <= kMostFrames; ++frames) {
    for (int trial = 0; trial < 10; ++trial) {
      const auto value = static_cast<int32_t>(rng());
      // The rows hold a multiple of four and the stretches' spare room.
      std::vector<int32_t> a((frames + 3) / 4 * 4 + kStretchRowPast, 12345);
      std::vector<int32_t> b = a;
      plain.fill(a.data(), frames, value);
      fast.fill(b.data(), frames, value);
      ASSERT_TRUE(std::equal(a.begin(), a.begin() + frames, b.begin())) << frames;
      ASSERT_TRUE(std::all_of(b.begin() + (frames + 3) / 4 * 4, b.end(),
                              [](int32_t x) { return x == 12345; }))
          << "filled past the group of four, " << frames;

      const std::vector<int32_t> left = Sums(rng, frames);
      const std::vector<int32_t> right = Sums(rng, frames);
      std::vector<int16_t> want(2 * frames + 2, 77);
      std::vector<int16_t> got = want;
      plain.output(left.data(), right.data(), want.data(), frames);
      fast.output(left.data(), right.data(), got.data(), frames);
      ASSERT_EQ(got, want) << fast.name << " output of " << frames;
    }
  }
}

TEST_P(Gf1OutputVersion, OutputStageGroupsGiveThePlainBitsAndLevels) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const Gf1Stages& fast = Gf1StagesFor(GetParam());
  std::mt19937 rng(5);
  for (size_t groups = 0; groups <= kMostFrames / 4; ++groups) {
    for (int trial = 0; trial < 20; ++trial) {
      const int32_t k = RandomWeight(rng);
      DcStage base = Warm(rng, k);
      DcStage wide = base;
      std::vector<int16_t> x = Input(rng, 4 * groups);
      std::vector<int16_t> y = x;
      plain.dcGroups(base, x.data(), groups);
      fast.dcGroups(wide, y.data(), groups);
      ASSERT_EQ(y, x) << fast.name << " groups " << groups;
      ExpectSameState(base, wide, "after the groups");

      // And from the card's sums, past 16 bits.
      const std::vector<int32_t> left = Sums(rng, 4 * groups);
      const std::vector<int32_t> right = Sums(rng, 4 * groups);
      std::vector<int16_t> want(8 * groups), got(8 * groups);
      plain.dcOutput(base, left.data(), right.data(), want.data(), groups);
      fast.dcOutput(wide, left.data(), right.data(), got.data(), groups);
      ASSERT_EQ(got, want) << fast.name << " groups from the sums " << groups;
      ExpectSameState(base, wide, "after the groups from the sums");
    }
  }
}

// The whole stage as the card drives it: calls of any length, mid-group cuts, weight changes, from
// the sums or in place.
TEST_P(Gf1OutputVersion, OutputStageStreamGivesThePlainBits) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const Gf1Stages& fast = Gf1StagesFor(GetParam());
  std::mt19937 rng(6);
  DcStage slow;
  DcStage quick;
  int32_t k = RandomWeight(rng);
  for (int call = 0; call < 600; ++call) {
    if (rng() % 10 == 0) k = RandomWeight(rng);
    const size_t frames = call % 3 == 0 ? rng() % 9 : rng() % 300;
    if (call % 2 == 0) {
      const std::vector<int32_t> left = Sums(rng, frames);
      const std::vector<int32_t> right = Sums(rng, frames);
      std::vector<int16_t> want(2 * frames), got(2 * frames);
      slow.ProcessSums(plain, left.data(), right.data(), want.data(), frames, k);
      quick.ProcessSums(fast, left.data(), right.data(), got.data(), frames, k);
      ASSERT_EQ(got, want) << fast.name << " call " << call;
    } else {
      std::vector<int16_t> want = Input(rng, frames);
      std::vector<int16_t> got = want;
      slow.Process(plain, want.data(), frames, k);
      quick.Process(fast, got.data(), frames, k);
      ASSERT_EQ(got, want) << fast.name << " call " << call;
    }
    ExpectSameState(slow, quick, "after a call");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Gf1OutputVersion, testing::AcceleratedLevels(),
                         testing::LevelName);

// The sums saturated and interleaved, then filtered: what ProcessSums must give, however the calls
// cut the stream and whatever the sums' range.
TEST(Gf1OutputStage, SumsGiveWhatInterleavingAndFilteringGive) {
  const Gf1Stages& chosen = Gf1StagesFor(ChosenVectorLevel());
  std::mt19937 rng(6);
  DcStage fused;
  DcStage plain;
  for (int call = 0; call < 300; ++call) {
    const int32_t k = RandomWeight(rng);
    const size_t frames = call % 5 == 0 ? 1 + rng() % 7 : 1 + rng() % 200;
    const std::vector<int32_t> left = Sums(rng, frames);
    const std::vector<int32_t> right = Sums(rng, frames);
    std::vector<int16_t> want(2 * frames), got(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
      want[2 * i] = static_cast<int16_t>(std::clamp(left[i], -32768, 32767));
      want[2 * i + 1] = static_cast<int16_t>(std::clamp(right[i], -32768, 32767));
    }
    plain.Process(chosen, want.data(), frames, k);
    fused.ProcessSums(chosen, left.data(), right.data(), got.data(), frames, k);
    ASSERT_EQ(got, want) << "call " << call;
  }
}

}  // namespace
}  // namespace trombulato
