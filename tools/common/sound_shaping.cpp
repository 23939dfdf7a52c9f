#include "tools/common/sound_shaping.h"

#include <algorithm>
#include <cmath>

namespace trombulato::tools {
namespace {

constexpr int kFraction = 24;
// The limiter's knee and ceiling, in sample units: -4 and -1 dBFS.
const double kKnee = 32768 * std::pow(10.0, -4.0 / 20);
const double kCeiling = 32768 * std::pow(10.0, -1.0 / 20);

int16_t Saturate(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Above the knee the level is bent towards the ceiling, which it never passes: a raised peak is
// rounded off rather than cut.
int16_t Limit(int64_t q24) {
  const double v = double(q24) / double(int64_t{1} << kFraction);
  const double a = std::fabs(v);
  if (a <= kKnee) return Saturate(std::llround(v));
  const double room = kCeiling - kKnee;
  const double bent = kKnee + room * std::tanh((a - kKnee) / room);
  return static_cast<int16_t>(std::lround(v < 0 ? -bent : bent));
}

}  // namespace

SoundShaping::SoundShaping(const Shaping& s) {
  identity_ = s.gainDb == 0 && s.stereoPercent == 100 && s.limiter != Limiter::kOn;
  limiting_ = Limits(s);
  // Mid and side: left' = mid + width * side, right' = mid - width * side, with mid and side the
  // half sum and half difference; so each output takes (1 + width) / 2 of its own side and
  // (1 - width) / 2 of the other.
  const double gain = std::pow(10.0, s.gainDb / 20);
  const double width = s.stereoPercent / 100.0;
  same_ = std::llround(gain * (1 + width) / 2 * (1 << kFraction));
  other_ = std::llround(gain * (1 - width) / 2 * (1 << kFraction));
}

void SoundShaping::Apply(int16_t* stereo, size_t frames) const {
  if (identity_) return;
  constexpr int64_t kHalf = int64_t{1} << (kFraction - 1);
  for (size_t i = 0; i < frames; ++i) {
    const int64_t left = stereo[2 * i];
    const int64_t right = stereo[2 * i + 1];
    const int64_t l = same_ * left + other_ * right;
    const int64_t r = same_ * right + other_ * left;
    if (limiting_) {
      stereo[2 * i] = Limit(l);
      stereo[2 * i + 1] = Limit(r);
    } else {
      stereo[2 * i] = Saturate((l + kHalf) >> kFraction);
      stereo[2 * i + 1] = Saturate((r + kHalf) >> kFraction);
    }
  }
}

}  // namespace trombulato::tools
