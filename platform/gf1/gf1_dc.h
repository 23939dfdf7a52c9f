#pragma once
// The analog stage after the card: a first-order high-pass at about 10 Hz on each channel, ahead of
// any rate conversion. It follows the frame rate in force.

#include <cstddef>
#include <cstdint>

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

// The level runs in groups of four frames. Frame i of a group has the level
//   L[i] = a^(i+1) L_start + P[i],   P[0] = k x[0],   P[i] = a P[i-1] + k x[i],
// in doubles, with k x exact. P, the input's part, does not wait on the levels before the group,
// and L[3] starts the next group: one multiply and one add lie on the path from group to group.
// The output is x less L / 65536 rounded to nearest (ties to even), saturated to 16 bits.
//
// The groups count the frames that passed through the stage, so the output does not depend on how
// the calls cut the stream: a group cut by the end of a call keeps its start level and P of its
// last frame, and the next call goes on with exactly the operations the whole group would have
// made. A change of weight closes the group at the level reached; the next frame starts a group.
// In double the level keeps its place to far below an LSB, and since a^4 < 1 rounding errors die
// away instead of adding up: constant input settles to exact silence and stays there.
struct DcStage {
  // Filters `frames` interleaved stereo frames in place with tracking weight k.
  void Process(int16_t* stereo, size_t frames, int32_t k);
  // The same for the card's sums, one row per channel: saturated to 16 bits, interleaved into
  // `stereo` and filtered there, in one pass where the machine has AVX2.
  void ProcessSums(const int32_t* left, const int32_t* right, int16_t* stereo, size_t frames,
                   int32_t k);
  // Takes up tracking weight k; a change closes the group in progress.
  void UseWeight(int32_t k);

  // Per channel, left then right.
  alignas(16) double start[2] = {};    // the level before the group's first frame
  alignas(16) double partial[2] = {};  // P of the group's last frame seen
  unsigned phase = 0;                  // frames of the current group seen
  DcWeights weights;
};

// Whole groups of four frames from the start of a group: the x86-64 baseline's version and, where
// the compiler has it, the AVX2 one (two groups a step), which Process uses on a machine with
// AVX2. Both give the same bits; the tests hold them to each other.
void DcGroupsBaseline(DcStage& stage, int16_t* stereo, size_t groups);
#if defined(__x86_64__) && defined(__GNUC__)
#define TROMBULATO_GF1_AVX2_DC 1
__attribute__((target("avx2"))) void DcGroupsAvx2(DcStage& stage, int16_t* stereo, size_t groups);
#endif

}  // namespace trombulato
