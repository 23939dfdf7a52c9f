#pragma once
// The inner loop of the card: a voice over a stretch of frames in which nothing but its position
// changes (no end of sample or loop, no ramp update), so no frame needs a check.

#include <cstddef>
#include <cstdint>

#include "platform/gf1/gf1_voice.h"

namespace trombulato {

// Adds `frames` frames of the voice's output to left[0..frames) and right[0..frames): the
// interpolated sample at position + i * delta (20.9 fixed point) times the gains. Every position
// of the stretch must lie within card memory; `memory` holds one byte past its end (see
// RenderVoice). The rows may be read and written up to three entries past `frames` (where
// nothing is added): they must have the room.
void RunStretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                int32_t* left, int32_t* right, size_t frames);

}  // namespace trombulato
