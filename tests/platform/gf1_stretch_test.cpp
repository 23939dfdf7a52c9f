// The voice loops: the plain one against the sum frame by frame as the chip's rules give it, and
// every accelerated version against the plain one to the bit, for every length up to a few groups,
// steps on both sides of the two-bytes-a-frame border, both directions, at the bottom and the top
// of card memory, with the bytes past the memory's end and the rows' spare entries full of noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gf1/gf1_stages.h"
#include "tests/platform/vector_levels.h"

namespace trombulato {
namespace {

constexpr uint32_t kBytes = 1u << 20;
constexpr uint32_t kTop = (kBytes << kFractionBits) - 1;  // the highest position
constexpr size_t kMostFrames = 40;                        // every length 0..40

struct Memory {
  std::vector<int8_t> bytes;
  explicit Memory(std::mt19937& rng) : bytes(kBytes + 1 + kStretchReadPast) {
    for (auto& b : bytes) b = static_cast<int8_t>(rng());
    bytes[kBytes] = bytes[0];  // the byte above the last; the rest past it is never played
  }
};

// A side's gain at a 12-bit volume less a pan attenuation, as the chip defines it.
Gain GainAt(int32_t volume, int32_t attenuation) {
  const int32_t v = volume - attenuation;
  if (v <= 0) return {0, kGainShift};
  return {256 + (v & 0xFF), kGainShift - (v >> 8)};
}

// One frame's output added to the sums, as the chip's rules give it.
void RuleFrame(const int8_t* memory, uint32_t position, StereoGain gain, int32_t& left,
               int32_t& right) {
  const uint32_t n = position >> kFractionBits;
  const int32_t f = (position >> 1) & 0xFF;
  const int32_t s = ((256 - f) * memory[n] * 256 + f * memory[n + 1] * 256) / 256;
  if (gain.left.mantissa != 0) left += (s * gain.left.mantissa) >> gain.left.shift;
  if (gain.right.mantissa != 0) right += (s * gain.right.mantissa) >> gain.right.shift;
}

Gain RandomGain(std::mt19937& rng) {
  if (rng() % 5 == 0) return {0, kGainShift};
  return {static_cast<int32_t>(256 + rng() % 256), kGainShift - static_cast<int32_t>(rng() % 16)};
}

// A stretch within card memory: ending at its bottom or top (exactly or nearly), or anywhere.
struct Placed {
  uint32_t position;
  int32_t delta;
};
Placed Place(std::mt19937& rng, uint32_t step, size_t frames, bool backwards, int where) {
  const uint32_t span = static_cast<uint32_t>(frames == 0 ? 0 : frames - 1) * step;
  uint32_t position;
  switch (where) {
    case 0: position = backwards ? span + rng() % 600 : kTop - span - rng() % 600; break;
    case 1: position = backwards ? span : kTop - span; break;
    default: position = span + rng() % (kTop - 2 * span); break;
  }
  return {position, backwards ? -static_cast<int32_t>(step) : static_cast<int32_t>(step)};
}

// Rows of `frames` entries and their spare room, full of noise.
std::vector<int32_t> NoisyRow(std::mt19937& rng, size_t frames) {
  std::vector<int32_t> row(frames + kStretchRowPast);
  for (auto& x : row) x = static_cast<int32_t>(rng() % 200000) - 100000;
  return row;
}

constexpr uint32_t kSteps[] = {0,   1,    7,    255,  511,  512,  513,
                               777, 1023, 1024, 1025, 2047, 4095, 9000};

// Runs `check(position, delta, gain, frames, rows...)` over every case of the table.
template <typename Check>
void ForEveryStretch(uint32_t seed, Check check) {
  std::mt19937 rng(seed);
  const Memory memory(rng);
  for (uint32_t step : kSteps) {
    for (size_t frames = 0; frames <= kMostFrames; ++frames) {
      for (int where = 0; where < 3; ++where) {
        for (bool backwards : {false, true}) {
          const Placed p = Place(rng, step, frames, backwards, where);
          const StereoGain gain{RandomGain(rng), RandomGain(rng)};
          check(memory.bytes.data(), p.position, p.delta, gain, frames, NoisyRow(rng, frames),
                NoisyRow(rng, frames));
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(Gf1Stretch, PlainLoopSumsAsTheRules) {
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  ForEveryStretch(11, [&](const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                          size_t frames, std::vector<int32_t> left, std::vector<int32_t> right) {
    std::vector<int32_t> wantLeft = left, wantRight = right;
    for (size_t i = 0; i < frames; ++i) {
      RuleFrame(memory, position + static_cast<uint32_t>(delta) * static_cast<uint32_t>(i), gain,
                wantLeft[i], wantRight[i]);
    }
    plain.stretch(memory, position, delta, gain, left.data(), right.data(), frames);
    ASSERT_EQ(left, wantLeft) << "delta " << delta << " frames " << frames << " at " << position;
    ASSERT_EQ(right, wantRight) << "delta " << delta << " frames " << frames << " at " << position;
  });
}

// Ramps that update every frame: each frame's gain from its own volume, up and down, through the
// pan's silence threshold, on moving and standing voices.
struct Ramp {
  RampGain gain;
  Placed at;
  size_t frames;
};
template <typename Check>
void ForEveryRamp(uint32_t seed, Check check) {
  std::mt19937 rng(seed);
  const Memory memory(rng);
  constexpr int32_t kAttenuation[] = {0, 16, 240, 1008, 4096};
  for (uint32_t step : {0u, 300u, 1024u, 1025u, 3000u}) {
    for (size_t frames = 0; frames <= kMostFrames; ++frames) {
      for (int trial = 0; trial < 8; ++trial) {
        const int32_t rampStep = static_cast<int32_t>(rng() % 64) * (trial % 2 == 0 ? 1 : -1);
        const int32_t reach = rampStep * static_cast<int32_t>(frames == 0 ? 0 : frames - 1);
        const int32_t low = std::max(0, -reach);
        const int32_t high = std::min(4095, 4095 - reach);
        int32_t volume = low + static_cast<int32_t>(rng() % (high - low + 1));
        const int32_t attLeft = kAttenuation[rng() % 5];
        const int32_t attRight = kAttenuation[rng() % 5];
        // Half the trials cross one side's silence threshold in mid-stretch.
        if (trial % 4 < 2 && frames > 1 && rampStep != 0 && attLeft < 4096) {
          const int32_t cross = attLeft - rampStep * static_cast<int32_t>(rng() % frames);
          volume = std::clamp(cross, low, high);
        }
        const Placed at = Place(rng, step, frames, trial % 4 == 3, trial % 3);
        check(memory.bytes.data(), Ramp{{volume, rampStep, attLeft, attRight}, at, frames},
              NoisyRow(rng, frames), NoisyRow(rng, frames));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(Gf1Stretch, PlainRampSumsAsTheRules) {
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  ForEveryRamp(12, [&](const int8_t* memory, const Ramp& r, std::vector<int32_t> left,
                       std::vector<int32_t> right) {
    std::vector<int32_t> wantLeft = left, wantRight = right;
    for (size_t i = 0; i < r.frames; ++i) {
      const int32_t v = r.gain.volume + r.gain.step * static_cast<int32_t>(i);
      const StereoGain gain{GainAt(v, r.gain.attenuationLeft), GainAt(v, r.gain.attenuationRight)};
      RuleFrame(memory,
                r.at.position + static_cast<uint32_t>(r.at.delta) * static_cast<uint32_t>(i), gain,
                wantLeft[i], wantRight[i]);
    }
    plain.rampStretch(memory, r.at.position, r.at.delta, r.gain, left.data(), right.data(),
                      r.frames);
    ASSERT_EQ(left, wantLeft) << "ramp " << r.gain.step << " frames " << r.frames;
    ASSERT_EQ(right, wantRight) << "ramp " << r.gain.step << " frames " << r.frames;
  });
}

class Gf1StretchVersion : public ::testing::TestWithParam<VectorLevel> {};

TEST_P(Gf1StretchVersion, SumsAsThePlainLoopToTheBit) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const Gf1Stages& fast = Gf1StagesFor(GetParam());
  ForEveryStretch(13, [&](const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                          size_t frames, std::vector<int32_t> left, std::vector<int32_t> right) {
    std::vector<int32_t> wantLeft = left, wantRight = right;
    plain.stretch(memory, position, delta, gain, wantLeft.data(), wantRight.data(), frames);
    fast.stretch(memory, position, delta, gain, left.data(), right.data(), frames);
    // The spare entries too: a version may read them, never change them.
    ASSERT_EQ(left, wantLeft) << fast.name << " delta " << delta << " frames " << frames;
    ASSERT_EQ(right, wantRight) << fast.name << " delta " << delta << " frames " << frames;
  });
}

TEST_P(Gf1StretchVersion, RampSumsAsThePlainLoopToTheBit) {
  SKIP_WITHOUT_LEVEL(GetParam());
  const Gf1Stages& plain = Gf1StagesFor(VectorLevel::kPlain);
  const Gf1Stages& fast = Gf1StagesFor(GetParam());
  ForEveryRamp(14, [&](const int8_t* memory, const Ramp& r, std::vector<int32_t> left,
                       std::vector<int32_t> right) {
    std::vector<int32_t> wantLeft = left, wantRight = right;
    plain.rampStretch(memory, r.at.position, r.at.delta, r.gain, wantLeft.data(), wantRight.data(),
                      r.frames);
    fast.rampStretch(memory, r.at.position, r.at.delta, r.gain, left.data(), right.data(),
                     r.frames);
    ASSERT_EQ(left, wantLeft) << fast.name << " ramp " << r.gain.step << " frames " << r.frames;
    ASSERT_EQ(right, wantRight) << fast.name << " ramp " << r.gain.step << " frames " << r.frames;
  });
}

INSTANTIATE_TEST_SUITE_P(Versions, Gf1StretchVersion, testing::AcceleratedLevels(),
                         testing::LevelName);

}  // namespace
}  // namespace trombulato
