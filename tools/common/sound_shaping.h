#pragma once
// What is done to the card's sound after it, for listeners who find it quiet or narrow: a gain in
// decibels and a stereo separation from 0 % (mono) through 100 % (the card's own pans) to 400 %
// (four times as wide), then a limiter that keeps a raised level from clipping: a soft knee from
// -4 dBFS that never passes -1 dBFS, on by default whenever the gain is above 0 dB. At 0 dB and
// 100 % the frames stay untouched; below the knee the limiter changes none.

#include <cstddef>
#include <cstdint>

namespace trombulato::tools {

constexpr double kLowestGainDb = -60;
constexpr double kHighestGainDb = 40;
constexpr int kWidestStereo = 400;

enum class Limiter {
  kAboveUnity,  // on when the gain is above 0 dB (the default)
  kOn,
  kOff,  // saturating 16-bit arithmetic: what a gain pushes past full scale clips
};

struct Shaping {
  double gainDb = 0;
  int stereoPercent = 100;
  Limiter limiter = Limiter::kAboveUnity;
};

// Whether the limiter acts at these settings.
inline bool Limits(const Shaping& s) {
  return s.limiter == Limiter::kOn || (s.limiter == Limiter::kAboveUnity && s.gainDb > 0);
}

class SoundShaping {
 public:
  explicit SoundShaping(const Shaping& shaping = {});

  bool changesNothing() const { return identity_; }
  void Apply(int16_t* stereo, size_t frames) const;

 private:
  bool identity_;
  bool limiting_;
  int64_t same_;   // Q24: the share of a channel's own side
  int64_t other_;  // Q24: the share of the other side
};

}  // namespace trombulato::tools
