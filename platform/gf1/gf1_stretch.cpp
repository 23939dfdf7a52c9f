// The plain voice loops: each frame's sample and gains as the chip's rules give them.

#include "platform/gf1/gf1_versions.h"

namespace trombulato::plain {
namespace {

// (256 - f) * b[n] + f * b[n + 1], with n the integer position and f the upper 8 of the 9
// fraction bits (each byte scaled by 256 to 16 bits, the sum divided by 256).
int32_t Interpolate(const int8_t* memory, uint32_t position) {
  const uint32_t n = position >> kFractionBits;
  const int32_t f = (position >> 1) & 0xFF;
  return (256 - f) * memory[n] + f * memory[n + 1];
}

// A side's output at a volume of the ramp: as the voice's gain, silent at or below the pan's
// attenuation.
int32_t RampApply(int32_t sample, int32_t volume, int32_t attenuation) {
  const int32_t v = volume - attenuation;
  if (v <= 0) return 0;
  return (sample * (256 + (v & 0xFF))) >> (kGainShift - (v >> 8));
}

}  // namespace

void Stretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain, int32_t* left,
             int32_t* right, size_t frames) {
  for (size_t i = 0; i < frames; ++i, position += static_cast<uint32_t>(delta)) {
    const int32_t s = Interpolate(memory, position);
    left[i] += gain.left.Apply(s);
    right[i] += gain.right.Apply(s);
  }
}

void RampStretch(const int8_t* memory, uint32_t position, int32_t delta, RampGain ramp,
                 int32_t* left, int32_t* right, size_t frames) {
  int32_t volume = ramp.volume;
  for (size_t i = 0; i < frames; ++i, position += static_cast<uint32_t>(delta)) {
    const int32_t s = Interpolate(memory, position);
    left[i] += RampApply(s, volume, ramp.attenuationLeft);
    right[i] += RampApply(s, volume, ramp.attenuationRight);
    volume += ramp.step;
  }
}

}  // namespace trombulato::plain
