#include "tools/common/sound_shaping.h"

#include <algorithm>
#include <cmath>

namespace trombulato::tools {
namespace {

constexpr int kFraction = 24;

int16_t Saturate(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

}  // namespace

SoundShaping::SoundShaping(double gainDb, int stereoPercent) {
  identity_ = gainDb == 0 && stereoPercent == 100;
  // Mid and side: left' = mid + width * side, right' = mid - width * side, with mid and side the
  // half sum and half difference; so each output takes (1 + width) / 2 of its own side and
  // (1 - width) / 2 of the other.
  const double gain = std::pow(10.0, gainDb / 20);
  const double width = stereoPercent / 100.0;
  same_ = std::llround(gain * (1 + width) / 2 * (1 << kFraction));
  other_ = std::llround(gain * (1 - width) / 2 * (1 << kFraction));
}

void SoundShaping::Apply(int16_t* stereo, size_t frames) const {
  if (identity_) return;
  constexpr int64_t kHalf = int64_t{1} << (kFraction - 1);
  for (size_t i = 0; i < frames; ++i) {
    const int64_t left = stereo[2 * i];
    const int64_t right = stereo[2 * i + 1];
    stereo[2 * i] = Saturate((same_ * left + other_ * right + kHalf) >> kFraction);
    stereo[2 * i + 1] = Saturate((same_ * right + other_ * left + kHalf) >> kFraction);
  }
}

}  // namespace trombulato::tools
