#pragma once
// The analog stage after the card: a first-order high-pass at about 10 Hz on each channel, ahead of
// any rate conversion. It follows the frame rate in force.

#include <cstddef>
#include <cstdint>

#include "platform/gf1/gf1_stages.h"

namespace trombulato {

constexpr double kDcCutoffHz = 10.0;
// The tracking weight k at a frame rate, 16 fraction bits: each frame the level moves k/65536 of
// the way to the input.
int32_t DcCoefficient(double frameRate);

// The weights for tracking weight k. The level, with 16 fraction bits, follows
// L[n] = a L[n-1] + k x[n] with a = 1 - k/65536 (exact in a double).
struct DcWeights {
  int32_t k = -1;  // none yet
  double a = 0;
  double power[4] = {};  // a^(i+1): the share of a group's start level in its frame i
  static DcWeights For(int32_t k);
};

// The stage is a first-order high-pass, computed in groups of four frames so that the vector
// versions can run the frames of a group side by side and still give the plain version's bits.
// Frame i of a group has the level
//   L[i] = a^(i+1) L_start + P[i],   P[0] = k x[0],   P[i] = a P[i-1] + k x[i],
// in doubles, with k x exact: the same L[n] = a L[n-1] + k x[n], with its products grouped. P,
// the input's part, does not wait on the levels before the group, and L[3] starts the next group:
// one multiply and one add lie on the path from group to group. The output is x less L / 65536
// rounded to nearest (ties to even), saturated to 16 bits.
//
// The groups count the frames that passed through the stage, so the output does not depend on how
// the calls cut the stream: a group cut by the end of a call keeps its start level and P of its
// last frame, and the next call goes on with exactly the operations the whole group would have
// made. A change of weight closes the group at the level reached; the next frame starts a group.
// In double the level keeps its place to far below an LSB, and since a^4 < 1 rounding errors die
// away instead of adding up: constant input settles to exact silence and stays there.
struct DcStage {
  // Filters `frames` interleaved stereo frames in place with tracking weight k; the whole groups
  // run in the given versions' loop.
  void Process(const Gf1Stages& versions, int16_t* stereo, size_t frames, int32_t k);
  // The same for the card's sums, one row per channel: saturated to 16 bits, interleaved into
  // `stereo` and filtered there.
  void ProcessSums(const Gf1Stages& versions, const int32_t* left, const int32_t* right,
                   int16_t* stereo, size_t frames, int32_t k);
  // Takes up tracking weight k; a change closes the group in progress.
  void UseWeight(int32_t k);
  // Frame `phase` of the group on both channels, in place.
  void Frame(int16_t* frame);

  // Per channel, left then right.
  alignas(16) double start[2] = {};    // the level before the group's first frame
  alignas(16) double partial[2] = {};  // P of the group's last frame seen
  unsigned phase = 0;                  // frames of the current group seen
  DcWeights weights;
};

}  // namespace trombulato
