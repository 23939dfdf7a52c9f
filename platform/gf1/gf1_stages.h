#pragma once
// The chip's inner stages, the loops that run frame by frame. Each has a plain version that reads
// as the chip's rules and is built everywhere; faster versions for a vector unit stand beside it
// and give the same bits. A card takes one table of them when it is made.

#include <cstddef>
#include <cstdint>

#include "host/vector_level.h"
#include "platform/gf1/gf1_stretch.h"
#include "platform/gf1/gf1_voice.h"

namespace trombulato {

struct DcStage;

struct Gf1Stages {
  const char* name;
  // Adds `frames` frames of a voice's output to left[0..frames) and right[0..frames): the
  // interpolated sample at position + i * delta (20.9 fixed point) times the gains. Every position
  // lies within card memory; `memory` holds one byte past its end and kStretchReadPast more. The
  // rows have kStretchRowPast entries of room past `frames`, which a version may read and write
  // back unchanged.
  void (*stretch)(const int8_t* memory, uint32_t position, int32_t delta, StereoGain gain,
                  int32_t* left, int32_t* right, size_t frames);
  // The same for a voice whose volume ramp updates every frame: frame i sounds at volume
  // + i * step, less each side's pan attenuation.
  void (*rampStretch)(const int8_t* memory, uint32_t position, int32_t delta, RampGain ramp,
                      int32_t* left, int32_t* right, size_t frames);
  // Sets sums[0..count) to `value` (a version may go on to the next multiple of four: the rows
  // have room for it).
  void (*fill)(int32_t* sums, size_t count, int32_t value);
  // The block's output: `count` frames of sums saturated to 16 bits and interleaved.
  void (*output)(const int32_t* left, const int32_t* right, int16_t* stereo, size_t count);
  // The output stage over `groups` whole groups of four frames in place, from a group's start.
  void (*dcGroups)(DcStage& stage, int16_t* stereo, size_t groups);
  // The same from the block's sums: `output`, then `dcGroups`, in one pass where it pays.
  void (*dcOutput)(DcStage& stage, const int32_t* left, const int32_t* right, int16_t* stereo,
                   size_t groups);
};

// The highest versions the machine has up to `level`.
const Gf1Stages& Gf1StagesFor(VectorLevel level);

}  // namespace trombulato
