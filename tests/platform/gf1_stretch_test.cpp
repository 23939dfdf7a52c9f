// The voice loop's versions (the x86-64 baseline and AVX2) against the plain per-frame sum, on
// steps on both sides of the two-bytes-a-frame border, both directions, at the bottom and the top
// of card memory, with the bytes past the memory's end and the rows' spare entries full of noise.

#include "platform/gf1/gf1_stretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace trombulato {
namespace {

constexpr uint32_t kBytes = 1u << 20;
constexpr uint32_t kTop = (kBytes << kFractionBits) - 1;  // the highest position

using StretchFn = void (*)(const int8_t*, uint32_t, int32_t, StereoGain, int32_t*, int32_t*,
                           size_t);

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

// The sum frame by frame, as the chip defines it.
void Plain(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain, int32_t* left,
           int32_t* right, size_t frames) {
  for (size_t i = 0; i < frames; ++i, position += static_cast<uint32_t>(delta)) {
    const uint32_t n = position >> kFractionBits;
    const int32_t f = (position >> 1) & 0xFF;
    const int32_t s = (256 - f) * memory[n] + f * memory[n + 1];
    if (gain.left.mantissa != 0) left[i] += (s * gain.left.mantissa) >> gain.left.shift;
    if (gain.right.mantissa != 0) right[i] += (s * gain.right.mantissa) >> gain.right.shift;
  }
}

Gain RandomGain(std::mt19937& rng) {
  if (rng() % 5 == 0) return {0, kGainShift};
  return {static_cast<int32_t>(256 + rng() % 256), kGainShift - static_cast<int32_t>(rng() % 16)};
}

void Check(StretchFn fn, const char* name) {
  std::mt19937 rng(11);
  const Memory memory(rng);
  const uint32_t steps[] = {0, 1, 7, 255, 511, 512, 513, 777, 1023, 1024, 1025, 2047, 4095, 9000};
  for (uint32_t step : steps) {
    for (int trial = 0; trial < 60; ++trial) {
      const bool backwards = trial % 2 == 1;
      const size_t frames = trial % 7 == 0 ? 200 + rng() % 120 : 1 + rng() % 40;
      const uint32_t span = static_cast<uint32_t>(frames - 1) * step;
      // Ends at the bottom or the top of memory, or anywhere between.
      uint32_t position;
      switch (trial % 3) {
        case 0:
          position = backwards ? span + rng() % 600 : kTop - span - rng() % 600;
          break;
        case 1:
          position = backwards ? span : kTop - span;
          break;
        default:
          position = span + rng() % (kTop - 2 * span);
          break;
      }
      const StereoGain gain{RandomGain(rng), RandomGain(rng)};
      const int32_t delta = backwards ? -static_cast<int32_t>(step) : static_cast<int32_t>(step);
      std::vector<int32_t> left(frames + kStretchRowPast), right(left.size());
      for (auto& x : left) x = static_cast<int32_t>(rng() % 200000) - 100000;
      for (auto& x : right) x = static_cast<int32_t>(rng() % 200000) - 100000;
      std::vector<int32_t> wantLeft = left, wantRight = right;
      Plain(memory.bytes.data(), position, delta, gain, wantLeft.data(), wantRight.data(), frames);
      fn(memory.bytes.data(), position, delta, gain, left.data(), right.data(), frames);
      ASSERT_EQ(left, wantLeft) << name << " step " << step << " delta " << delta << " frames "
                                << frames << " position " << position;
      ASSERT_EQ(right, wantRight) << name << " step " << step << " delta " << delta << " frames "
                                  << frames << " position " << position;
    }
  }
}

using RampFn = void (*)(const int8_t*, uint32_t, int32_t, RampGain, int32_t*, int32_t*, size_t);

// Ramps that update every frame: each frame's gain from its own volume, up and down, through the
// pan's silence threshold, on moving and standing voices.
void CheckRamp(RampFn fn, const char* name) {
  std::mt19937 rng(12);
  const Memory memory(rng);
  constexpr int32_t kAttenuation[] = {0, 16, 240, 1008, 4096};
  const uint32_t steps[] = {0, 300, 1024, 1025, 3000};
  for (uint32_t step : steps) {
    for (int trial = 0; trial < 80; ++trial) {
      const bool backwards = trial % 2 == 1;
      const size_t frames = 1 + rng() % 64;
      const int32_t rampStep = static_cast<int32_t>(rng() % 64) * (trial % 4 < 2 ? 1 : -1);
      const int32_t reach = rampStep * static_cast<int32_t>(frames - 1);
      const int32_t low = std::max(0, -reach);
      const int32_t high = std::min(4095, 4095 - reach);
      const int32_t volume = low + static_cast<int32_t>(rng() % (high - low + 1));
      const RampGain ramp{volume, rampStep, kAttenuation[rng() % 5], kAttenuation[rng() % 5]};
      const uint32_t span = static_cast<uint32_t>(frames - 1) * step;
      const uint32_t position =
          trial % 3 == 0 ? (backwards ? span : kTop - span) : span + rng() % (kTop - 2 * span);
      const int32_t delta = backwards ? -static_cast<int32_t>(step) : static_cast<int32_t>(step);
      std::vector<int32_t> left(frames + kStretchRowPast), right(left.size());
      for (auto& x : left) x = static_cast<int32_t>(rng() % 200000) - 100000;
      for (auto& x : right) x = static_cast<int32_t>(rng() % 200000) - 100000;
      std::vector<int32_t> wantLeft = left, wantRight = right;
      for (size_t i = 0; i < frames; ++i) {
        const int32_t v = volume + rampStep * static_cast<int32_t>(i);
        const StereoGain gain{GainAt(v, ramp.attenuationLeft), GainAt(v, ramp.attenuationRight)};
        Plain(memory.bytes.data(), position + static_cast<uint32_t>(delta) * i, 0, gain,
              &wantLeft[i], &wantRight[i], 1);
      }
      fn(memory.bytes.data(), position, delta, ramp, left.data(), right.data(), frames);
      ASSERT_EQ(left, wantLeft) << name << " step " << step << " ramp " << rampStep << " frames "
                                << frames;
      ASSERT_EQ(right, wantRight) << name << " step " << step << " ramp " << rampStep << " frames "
                                  << frames;
    }
  }
}

TEST(Gf1Stretch, RampSumsAsThePlainLoopInEitherVersion) {
  CheckRamp(RunRampStretchBaseline, "baseline");
  CheckRamp(RunRampStretch, "chosen");
#if defined(TROMBULATO_GF1_AVX2_STRETCH)
  if (__builtin_cpu_supports("avx2")) CheckRamp(RunRampStretchAvx2, "avx2");
#endif
}

TEST(Gf1Stretch, BaselineSumsAsThePlainLoop) {
  Check(RunStretchBaseline, "baseline");
}

TEST(Gf1Stretch, Avx2SumsAsThePlainLoop) {
#if defined(TROMBULATO_GF1_AVX2_STRETCH)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  Check(RunStretchAvx2, "avx2");
#else
  GTEST_SKIP() << "no AVX2 version in this build";
#endif
}

TEST(Gf1Stretch, ChosenVersionSumsAsThePlainLoop) {
  Check(RunStretch, "chosen");
}

}  // namespace
}  // namespace trombulato
