#pragma once
// What is done to the card's sound after it, for listeners who find it quiet or narrow: a gain in
// decibels and a stereo separation from 0 % (mono) through 100 % (the card's own pans) to 200 %
// (twice as wide). Saturating 16-bit arithmetic; at 0 dB and 100 % the frames stay untouched.

#include <cstddef>
#include <cstdint>

namespace trombulato::tools {

constexpr double kLowestGainDb = -60;
constexpr double kHighestGainDb = 40;
constexpr int kWidestStereo = 200;

class SoundShaping {
 public:
  SoundShaping(double gainDb = 0, int stereoPercent = 100);

  bool changesNothing() const { return identity_; }
  void Apply(int16_t* stereo, size_t frames) const;

 private:
  bool identity_;
  int64_t same_;   // Q24: the share of a channel's own side
  int64_t other_;  // Q24: the share of the other side
};

}  // namespace trombulato::tools
