#pragma once
// The inner loop of the card: a voice over a stretch of frames in which nothing but its position
// changes (no end of sample or loop, no ramp update), so no frame needs a check.

#include <cstddef>
#include <cstdint>

#include "platform/gf1/gf1_voice.h"

namespace trombulato {

// Bytes a stretch may read past the last byte it plays (a sixteen-byte load from the lowest byte
// of a group of frames): card memory carries them after the copy of byte 0.
constexpr size_t kStretchReadPast = 16;
// Sum-row entries a stretch may read and write past its last frame (where it adds nothing).
constexpr size_t kStretchRowPast = 7;

// Adds `frames` frames of the voice's output to left[0..frames) and right[0..frames): the
// interpolated sample at position + i * delta (20.9 fixed point) times the gains. Every position
// of the stretch must lie within card memory; `memory` holds one byte past its end (see
// RenderVoice) and kStretchReadPast more. The rows must have kStretchRowPast entries of room past
// `frames`. On a machine with AVX2 the AVX2 version runs; both give the same sums.
void RunStretch(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                int32_t* left, int32_t* right, size_t frames);

// A voice whose volume ramp updates every frame, over a stretch in which neither the position nor
// the ramp reaches an end: frame i sounds at volume + i * step, less each side's pan attenuation.
struct RampGain {
  int32_t volume;
  int32_t step;  // by frame, signed
  int32_t attenuationLeft;
  int32_t attenuationRight;
};
void RunRampStretch(const int8_t* memory, uint32_t position, int32_t delta, RampGain ramp,
                    int32_t* left, int32_t* right, size_t frames);

// The two versions, for the tests that hold them to each other.
void RunStretchBaseline(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                        int32_t* left, int32_t* right, size_t frames);
void RunRampStretchBaseline(const int8_t* memory, uint32_t position, int32_t delta, RampGain ramp,
                            int32_t* left, int32_t* right, size_t frames);
#if defined(__x86_64__) && defined(__GNUC__)
#define TROMBULATO_GF1_AVX2_STRETCH 1
__attribute__((target("avx2"))) void RunRampStretchAvx2(const int8_t* memory, uint32_t position,
                                                        int32_t delta, RampGain ramp, int32_t* left,
                                                        int32_t* right, size_t frames);
__attribute__((target("avx2"))) void RunStretchAvx2(const int8_t* memory, uint32_t position,
                                                    int32_t delta, StereoGain gain, int32_t* left,
                                                    int32_t* right, size_t frames);
#endif

}  // namespace trombulato
