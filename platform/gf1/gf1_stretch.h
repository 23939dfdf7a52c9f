#pragma once
// The inner loop of the card: a voice over a stretch of frames in which nothing but its position
// (and a ramp's volume) changes, so no frame needs a check. Its versions are in the card's table
// of stages (gf1_stages.h); these are what they share.

#include <cstddef>
#include <cstdint>

#include "platform/gf1/gf1_voice.h"

namespace trombulato {

// The vector loops take a voice that moves at most two bytes a frame (either way) from one load of
// card memory per group of frames; the faster ones frame by frame.
constexpr uint32_t kNarrowStep = 2u << kFractionBits;
inline bool IsNarrow(int32_t delta) {
  return (delta < 0 ? 0u - static_cast<uint32_t>(delta) : static_cast<uint32_t>(delta)) <=
         kNarrowStep;
}

// Bytes a stretch may read past the last byte it plays (a load of up to thirty-two bytes from the
// lowest byte of a group of frames): card memory carries them after the copy of byte 0.
constexpr size_t kStretchReadPast = 32;
// Sum-row entries a stretch may read and write past its last frame (where it adds nothing).
constexpr size_t kStretchRowPast = 7;

// A voice whose volume ramp updates every frame, over a stretch in which neither the position nor
// the ramp reaches an end: frame i sounds at volume + i * step, less each side's pan attenuation.
struct RampGain {
  int32_t volume;
  int32_t step;  // by frame, signed
  int32_t attenuationLeft;
  int32_t attenuationRight;
};

}  // namespace trombulato
